// Hashing of the short texts of per-row look-ups (dimension values, cube members).
//
// TextHash: a few instructions a byte and no call, where the library's string hash costs a
// call and a long mixing step per look-up. Transparent, so a string_view finds a stored string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ULL;
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// A hash of a short text from a few word loads (overlapping at the ends), not a step a byte.
inline std::uint64_t text_hash_words(std::string_view s) noexcept {
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ULL;
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = (n + 1) * K;
    std::uint64_t w = 0;
    if (n >= 8) {
        for (; n > 8; p += 8, n -= 8) {
            std::memcpy(&w, p, 8);
            h = (h ^ w) * K;
            h ^= h >> 32;
        }
        std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = static_cast<std::uint64_t>(a) << 32 | b;
    } else if (n > 0) {
        w = static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
            static_cast<unsigned char>(p[n - 1]);
    }
    h = (h ^ w) * K;
    return h ^ (h >> 29);
}

// Whether two short texts are equal, by word loads as text_hash_words reads them: no call.
inline bool same_text(std::string_view a, std::string_view b) noexcept {
    std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        for (; n > 8; p += 8, q += 8, n -= 8) {
            std::memcpy(&x, p, 8);
            std::memcpy(&y, q, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, p + n - 8, 8);
        std::memcpy(&y, q + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        std::uint32_t x[2] = {};
        std::uint32_t y[2] = {};
        std::memcpy(&x[0], p, 4);
        std::memcpy(&x[1], p + n - 4, 4);
        std::memcpy(&y[0], q, 4);
        std::memcpy(&y[1], q + n - 4, 4);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

// Distinct texts numbered from 1 in the order added, with an open-addressed index on them: a
// look-up hashes by words and compares texts only where the hashes agree.
class TextIndex {
public:
    // The number of text, or 0 when it was never added.
    std::uint32_t find(std::string_view text) const {
        if (slots_.empty()) return 0;
        const std::uint64_t h = text_hash_words(text);
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.number == 0) return 0;
            if (s.tag == tag && same_text(texts_[s.number - 1], text)) return s.number;
        }
    }
    // Adds a text not yet added; its number.
    std::uint32_t add(std::string_view text) {
        texts_.emplace_back(text);
        if (texts_.size() * 2 > slots_.size()) {
            slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
            mask_ = slots_.size() - 1;
            for (std::size_t k = 0; k < texts_.size(); ++k) place(texts_[k], k + 1);
        } else {
            place(text, texts_.size());
        }
        return static_cast<std::uint32_t>(texts_.size());
    }
    // The texts by number - 1.
    const std::vector<std::string>& texts() const { return texts_; }
    // Hands the texts on and empties the index.
    std::vector<std::string> release() {
        std::vector<std::string> texts = std::move(texts_);
        texts_.clear();
        slots_.clear();
        mask_ = 0;
        return texts;
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = 0;  // 0: empty
    };
    void place(std::string_view text, std::size_t number) {
        const std::uint64_t h = text_hash_words(text);
        std::size_t i = h & mask_;
        while (slots_[i].number != 0) i = (i + 1) & mask_;
        slots_[i] = Slot{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(number)};
    }
    std::vector<std::string> texts_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};
