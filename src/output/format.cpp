/*
 * Turns "numfmt=" and "datefmt=" lists into ColumnFormat records and applies those records to
 * values for HTML cells, CSV and chart data. The two parsers build the records, format_exist finds
 * the one for a column, and its kind decides between format_num and format_date. The cell writers
 * are handed kind and record by their caller but share format_by_kind with csv_format, so a value
 * reads the same in both outputs. A column shift by convert_number_format changes only the text in
 * INPUT, so it affects only records parsed from that text afterwards.
 */
#include "output/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/codes.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "core/strlist.h"
#include "output/datefmt.h"

namespace {

// atoi of a field: a non-number reads as 0.
int field_int(const std::string& field) { return std::atoi(field.c_str()); }

// The platform's fixed-point text of a non-negative finite value.
std::string fixed_point(double value, int precision) {
    // Measuring pass: without a buffer snprintf returns the length it needs, so a huge value is
    // not cut. 2.5 at precision 2 gives 4, for "2.50".
    int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // The extra byte is the string's own terminator, which receives snprintf's NUL.
    std::snprintf(text.data(), text.size() + 1, "%.*f", precision, value);
    return text;
}

void write_text(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// The value formatted by the record's kind; false for a kind that is neither number nor date.
bool format_by_kind(INPUT* pinput, int kind, std::string_view value_text, const ColumnFormat& format,
                    std::string& out) {
    // True means the kind was known, not that a text came out: format_num's result is dropped, so
    // a NaN returns true with out empty and its cell is still written, without a value.
    out.clear();
    if (kind == FORMAT_NUMBER) {
        format_num(pinput, number_of(value_text), format, out);
        return true;
    }
    if (kind == FORMAT_DATE) {
        format_date(value_text, format, out, pinput->language, page_is_utf8(pinput));
        return true;
    }
    return false;
}

}  // namespace

double number_of(std::string_view text) {
    // Number texts are short: a copy on the stack gives atof its end without a heap allocation.
    char buffer[NUMBER_TEXT_ROOM];
    // Strictly less, because the NUL needs a byte too: 127 characters fit, 128 take the heap path.
    if (text.size() < sizeof buffer) {
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
        return std::atof(buffer);
    }
    return std::atof(std::string(text).c_str());
}

bool page_is_utf8(const INPUT* pinput) {
    const std::string& c = pinput->charset;
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    // The sizes are compared first, which keeps std::equal inside name. Only the charset side is
    // lowered, so names passed here must be lower case.
    auto is = [&](std::string_view name) {
        return c.size() == name.size() && std::equal(c.begin(), c.end(), name.begin(), [&](char a, char b) {
                   return lower(a) == b;
               });
    };
    return is("utf-8") || is("utf8");
}

// Since formats is emptied first and filled last, a failed parse leaves it empty. "3;2;1;0"
// becomes one record: column 3, two decimals, grouping 1, no currency sign.
int get_number_format(INPUT* pinput, std::string_view list, std::vector<ColumnFormat>& formats) {
    formats.clear();
    const auto fields = setargs(list, MAX_FORMAT_FIELDS);
    if (fields.empty() || fields.size() % 4 != 0) return set_error_msg(pinput, "SQ0778");
    std::vector<ColumnFormat> parsed;
    for (std::size_t i = 0; i + 3 < fields.size() && parsed.size() < MAX_NUMBER_FORMATS; i += 4) {
        ColumnFormat f;
        f.column = field_int(fields[i]);
        f.kind = FORMAT_NUMBER;
        f.precision = field_int(fields[i + 1]);
        f.grouping = field_int(fields[i + 2]);
        f.currency = field_int(fields[i + 3]);
        // Refused here, before any cell is written, rather than leaving cells unformatted.
        if (f.precision < 0) return set_error_msg(pinput, "SQ0770");
        parsed.push_back(f);
    }
    formats = std::move(parsed);
    return 0;
}

// Appends, so when both lists share one vector the number list must be parsed first, as
// get_number_format clears it. Unlike there, a list without fields is accepted; an odd field count
// fails before anything is added.
int get_date_format(INPUT* pinput, std::string_view list, std::vector<ColumnFormat>& formats) {
    const auto fields = setargs(list, MAX_FORMAT_FIELDS);
    if (fields.size() % 2 != 0) return set_error_msg(pinput, "SQ0779");
    for (std::size_t i = 0, pairs = 0; i + 1 < fields.size() && pairs < MAX_DATE_FORMATS; i += 2, ++pairs) {
        ColumnFormat f;
        f.column = field_int(fields[i]);
        f.kind = FORMAT_DATE;
        f.date_code = field_int(fields[i + 1]);
        formats.push_back(f);
    }
    return 0;
}

// The first match wins, so a column with both a number and a date record gets whichever was stored
// earlier. Index 0 is also the answer for no match, so callers must test the kind before using the
// index.
int format_exist(int column0, std::span<const ColumnFormat> formats, int& index) {
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].column == column0 + 1) {
            index = static_cast<int>(i);
            return formats[i].kind;
        }
    }
    index = 0;
    return 0;
}

