// Standard output is the protocol the calling scripts read. Everything the engine writes
// there goes through these calls, which flush after each reply. Diagnostics go to stderr.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct INPUT;

// Writes text and flushes.
void reply(std::string_view text);
// Writes a failure's text and flushes. A batch run that printed a failure is a failed run,
// whatever later commands did; its notification mail gives the last such text as the reason.
void reply_failure(INPUT* pinput, std::string_view text);
// The run's last failure text written, or reported otherwise (an error page); empty: none.
const std::string& printed_failure(const INPUT* pinput);
void set_printed_failure(INPUT* pinput, std::string_view text);

// Writes bytes (a page copied to the caller) and flushes.
void reply_bytes(const char* data, std::size_t size);
// True when the last byte written was not a line end (some message texts carry none).
bool reply_line_open();

// Ends the process with this exit status once standard output is flushed. The one way out
// for the failures deep in the engine that leave nothing for a caller to do.
[[noreturn]] void end_process(int status);
// A program that runs the engine inside itself answers its own caller before such an end:
// the hook is called once with the status (nullptr: none).
void set_process_end_hook(void (*hook)(int status));
