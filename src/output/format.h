// Number and date value formats of the columns ("numfmt=", "datefmt="), the number formatter,
// the CSV and chart value formatters, the two formatted cell writers and the font-size
// conversion of format texts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/numtext.h"

struct INPUT;

struct ColumnFormat {
    int column = 0;     // 1-based column number of the query result
    int kind = 0;       // FORMAT_NUMBER or FORMAT_DATE
    int precision = 0;  // decimals of a number format
    int grouping = 0;   // 1 "1,234.5", 2 "1.234,5", other: no grouping
    int currency = 0;   // currency sign code 1..6, other: none
    int date_code = 0;  // date layout 1..29
};

inline constexpr int FORMAT_NUMBER = 1;
inline constexpr int FORMAT_DATE = 2;

inline constexpr int MAX_FORMAT_FIELDS = 256;  // fields read from one "numfmt=" or "datefmt=" list
inline constexpr int MAX_NUMBER_FORMATS = 64;
inline constexpr int MAX_DATE_FORMATS = 128;
inline constexpr std::size_t NUMFMT_TEXT_MAX = 1023;  // a rewritten "numfmt=" text
// Decimals beyond this many are not printed; keeps the fixed-point text of any value bounded.
inline constexpr int MAX_DECIMALS = 255;

// Room for the "%.*f" text of any finite double with MAX_DECIMALS places (309 digits, a point,
// 255 decimals), NUL included.
inline constexpr std::size_t FIXED_TEXT_ROOM = 640;
// Number texts up to this length are read without a heap allocation.
inline constexpr std::size_t NUMBER_TEXT_ROOM = 128;

// atof of a text that need not end in NUL.
double number_of(std::string_view text);

// True when the pages declare UTF-8 (the charset in force): the fixed texts of the formats
// are then written in UTF-8, else in their legacy bytes.
bool page_is_utf8(const INPUT* pinput);

// Parses a "numfmt=" list (column;precision;grouping;currency per record) into formats,
// replacing what they held. 0, or -1 with errmsg and error set.
int get_number_format(INPUT* pinput, std::string_view list, std::vector<ColumnFormat>& formats);
// Parses a "datefmt=" list (column;code pairs) and appends its records. 0, or -1 with the error set.
int get_date_format(INPUT* pinput, std::string_view list, std::vector<ColumnFormat>& formats);

// Kind of the first record of the 0-based column (FORMAT_NUMBER or FORMAT_DATE) with its
// position in index; 0 and index 0 when the column has none.
int format_exist(int column0, std::span<const ColumnFormat> formats, int& index);

// Adds offset to every column number of pinput->numfmt. 0, or -1 with the error set.
int convert_number_format(INPUT* pinput, int offset);

// Formats value by a number record into out. 0; -1 with out emptied when the record's
// precision is negative or the value is not a finite number.
int format_num(INPUT* pinput, double value, const ColumnFormat& format, std::string& out);

// A double for CSV output: by the column's number record, else "%.2f". Returns 0.
int csv_num_format(INPUT* pinput, int column0, double value, std::span<const ColumnFormat> formats,
                   std::string& out);
// A value text for CSV and chart data: by the column's number or date record, else unchanged. 0.
int csv_format(INPUT* pinput, int column0, std::string_view text, std::span<const ColumnFormat> formats,
               std::string& out);

// Writes one formatted cell (kind FORMAT_NUMBER or FORMAT_DATE; other kinds write nothing).
int do_file_output(INPUT* pinput, int kind, std::string_view value_text, std::string_view prefix,
                   std::string_view suffix, const ColumnFormat& format, int is_header, std::FILE* stream);
// The same with the attributes and font text of a holding condition.
int do_file_cond_output(INPUT* pinput, int kind, std::string_view value_text, std::string_view prefix,
                        std::string_view suffix, std::string_view attributes, std::string_view font,
                        const ColumnFormat& format, int is_header, std::FILE* stream);

// Converts a font size of a format text in place: emptied for output type 7; with
// use_font_point a point size becomes the HTML size 1..7. Nothing for an absent or empty text.
void adjustFontSize(INPUT* pinput, char* size_text);
