// A text put together in place and kept from use to use (a row's line, a block of lines): its
// buffer only grows, so once it has reached the longest text a use costs no heap allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class TextRoom {
public:
    // room: bytes made up front (zeroed: a large room costs page faults whether used or not).
    explicit TextRoom(std::size_t room = 0) : text_(room, '\0') {}

    // Room for n more bytes after the text; commit() then says where the written bytes end.
    char* room(std::size_t n) {
        if (text_.size() - used_ < n) text_.resize(std::max(2 * text_.size(), used_ + n));
        return text_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
    // n more bytes at the end of the text, for the caller to fill.
    char* extend(std::size_t n) {
        char* at = room(n);
        used_ += n;
        return at;
    }
    TextRoom& append(std::string_view piece) {
        if (!piece.empty()) std::memcpy(extend(piece.size()), piece.data(), piece.size());
        return *this;
    }
    TextRoom& append(std::size_t n, char c) {
        if (n != 0) std::memset(extend(n), c, n);
        return *this;
    }
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }
    std::size_t size() const { return used_; }
    std::string_view text() const { return {text_.data(), used_}; }

private:
    std::string text_;  // its size is the room; the text is the first used_ bytes
    std::size_t used_ = 0;
};
