/*
 * Returns the system time unless the environment holds a complete, non-negative decimal number,
 * which is read again on each call.
 */
#include "core/runclock.h"

#include <cstdlib>

std::time_t run_time_now() {
    if (const char* fixed = std::getenv("QUORSQL_FIXED_TIME")) {
        char* end = nullptr;
        long long v = std::strtoll(fixed, &end, 10);
        if (end != fixed && *end == '\0' && v >= 0) return static_cast<std::time_t>(v);
    }
    return std::time(nullptr);
}