int convert_number_format(INPUT* pinput, int offset) {
    if (pinput->numfmt.empty()) return 0;
    const auto fields = setargs(pinput->numfmt, MAX_FORMAT_FIELDS);
    if (fields.size() % 4 != 0) return set_error_msg(pinput, "SQ0778");
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        int v = field_int(fields[i]);
        // Only the first field of each record is a column number: with offset 2, "1;2;1;0" becomes
        // "3;2;1;0".
        if (i % 4 == 0) v += offset;
        text += std::to_string(v);
        text += ';';
    }
    text.pop_back();
    // A cut text would end in a wrong column number or half a record.
    if (text.size() > NUMFMT_TEXT_MAX) return set_error_msg(pinput, "SQ0778");
    pinput->numfmt = std::move(text);
    return 0;
}

int format_num(INPUT* pinput, double value, const ColumnFormat& format, std::string& out) {
    out.clear();
    if (format.precision < 0) return set_error_msg(pinput, "SQ0770");
    // An average over no rows and the like: the cell stays empty instead of showing "nan".
    if (!number_text(value, std::min(format.precision, MAX_DECIMALS), format.grouping, format.currency,
                     page_is_utf8(pinput), out))
        return -1;
    return 0;
}

int csv_num_format(INPUT* pinput, int column0, double value, std::span<const ColumnFormat> formats,
                   std::string& out) {
    int index = 0;
    if (format_exist(column0, formats, index) == FORMAT_NUMBER) {
        // A failure is not passed on: the CSV field is then empty and the function still returns
        // 0.
        format_num(pinput, value, formats[index], out);
    } else {
        out = fixed_point(value, 2);
    }
    return 0;
}

int csv_format(INPUT* pinput, int column0, std::string_view text, std::span<const ColumnFormat> formats,
               std::string& out) {
    int index = 0;
    const int kind = format_exist(column0, formats, index);
    // Without a record the default one stands in, because formats may be empty and formats[0]
    // would then be out of range.
    if (!format_by_kind(pinput, kind, text, kind ? formats[index] : ColumnFormat{}, out)) out.assign(text);
    return 0;
}

int do_file_output(INPUT* pinput, int kind, std::string_view value_text, std::string_view prefix,
                   std::string_view suffix, const ColumnFormat& format, int is_header, std::FILE* stream) {
    std::string value;
    if (!format_by_kind(pinput, kind, value_text, format, value)) return 0;
    const char* tag = is_header == 1 ? "TH" : "TD";
    // Numbers are right-aligned by the cell itself; dates keep the table's alignment. Only
    // is_header 1 gives a TH.
    std::string cell = std::string("<") + tag + (kind == FORMAT_NUMBER ? " ALIGN=RIGHT>" : ">");
    cell.append(prefix).append(value).append(suffix);
    cell += std::string("</") + tag + ">";
    write_text(stream, cell);
    return 0;
}

int do_file_cond_output(INPUT* pinput, int kind, std::string_view value_text, std::string_view prefix,
                        std::string_view suffix, std::string_view attributes, std::string_view font,
                        const ColumnFormat& format, int is_header, std::FILE* stream) {
    std::string value;
    if (!format_by_kind(pinput, kind, value_text, format, value)) return 0;
    const char* tag = is_header == 1 ? "TH" : "TD";
    std::string cell = std::string("<") + tag + (kind == FORMAT_NUMBER ? " ALIGN=RIGHT " : " ");
    // The attributes belong inside the still open start tag, the font text behind its ">", so both
    // must arrive as ready HTML.
    cell.append(attributes).append(">").append(font).append(" ");
    cell.append(prefix).append(value).append(suffix);
    cell += std::string("</") + tag + ">";
    write_text(stream, cell);
    return 0;
}

// With use_font_point a text may be converted only once: "14" becomes "4", and a second pass would
// read that as 4 points and give "1".
void adjustFontSize(INPUT* pinput, char* size_text) {
    // An empty size is an unset field; there is no room to write a size into it.
    if (size_text == nullptr || *size_text == '\0') return;
    if (pinput->out_type == OUT_HTML_SPREADSHEET_PDF) {
        *size_text = '\0';
        return;
    }
    if (!pinput->use_font_point) return;
    const int points = std::atoi(size_text);
    // Stays 7 from 30 points up. 12 has a step of its own, so 11 gives 2, 12 gives 3 and 13 gives
    // 4; a non-number reads as 0 and gives 1.
    int size = 7;
    if (points < 6) size = 1;
    else if (points < 12) size = 2;
    else if (points == 12) size = 3;
    else if (points < 18) size = 4;
    else if (points < 24) size = 5;
    else if (points < 30) size = 6;
    // Two bytes always fit, since a text that is not empty holds at least one character and its
    // NUL.
    size_text[0] = static_cast<char>('0' + size);
    size_text[1] = '\0';
}
