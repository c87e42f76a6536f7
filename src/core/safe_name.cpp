/*
 * Checks names and paths purely as text, without touching the file system, and quotes text for the
 * shell.
 */
#include "core/safe_name.h"

namespace {
bool is_control(char c) {
    // Without the cast, bytes from 0x80 up could be negative and count as control characters.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}
}  // namespace

bool safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || is_control(c)) return false;
    }
    return true;
}

bool safe_output_name(std::string_view name) {
    return safe_name(name) && name.find_first_of(";|") == std::string_view::npos;
}

bool safe_relative_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is compared too: in "a/.." that
    // happens at i = 4.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.substr(start, i - start) == "..") return false;
            start = i + 1;
        } else if (is_control(path[i])) {
            return false;
        }
    }
    return true;
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // For example, it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}
