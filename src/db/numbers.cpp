// Numbers as text, in the form Oracle's default conversion gives: "800", ".5", "-.25",
// "100000000000000000000", "1.0E+40".
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace ocilite {

std::size_t format_integer(int64_t v, char* out, std::size_t room) {
    if (room == 0) return 0;
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    // Cut to the room as snprintf did: the text ends with a NUL inside it.
    const std::size_t n = std::min(static_cast<std::size_t>(r.ptr - digits), room - 1);
    std::memcpy(out, digits, n);
    out[n] = '\0';
    return n;
}

namespace {

// A value of a column with a declared scale is an integer m over 10^scale once rounded. When m
// has no more digits than the text form keeps, the text is m's digits with the point put in and
// the fraction's trailing zeros dropped: what the scientific form below gives for m / 10^scale
// (its error is far below half a unit of the last digit), without printing a double. false
// when the value is not such a number.
bool scaled_text(double v, int scale, char decimal, char* text, std::size_t& len) {
    static constexpr double kPowersOfTen[kSignificantDigits + 1] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double m = std::round(v * kPowersOfTen[scale]);
    if (!(m > -1e15 && m < 1e15)) return false;
    std::size_t n = 0;
    if (m == 0) {
        text[n++] = '0';
        len = n;
        return true;
    }
    if (m < 0) text[n++] = '-';
    char digits[kSignificantDigits + 1];
    const int nd = static_cast<int>(
        std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(std::fabs(m))).ptr - digits);
    int last = nd;  // digits up to the last non-zero one of the fraction
    while (last > 0 && last > nd - scale && digits[last - 1] == '0') --last;
    const int whole = nd - scale;  // digits before the point (<= 0: none)
    for (int k = 0; k < whole; ++k) text[n++] = digits[k];
    if (last > whole) {
        text[n++] = decimal;
        for (int k = whole; k < 0; ++k) text[n++] = '0';
        for (int k = whole > 0 ? whole : 0; k < last; ++k) text[n++] = digits[k];
    }
    len = n;
    return true;
}

}  // namespace

std::size_t format_number(double v, int round_scale, char decimal, char* out, std::size_t room) {
    char text[kNumberTextRoom];
    std::size_t len = 0;
    auto put = [&](char c) {
        if (len + 1 < sizeof text) text[len++] = c;
    };
    if (std::isfinite(v) && round_scale >= 0 && round_scale <= kSignificantDigits &&
        scaled_text(v, round_scale, decimal, text, len)) {
        // done
    } else if (!std::isfinite(v)) {
        int n = std::snprintf(text, sizeof text, "%s", std::isnan(v) ? "NaN" : (v < 0 ? "-~" : "~"));
        len = static_cast<std::size_t>(n);
    } else {
        if (round_scale >= 0 && round_scale <= kSignificantDigits) {
            // Oracle rounds to the declared scale on insert; stored REAL noise would show otherwise.
            static constexpr double kPowersOfTen[kSignificantDigits + 1] = {
                1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            double f = kPowersOfTen[round_scale];
            double r = std::round(v * f) / f;
            if (std::isfinite(r)) v = r;
        }
        if (v == 0) {
            put('0');
        } else {
            // The same text as printf's "%.14e" (to_chars promises it), without printf's cost on
            // every fetched number.
            char sci[40];
            const auto made = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific,
                                            kSignificantDigits - 1);
            *made.ptr = '\0';
            const char* p = sci;
            bool negative = *p == '-';
            if (negative) ++p;
            char digits[kSignificantDigits + 1];
            int nd = 0;
            for (; *p && *p != 'e'; ++p)
                if (*p >= '0' && *p <= '9') digits[nd++] = *p;
            int exponent = std::atoi(p + 1);
            while (nd > 1 && digits[nd - 1] == '0') --nd;
            // Plain width: sign, integer digits (or the point and leading zeros), fraction.
            int plain = negative ? 1 : 0;
            if (exponent >= 0) {
                int fraction = nd > exponent + 1 ? nd - (exponent + 1) : 0;
                plain += exponent + 1 + (fraction ? 1 + fraction : 0);
            } else {
                plain += 1 + (-exponent - 1) + nd;
            }
            if (negative) put('-');
            if (plain <= kPlainNumberWidth) {
                if (exponent >= 0) {
                    for (int k = 0; k <= exponent; ++k) put(k < nd ? digits[k] : '0');
                    if (nd > exponent + 1) {
                        put(decimal);
                        for (int k = exponent + 1; k < nd; ++k) put(digits[k]);
                    }
                } else {
                    put(decimal);
                    for (int k = 0; k < -exponent - 1; ++k) put('0');
                    for (int k = 0; k < nd; ++k) put(digits[k]);
                }
            } else {
                put(digits[0]);
                put(decimal);
                if (nd == 1) put('0');
                for (int k = 1; k < nd; ++k) put(digits[k]);
                char ex[24];
                std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
                for (char* q = ex; *q; ++q) put(*q);
            }
        }
    }
    std::size_t n = len < room ? len : room - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

bool parse_number_text(std::string_view text, double& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e) return false;
    char buf[kNumberTextRoom];
    if (e - b >= sizeof buf) return false;
    bool digit = false;
    for (std::size_t k = b; k < e; ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!std::strchr("+-.eE", c))
            return false;
    }
    if (!digit) return false;
    std::memcpy(buf, text.data() + b, e - b);
    buf[e - b] = '\0';
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    if (end != buf + (e - b)) return false;
    out = v;
    return true;
}

}  // namespace ocilite
