#include "output/numtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Decimals beyond this many are not printed; keeps the fixed-point text of any value bounded.
constexpr int WIDEST_DECIMALS = 255;
// Room for the "%.*f" text of any finite double with WIDEST_DECIMALS places (309 digits, a
// point, 255 decimals), NUL included.
constexpr std::size_t FIXED_ROOM = 640;

}  // namespace

std::string_view currency_sign(int code, bool utf8) {
    switch (code) {
        case 1: return "$";
        case 2: return "\x5C";
        case 3: return "DM ";
        case 4: return "BPS ";
        case 5: return "\x5C ";
        case 6: return utf8 ? "\xE2\x82\xAC " : "\x80 ";
        default: return "";
    }
}

bool number_text(double value, int precision, int grouping, int currency, bool utf8, std::string& out) {
    out.clear();
    if (precision < 0 || !std::isfinite(value)) return false;
    const bool negative = value < 0;
    if (negative) value = -value;
    precision = std::min(precision, WIDEST_DECIMALS);
    // On the stack: a formatted cell costs no heap allocation.
    char buffer[FIXED_ROOM];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    const std::string_view fixed(buffer,
                                 static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
    std::string_view digits = fixed;
    std::string_view decimals;
    if (precision > 0) {
        const std::size_t dot = fixed.find('.');
        if (dot != std::string_view::npos) {
            digits = fixed.substr(0, dot);
            decimals = fixed.substr(dot + 1);
        }
    }
    if (negative) out += '-';
    out += currency_sign(currency, utf8);
    if (grouping == 1 || grouping == 2) {
        const char separator = grouping == 1 ? ',' : '.';
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
            out += digits[i];
        }
    } else {
        out += digits;
    }
    if (precision > 0) {
        out += grouping == 2 ? ',' : '.';
        out += decimals;
    }
    return true;
}
