// The one owner of an open stream. A page or data file may take a full stream buffer of its
// own (BUFFER_CACHE_SIZE bytes) that lives exactly as long as the stream; close() says
// whether the last writes reached the file, the destructor closes and forgets the result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class File {
public:
    File() = default;
    // Takes over a stream opened elsewhere (fdopen, a standard stream's copy); nullptr: none.
    explicit File(std::FILE* stream) noexcept : file_(stream) {}
    // Opens path with an fopen mode; see open().
    File(const std::string& path, const char* mode, std::size_t buffer_size = 0) { open(path, mode, buffer_size); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : buffer_(std::move(other.buffer_)), file_(other.file_) { other.file_ = nullptr; }
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            buffer_ = std::move(other.buffer_);
            file_ = other.file_;
            other.file_ = nullptr;
        }
        return *this;
    }
    ~File() { close(); }

    // Opens path with an fopen mode, fully buffered with buffer_size bytes (0: the library's
    // buffer); a stream already open is closed first. 0, or -1 with errno set.
    int open(const std::string& path, const char* mode, std::size_t buffer_size = 0);
    // Closes what is open (its result dropped) and takes over stream, fully buffered with
    // buffer_size bytes as open() does.
    void adopt(std::FILE* stream, std::size_t buffer_size);
    // Takes over the open descriptor fd as a stream of the fopen mode, buffered as open() does;
    // the descriptor is closed when no stream can be made. 0, or -1 with errno set.
    int open_descriptor(int fd, const char* mode, std::size_t buffer_size = 0);
    // Closes the stream; 0, or -1 when flushing or closing failed (errno set). Nothing open: 0.
    int close();
    // Closes what is open (its result dropped) and takes over stream.
    void reset(std::FILE* stream = nullptr) noexcept {
        close();
        file_ = stream;
    }

    std::FILE* get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }

private:
    std::unique_ptr<char[]> buffer_;  // outlives the stream: close() releases it after fclose
    std::FILE* file_ = nullptr;
};

// Bytes of the line buffer, its terminator included: a longer line arrives in pieces.
inline constexpr std::size_t LINE_BUFFER_SIZE = 98304;
// Characters of one line as read (the buffer less its terminator).
inline constexpr std::size_t LINE_READ_MAX = LINE_BUFFER_SIZE - 1;

// Reads one line of at most max characters into line, its line feed kept; a longer line comes
// in pieces of max characters. A NUL byte ends the text of the line (the rest of it is read
// and dropped). false at the end of the file (or on a read error) with nothing read.
bool read_line(File& file, std::string& line, std::size_t max);
// The same on a stream owned elsewhere (standard input).
bool read_line(std::FILE* stream, std::string& line, std::size_t max);
// Appends the rest of the file to text. false on a read error (a folder opens but cannot be read).
bool read_rest(File& file, std::string& text);
