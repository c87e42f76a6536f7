/*
 * Writes replies to standard output with a flush after each, keeps the last failure text in the
 * run's record and the open-line state for the whole process, and ends the process through an
 * optional hook.
 */
#include "core/stdout_reply.h"

#include <cstdio>
#include <cstdlib>

#include "core/input.h"

namespace {
// Process-wide, not per run: they describe standard output and the process itself.
bool line_open = false;
void (*end_hook)(int) = nullptr;
}  // namespace

void reply(std::string_view text) { reply_bytes(text.data(), text.size()); }

void reply_bytes(const char* data, std::size_t size) {
    if (size > 0) {
        std::fwrite(data, 1, size, stdout);
        line_open = data[size - 1] != '\n';
    }
    std::fflush(stdout);
}

void reply_failure(INPUT* pinput, std::string_view text) {
    // An empty text leaves the earlier failure reason in place.
    if (!text.empty()) set_printed_failure(pinput, text);
    reply(text);
}

const std::string& printed_failure(const INPUT* pinput) { return pinput->last_failure; }

void set_printed_failure(INPUT* pinput, std::string_view text) { pinput->last_failure.assign(text); }

bool reply_line_open() { return line_open; }

void set_process_end_hook(void (*hook)(int status)) { end_hook = hook; }

void end_process(int status) {
    std::fflush(stdout);
    if (void (*hook)(int) = end_hook) {
        // Cleared before the call, so a hook that itself calls end_process goes on to exit instead
        // of being entered again.
        end_hook = nullptr;
        hook(status);
    }
    std::exit(status);
}
