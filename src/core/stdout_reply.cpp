#include "core/stdout_reply.h"

#include <cstdio>

void reply(std::string_view text) { reply_bytes(text.data(), text.size()); }

void reply_bytes(const char* data, std::size_t size) {
    if (size > 0) std::fwrite(data, 1, size, stdout);
    std::fflush(stdout);
}
