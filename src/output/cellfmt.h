// The value text of a fetched data cell (number format, date format, fixed decimals of a
// NUMBER column, or the text as fetched) and the value text of a break summary.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/format.h"

struct INPUT;

// Data kind of a NUMBER column; every other column has kind 1.
inline constexpr int DATA_KIND_NUMBER = 2;

// Summary function codes.
inline constexpr int SUMFUN_SUM = 10;
inline constexpr int SUMFUN_AVERAGE = 11;
inline constexpr int SUMFUN_MAXIMUM = 12;
inline constexpr int SUMFUN_MINIMUM = 13;
inline constexpr int SUMFUN_COUNT = 14;
inline constexpr int SUMFUN_DISTINCT_COUNT = 101;

// "%*.*f" of value; decimals beyond MAX_DECIMALS are not printed.
std::string fixed_decimal(double value, int print_width, int decimals);
// The same into out, keeping its room.
std::string& assign_fixed_decimal(std::string& out, double value, int print_width, int decimals);

// Texts the cell writers reuse from cell to cell (a page is written one cell at a time), so
// that a row costs no heap allocation: the formatted value, the value a condition tests and
// the colours a condition gives.
struct CellTexts {
    std::string text;
    std::string escaped;  // a value as page text, when it holds markup characters
    std::string tested;
    std::string bg;
    std::string font;
};
CellTexts& cell_texts();

// The value text of column (0-based) without cell markup: by its number or date format, else
// "%*.*f" for a NUMBER column (data kind 2), else unchanged. An empty value stays empty. 0.
int format_num_col(INPUT* pinput, std::string& out, std::string_view value, int data_kind,
                   std::span<const ColumnFormat> formats, int print_width, int decimals, int column);

// Fixed-decimal text of a fetched number: a plain decimal text is kept as it is and padded
// with zeros to `decimals` places (never rounded); anything else is printed "%*.*f". 0.
int floatConvertCharToChar(std::string_view value, std::string& out, int print_width, int decimals);

// Whether value is digits with at most one dot (and something): the text that
// floatConvertCharToChar keeps and only pads, with nothing for a trim or an escape.
bool plain_decimal(std::string_view value);
// The zeros that pad a decimal text whose part after any dot is digits to `decimals` places
// (at most MAX_DECIMALS; never cut), as floatConvertCharToChar keeps it, and whether a dot
// comes before them.
struct DecimalPadding {
    bool dot = false;
    std::size_t zeros = 0;
};
DecimalPadding decimal_padding(std::string_view value, int decimals);

// The value text of one finished group of a summary function, and the restart of its
// accumulators. An average over no rows gives the empty text. 0.
int break_summary_text(int function, int column, int& count, double& total, double& maximum, double& minimum,
                       int format_count, int print_width, int decimals, std::string_view current,
                       std::string& out, const ColumnFormat* format);

// calc_break_summary over the engine's summary function records (fields column, function,
// count, total, maximum, minimum). level and kind are not read. 0.
template <class BreakFn, std::size_t Extent>
int calc_break_summary(int level, int kind, int index, int format_count, int print_width, int decimals,
                       std::string_view current, std::string& out, std::span<BreakFn, Extent> functions,
                       const ColumnFormat* format) {
    if (index < 0 || static_cast<std::size_t>(index) >= functions.size()) return 0;
    BreakFn& f = functions[static_cast<std::size_t>(index)];
    return break_summary_text(f.function, f.column, f.count, f.total, f.maximum, f.minimum, format_count,
                              print_width, decimals, current, out, format);
}
