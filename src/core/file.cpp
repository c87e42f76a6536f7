#include "core/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int File::open(const std::string& path, const char* mode, std::size_t buffer_size) {
    close();
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr) return -1;
    if (buffer_size > 0) {
        // Not zeroed: stdio writes before it reads, and untouched pages of a large buffer then
        // cost nothing for a small file.
        buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size);
        std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_size);
    }
    return 0;
}

void File::adopt(std::FILE* stream, std::size_t buffer_size) {
    close();
    file_ = stream;
    if (file_ != nullptr && buffer_size > 0) {
        buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size);
        std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_size);
    }
}

int File::open_descriptor(int fd, const char* mode, std::size_t buffer_size) {
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    adopt(stream, buffer_size);
    return 0;
}

int File::close() {
    int rc = 0;
    if (file_ != nullptr) {
        std::FILE* f = file_;
        file_ = nullptr;
        rc = std::fclose(f) == 0 ? 0 : -1;
    }
    buffer_.reset();
    return rc;
}

bool read_rest(File& file, std::string& text) {
    // Room for a regular file's size at once: growing block by block copied the text several
    // times and touched twice its size of fresh memory.
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(text.size() + static_cast<std::size_t>(st.st_size));
    char block[8192];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
    return std::ferror(file.get()) == 0;
}

bool read_line(std::FILE* stream, std::string& line, std::size_t max) {
    line.clear();
    if (stream == nullptr) return false;
    bool got = false;
    bool text_ended = false;  // a NUL was read: the rest of the piece is not text
    std::size_t taken = 0;
    flockfile(stream);
    while (taken < max) {
        const int c = getc_unlocked(stream);
        if (c == EOF) break;
        got = true;
        ++taken;
        if (c == '\0') text_ended = true;
        if (!text_ended) line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    funlockfile(stream);
    return got;
}

bool read_line(File& file, std::string& line, std::size_t max) { return read_line(file.get(), line, max); }
