// Reading the data cache the engine writes: one record per line, fields separated by ",",
// a field holding ",", a quote, CR or LF enclosed in quotes with its quotes doubled.
// Records are read one at a time into reused buffers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CacheReader {
public:
    explicit CacheReader(std::FILE* in) : in_(in) {}
    // The next record into fields (resized to its field count; the strings keep their
    // capacity). false at the end of the file.
    bool next(std::vector<std::string>& fields);
    // true when a read error stopped the reading.
    bool failed() const { return std::ferror(in_) != 0; }

private:
    std::FILE* in_;
};
