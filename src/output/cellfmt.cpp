/*
 * Turns fetched values and group totals into the text of a report cell. format_num_col picks a
 * column's number or date format first and falls back to fixed decimals or the raw text, while
 * floatConvertCharToChar keeps a decimal text's digits and only pads them. break_summary_text
 * prints a finished group's result and resets its accumulators in the same step, so it has to be
 * called exactly once per group. Their fixed-decimal output goes through assign_fixed_decimal,
 * which caps the places at MAX_DECIMALS.
 */
#include "output/cellfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/input.h"
#include "core/strclean.h"
#include "output/datefmt.h"

namespace {

// An empty text passes, which lets "5." count as a number with no decimals yet.
bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string fixed_decimal(double value, int print_width, int decimals) {
    std::string text;
    assign_fixed_decimal(text, value, print_width, decimals);
    return text;
}

std::string& assign_fixed_decimal(std::string& out, double value, int print_width, int decimals) {
    if (decimals > MAX_DECIMALS) decimals = MAX_DECIMALS;
    // On the stack first: a cell costs no heap allocation unless its width is huge.
    char buffer[FIXED_TEXT_ROOM];
    // snprintf returns the length the full text needs, even when it was cut. With width 8 and 2
    // decimals, 3.14159 gives "3.14" after four spaces.
    const int length = std::snprintf(buffer, sizeof buffer, "%*.*f", print_width, decimals, value);
    if (length < 0) {
        out.clear();
    } else if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(length));
    } else {
        out.assign(static_cast<std::size_t>(length), '\0');
        // The text did not fit, so it is printed again into a string of the exact length. The
        // extra byte is the terminating zero, which falls on the string's own terminator.
        std::snprintf(out.data(), out.size() + 1, "%*.*f", print_width, decimals, value);
    }
    return out;
}

CellTexts& cell_texts() {
    // One object serves all callers, so a text lasts only until the next cell writes the same
    // field; copy what must live longer.
    static CellTexts texts;
    return texts;
}

int format_num_col(INPUT* pinput, std::string& out, std::string_view value, int data_kind,
                   std::span<const ColumnFormat> formats, int print_width, int decimals, int column) {
    // Cleared before value is read, so value must not be a view into out.
    out.clear();
    // A NULL stays empty rather than showing as a formatted zero.
    if (value.empty()) return 0;
    int index = 0;
    // index is meaningful only when a format is found. A found format wins over data_kind, so a
    // NUMBER column with a date format prints as a date.
    switch (format_exist(column, formats, index)) {
        case FORMAT_NUMBER:
            format_num(pinput, number_of(value), formats[index], out);
            return 0;
        case FORMAT_DATE:
            format_date(value, formats[index], out, pinput->language, page_is_utf8(pinput));
            return 0;
        default:
            break;
    }
    if (data_kind == DATA_KIND_NUMBER) assign_fixed_decimal(out, number_of(value), print_width, decimals);
    else out.assign(value);
    return 0;
}

bool plain_decimal(std::string_view value) {
    if (value.empty()) return false;
    bool dot = false;
    for (const char c : value) {
        if (c >= '0' && c <= '9') continue;
        // A second dot, a sign, a space or an exponent ends the test with false.
        if (c != '.' || dot) return false;
        dot = true;
    }
    return true;
}

DecimalPadding decimal_padding(std::string_view value, int decimals) {
    const int places = decimals > MAX_DECIMALS ? MAX_DECIMALS : decimals;
    const std::size_t dot = value.find('.');
    if (dot == std::string_view::npos) {
        // "12" at 2 places needs the dot and two zeros; at 0 places it needs neither.
        if (places > 0) return {true, static_cast<std::size_t>(places)};
        return {};
    }
    const auto have = static_cast<int>(value.size() - dot - 1);
    // "3.5" at 2 places lacks one zero; "1.2345" already has more than enough and gets none.
    return {false, have < places ? static_cast<std::size_t>(places - have) : 0};
}

int floatConvertCharToChar(std::string_view value, std::string& out, int print_width, int decimals) {
    out.clear();
    if (value.empty()) return 0;
    const std::size_t dot = value.find('.');
    // With a dot, only the part after it is checked, so "-3.5" at 2 places is kept and becomes
    // "-3.50". "-7" has no dot and fails on its sign, and "1.5e3" fails on its exponent; both are
    // printed as numbers.
    if (dot != std::string_view::npos ? all_digits(value.substr(dot + 1)) : all_digits(value)) {
        const DecimalPadding pad = decimal_padding(value, decimals);
        out.assign(value);
        if (pad.dot) out += '.';
        out.append(pad.zeros, '0');
        return 0;
    }
    assign_fixed_decimal(out, number_of(value), print_width, decimals);
    return 0;
}

int break_summary_text(int function, int column, int& count, double& total, double& maximum, double& minimum,
                       int format_count, int print_width, int decimals, std::string_view current,
                       std::string& out, const ColumnFormat* format) {
    switch (function) {
        case SUMFUN_SUM:
            assign_fixed_decimal(out, total, print_width, decimals);
            total = 0;
            break;
        case SUMFUN_AVERAGE: {
            // Averages rarely come out whole, so 0 decimals means 2 here: a total of 10 over 4
            // rows gives "2.50".
            int places = decimals != 0 ? decimals : 2;
            // A number format of the column rounds the value later; keep enough places for it.
            if (format_count > 0 && format != nullptr && format->column == column) places = 4;
            // No rows: the cell is left empty instead of printing "nan" or "inf".
            if (count > 0) assign_fixed_decimal(out, total / count, print_width, places);
            else out.clear();
            total = 0;
            count = 0;
            break;
        }
        case SUMFUN_MAXIMUM:
        case SUMFUN_MINIMUM:
            assign_fixed_decimal(out, function == SUMFUN_MAXIMUM ? maximum : minimum, print_width, decimals);
            // The row that ended the group starts the next one.
            maximum = minimum = number_of(current);
            break;
        case SUMFUN_COUNT:
        case SUMFUN_DISTINCT_COUNT:
            char digits[16];
            // to_chars writes no terminating zero, so its end pointer marks the length. Sixteen
            // bytes hold any 32-bit count with its sign.
            out.assign(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
            count = 0;
            break;
        default:
            break;
    }
    // Runs for an unknown function code too, where out still holds what the caller passed in.
    remove_white(out);
    return 0;
}
