/*
 * Makes the text a report shows from the raw values of the data cache. display_text chooses by
 * column: a number format first, then a date format, then the column's decimals, and otherwise the
 * value as it stands. Each number path goes through is_number_text, so text that is no plain
 * number is shown unchanged. append_utf8 works apart from this and turns bytes of mixed encoding
 * into valid UTF-8.
 */
#include "celltext.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/datefmt.h"
#include "output/numtext.h"

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    // The smallest code point that needs n bytes. It rules out overlong forms: C0 80 decodes to 0,
    // which is below 0x80.
    unsigned min = 0;
    unsigned cp = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) n = 2, min = 0x80, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, min = 0x800, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = b & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Surrogates and values past the end of Unicode are refused even when their bytes are well
    // formed.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void append_utf8(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text, i);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // A byte outside any valid sequence is read as Latin-1, so E9 becomes C3 A9. The exception
        // is 0x80, which becomes the euro sign as in Windows-1252.
        const auto b = static_cast<unsigned char>(text[i++]);
        if (b == 0x80) {
            out += "\xe2\x82\xac";
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
}

bool is_number_text(std::string_view text, double* value) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    // At most 64 characters, so the copy and its NUL fit the buffer; strtod needs the NUL, which a
    // string_view does not promise.
    if (a == b || b - a > 64) return false;
    char buffer[72];
    const std::size_t n = b - a;
    text.copy(buffer, n, a);
    buffer[n] = '\0';
    // Only plain decimal forms: no hexadecimal, infinities or NaN.
    for (std::size_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    // The whole text must be used up, which refuses "1-2" and "1e"; "1e999" overflows to infinity
    // and is refused too.
    if (end != buffer + n || !std::isfinite(v)) return false;
    if (value != nullptr) *value = v;
    return true;
}

bool format_number_text(std::string_view text, const NumberFormat& format, std::string& out) {
    double v = 0;
    // The engine's own number text, as its pages show it (the PDF is always UTF-8).
    if (!is_number_text(text, &v) || !number_text(v, format.precision, format.grouping, format.currency, true, out)) {
        // On false, out still holds something to show: the text itself.
        out.assign(text);
        return false;
    }
    return true;
}

void display_text(const ReportDefinition& def, int column, std::string_view value, std::string& out) {
    for (const NumberFormat& f : def.numbers) {
        // Columns count from 0 here and from 1 in the definition. The first match settles the
        // cell, even if its value is no number.
        if (f.column == column + 1) {
            format_number_text(value, f, out);
            return;
        }
    }
    for (const DateFormat& f : def.dates) {
        // An empty value skips the date format and stays empty.
        if (f.column == column + 1 && !value.empty()) {
            format_date_code(value, f.code, out, def.language, true);
            return;
        }
    }
    // A number column without a format shows its numbers with its decimals, as the pages do.
    double v = 0;
    // A negative scale means no decimals are set. If any test fails, the value is copied as it is.
    const auto k = static_cast<std::size_t>(column);
    if (column >= 0 && k < def.scales.size() && def.scales[k] >= 0 && is_number_text(value, &v) &&
        number_text(v, def.scales[k], 0, 0, true, out))
        return;
    out.assign(value);
}
