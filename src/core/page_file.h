// Owner of an output file stream with a full stream buffer of its own size. Page and data
// files are written in large blocks; the buffer lives exactly as long as the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class BufferedFile {
public:
    BufferedFile() = default;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    BufferedFile(BufferedFile&&) = default;
    BufferedFile& operator=(BufferedFile&& other) noexcept {
        if (this != &other) {
            close();
            buffer_ = std::move(other.buffer_);
            file_ = std::move(other.file_);
        }
        return *this;
    }
    ~BufferedFile() { close(); }

    // Opens path for writing (an existing file is replaced), fully buffered with
    // buffer_size bytes (0: the library's buffer). 0, or -1 with errno set.
    int open(const std::string& path, std::size_t buffer_size) {
        close();
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return -1;
        file_.reset(f);
        if (buffer_size > 0) {
            buffer_ = std::make_unique<char[]>(buffer_size);
            std::setvbuf(f, buffer_.get(), _IOFBF, buffer_size);
        }
        return 0;
    }
    // Closes the stream; 0, or -1 when flushing or closing failed (errno set). Nothing open: 0.
    int close() {
        int rc = 0;
        if (file_) rc = std::fclose(file_.release()) == 0 ? 0 : -1;
        buffer_.reset();
        return rc;
    }
    std::FILE* get() const { return file_.get(); }
    explicit operator bool() const { return static_cast<bool>(file_); }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<char[]> buffer_;          // declared first: destroyed after the stream
    std::unique_ptr<std::FILE, Closer> file_;
};
