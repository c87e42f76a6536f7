// Whole lines of a stream through one reused getline buffer: files with a line per row cost
// neither a call per character nor an allocation per line.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

class LineReader {
public:
    explicit LineReader(std::FILE* stream) : stream_(stream) {}
    ~LineReader() { std::free(text_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line with its line end ("\n", "\r\n") dropped; false at the end of the file or
    // on a read error. The text lives until the next call.
    bool next(std::string_view& line) {
        const ssize_t n = ::getline(&text_, &size_, stream_);
        if (n < 0) return false;
        line = std::string_view(text_, static_cast<std::size_t>(n));
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return true;
    }

private:
    std::FILE* stream_;
    char* text_ = nullptr;
    std::size_t size_ = 0;
};
