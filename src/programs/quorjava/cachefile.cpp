/*
 * Splits the cache into records character by character, so a quoted field may run over several
 * lines.
 */
#include "cachefile.h"

bool CacheReader::next(std::vector<std::string>& fields) {
    int c = std::getc(in_);
    // Only an end of file before any character means no record; an empty line is a record with one
    // empty field.
    if (c == EOF) return false;
    std::size_t n = 0;
    auto field = [&]() -> std::string& {
        if (fields.size() <= n) fields.emplace_back();
        fields[n].clear();
        return fields[n];
    };
    std::string* f = &field();
    bool quoted = false;
    bool at_start = true;
    for (;; c = std::getc(in_)) {
        if (c == EOF) break;
        if (quoted) {
            if (c == '"') {
                // The character after a quote decides: "a""b" reads as a"b, while anything else
                // closes the quotes and goes back for the main loop.
                const int d = std::getc(in_);
                if (d == '"') {
                    *f += '"';
                } else {
                    quoted = false;
                    if (d == EOF) break;
                    std::ungetc(d, in_);
                }
            } else {
                *f += static_cast<char>(c);
            }
            continue;
        }
        if (c == '"' && at_start) {
            quoted = true;
            at_start = false;
            continue;
        }
        if (c == ',') {
            ++n;
            f = &field();
            at_start = true;
            continue;
        }
        if (c == '\n') break;
        if (c == '\r') {
            const int d = std::getc(in_);
            if (d == '\n') break;
            if (d != EOF) std::ungetc(d, in_);
            break;
        }
        *f += static_cast<char>(c);
        at_start = false;
    }
    // Drops fields left over from a longer record before.
    fields.resize(n + 1);
    return true;
}
