// A hash for the short texts of per-row look-ups (dimension values, cube members): a few
// instructions a byte and no call, where the library's string hash costs a call and a long
// mixing step per look-up. Transparent, so a string_view finds a stored string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ULL;
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
