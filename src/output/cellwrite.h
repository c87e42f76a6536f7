// Formatted data cells: which format applies to a fetched value and which cell writer writes
// it (plain, header style, with a pixel width, with the colours of a holding condition), the
// empty cell of a NULL, and the label/value pairs of a master block.
//
// The writers take the column's condition record as a template parameter: the record type and
// its colour lookup belong to the conditional formats, and are found by argument-dependent
// lookup when an engine instantiates a writer. The lookup must have the form
//   get_bg_font(const Conditions&, int data_kind, std::string& text, std::string& bg,
//               std::string& font, INPUT*, int column)
// (text may be trimmed in place), and the record must have an int `count`.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/escape.h"
#include "core/input.h"
#include "core/strclean.h"
#include "output/cellfmt.h"
#include "output/datefmt.h"
#include "output/format.h"
#include "output/html.h"

// A date switch of this or more writes a date text as fetched.
inline constexpr int DATE_SWITCH_AS_FETCHED = 2;
// What a link cell shows for a NULL.
inline constexpr const char* NULL_LINK_TEXT = "NULL VALUE";

namespace cellwrite_detail {

// A value from the database as page text. Escaped last: after the cut to its column, the
// format and the conditions, which all see the value itself.
inline std::string_view page_text(std::string_view value) { return html_text(value, cell_texts().escaped); }

// The value text for the cell writers, into text; with_float_convert picks the fixed-decimal
// form of html_format_col over the "%*.*f" form of the buffer and link cells.
inline std::string& value_text(INPUT* pinput, std::string_view value, int kind, const ColumnFormat* format,
                               int data_kind, int print_width, int decimals, int date_switch,
                               bool with_float_convert, std::string& text) {
    if (kind == FORMAT_DATE && format != nullptr) {
        if (date_switch < DATE_SWITCH_AS_FETCHED) format_date(value, *format, text, pinput->language, page_is_utf8(pinput));
        else text.assign(value);
    } else if (data_kind == DATA_KIND_NUMBER) {
        if (with_float_convert) floatConvertCharToChar(value, text, print_width, decimals);
        else assign_fixed_decimal(text, number_of(value), print_width, decimals);
        remove_white(text);
    } else {
        text.assign(value);
    }
    return text;
}

// The text of a number-format cell into text and, when conditions are set, the colours they
// give into bg and font. The conditions test the value as fetched, not the formatted text.
// Returns whether they are set.
template <class Conditions>
bool number_text(INPUT* pinput, std::string_view value, const ColumnFormat& format, const Conditions& conditions,
                 int data_kind, int column, std::string& text, std::string& bg, std::string& font) {
    format_num(pinput, number_of(value), format, text);
    bg.clear();
    font.clear();
    if (conditions.count == 0) return false;
    std::string& tested = cell_texts().tested;
    tested.assign(value);
    get_bg_font(conditions, data_kind, tested, bg, font, pinput, column);
    return true;
}

// The value a cell shows, and its colours when conditions are set (the value may be trimmed
// by them). Returns whether they are set.
template <class Conditions>
bool condition_colours(INPUT* pinput, std::string_view text, int data_kind, const Conditions& conditions,
                       int column, std::string_view& value) {
    CellTexts& t = cell_texts();
    t.bg.clear();
    t.font.clear();
    value = text;
    if (conditions.count == 0) return false;
    t.tested.assign(text);
    get_bg_font(conditions, data_kind, t.tested, t.bg, t.font, pinput, column);
    value = t.tested;
    return true;
}

// The writer that the width, the colours and the bold flag choose for a data cell.
inline void write_cell(INPUT* pinput, std::FILE* stream, int column, std::string_view value, bool coloured,
                       std::string_view bg, std::string_view font, int bold, std::string_view prefix,
                       std::string_view suffix, int align, int cell_width) {
    if (coloured) {
        if (cell_width != 0)
            html_condition_col_width(pinput, stream, cell_width, value, prefix, suffix, bg, font, align, column);
        else if (bold == 1)
            html_bold_condition_col(stream, value, prefix, suffix, bg, font, align, pinput, column);
        else
            html_condition_col(stream, value, prefix, suffix, bg, font, align, pinput, column);
    } else if (cell_width != 0) {
        if (bold == 1) html_bold_col_width(pinput, stream, cell_width, value, prefix, suffix, align, column);
        else html_col_width(pinput, stream, cell_width, value, prefix, suffix, align, column);
    } else if (bold == 1) {
        html_bold_col(stream, value, prefix, suffix, align, pinput, column);
    } else {
        html_col(stream, value, prefix, suffix, align, pinput, column);
    }
}

// The link writer that the colours and new_window (1: a new window) choose.
inline void write_href_cell(INPUT* pinput, std::FILE* stream, int column, std::string_view value,
                            std::string_view link, bool coloured, std::string_view bg, std::string_view font,
                            std::string_view prefix, std::string_view suffix, int align, int new_window) {
    if (coloured) {
        if (new_window == 1)
            html_bold_cond_href_col_target(pinput, stream, value, link, prefix, suffix, bg, font, align);
        else
            html_bold_cond_href_col(pinput, stream, value, link, prefix, suffix, bg, font, align, column);
    } else if (new_window == 1) {
        html_bold_href_col_target(pinput, stream, value, link, prefix, suffix, align, column);
    } else {
        html_bold_href_col(pinput, stream, value, link, prefix, suffix, align, column);
    }
}

}  // namespace cellwrite_detail

// Writes an already formatted text through the writer that the width, the conditions and the
// bold flag choose. 0.
template <class Conditions>
int write_format_data(INPUT* pinput, std::FILE* stream, int column, std::string_view text, int data_kind, int bold,
                      const Conditions& conditions, std::string_view prefix, std::string_view suffix, int align,
                      int cell_width) {
    std::string_view value;
    const bool coloured = cellwrite_detail::condition_colours(pinput, text, data_kind, conditions, column, value);
    value = cellwrite_detail::page_text(value);
    const CellTexts& t = cell_texts();
    cellwrite_detail::write_cell(pinput, stream, column, value, coloured, t.bg, t.font, bold, prefix, suffix, align,
                                 cell_width);
    return 0;
}

// Writes one data cell of column (0-based) for a fetched value. 0.
template <class Conditions>
int html_format_col(INPUT* pinput, std::FILE* stream, int column, std::string_view value, int data_kind, int bold,
                    std::span<const ColumnFormat> formats, const Conditions& conditions, std::string_view prefix,
                    std::string_view suffix, int print_width, int decimals, int align, int cell_width,
                    int date_switch) {
    if (value.empty()) {
        write_html_empty_col(stream, pinput, column);
        return 0;
    }
    int index = 0;
    const int kind = format_exist(column, formats, index);
    if (kind == FORMAT_NUMBER) {
        // A number format goes straight to the cell writers, without a pixel width.
        CellTexts& t = cell_texts();
        const bool coloured = cellwrite_detail::number_text(pinput, value, formats[index], conditions, data_kind,
                                                            column, t.text, t.bg, t.font);
        cellwrite_detail::write_cell(pinput, stream, column, t.text, coloured, t.bg, t.font, bold, prefix, suffix,
                                     align, 0);
        return 0;
    }
    const std::string& text =
        cellwrite_detail::value_text(pinput, value, kind, kind ? &formats[index] : nullptr, data_kind, print_width,
                                     decimals, date_switch, true, cell_texts().text);
    return write_format_data(pinput, stream, column, text, data_kind, bold, conditions, prefix, suffix, align,
                             cell_width);
}

// A column whose data cells html_format_col writes plainly (no number or date format, no
// condition, no extended format, not bold), put together into a row's line instead: the
// same bytes, with the cell's fixed parts built once for the run.
class PlainColumn {
public:
    // False when html_format_col must write the column's cells.
    template <class Conditions>
    bool set(INPUT* pinput, int column, int data_kind, std::span<const ColumnFormat> formats,
             const Conditions& conditions, std::string_view prefix, std::string_view suffix, int print_width,
             int decimals, int align, int cell_width) {
        int index = 0;
        on_ = conditions.count == 0 && format_exist(column, formats, index) == 0 &&
              cell_.set(pinput, column, align, cell_width, prefix, suffix);
        number_ = data_kind == DATA_KIND_NUMBER;
        print_width_ = print_width;
        decimals_ = decimals;
        return on_;
    }
    bool on() const { return on_; }
    // Appends the cell of a fetched value.
    void append(TextRoom& line, std::string_view value) const {
        if (value.empty()) {
            line.append(HTML_EMPTY_CELL);
        } else if (!number_) {
            cell_.append(line, value);
        } else if (plain_decimal(value)) {
            const DecimalPadding pad = decimal_padding(value, decimals_);
            line.append(cell_.open()).append(value);
            if (pad.dot) line.append(1, '.');
            line.append(pad.zeros, '0').append(cell_.close());
        } else {
            std::string& text = cell_texts().text;
            floatConvertCharToChar(value, text, print_width_, decimals_);
            cell_.append(line, remove_white(text));
        }
    }

private:
    DataCell cell_;
    bool on_ = false;
    bool number_ = false;
    int print_width_ = 0;
    int decimals_ = 0;
};

// The buffer form of write_format_data: builds the cell into out. 0.
template <class Conditions>
int get_format_data(INPUT* pinput, std::string& out, int column, std::string_view text, int data_kind, int bold,
                    const Conditions& conditions, std::string_view prefix, std::string_view suffix, int align,
                    int cell_width) {
    std::string_view value;
    const bool has_conditions =
        cellwrite_detail::condition_colours(pinput, text, data_kind, conditions, column, value);
    value = cellwrite_detail::page_text(value);
    const std::string& bg = cell_texts().bg;
    const std::string& font = cell_texts().font;
    if (cell_width != 0 && pinput->widthadjust != 0) {
        if (has_conditions)
            get_html_condition_col_width(value, out, prefix, suffix, bg, font, align, pinput, column, bold,
                                         cell_width);
        else
            get_html_col_width(value, out, prefix, suffix, align, pinput, column, bold, cell_width);
    } else if (has_conditions) {
        get_html_condition_col(value, out, prefix, suffix, bg, font, align, pinput, column, bold);
    } else {
        get_html_col_width(value, out, prefix, suffix, align, pinput, column, bold, cell_width);
    }
    return 0;
}

// The buffer form of html_format_col. 0.
template <class Conditions>
int get_html_format_col(INPUT* pinput, std::string& out, int column, std::string_view value, int data_kind,
                        int bold, std::span<const ColumnFormat> formats, const Conditions& conditions,
                        std::string_view prefix, std::string_view suffix, int print_width, int decimals,
                        int align, int cell_width, int date_switch) {
    out.clear();
    if (value.empty()) {
        out = get_html_empty_col(pinput, column);
        return 0;
    }
    int index = 0;
    const int kind = format_exist(column, formats, index);
    if (kind == FORMAT_NUMBER) {
        CellTexts& t = cell_texts();
        if (cellwrite_detail::number_text(pinput, value, formats[index], conditions, data_kind, column, t.text, t.bg,
                                          t.font)) {
            get_html_condition_col_width(t.text, out, prefix, suffix, t.bg, t.font, align, pinput, column, bold,
                                         cell_width);
        } else {
            get_html_col_width(t.text, out, prefix, suffix, align, pinput, column, bold, cell_width);
        }
        return 0;
    }
    const std::string& text =
        cellwrite_detail::value_text(pinput, value, kind, kind ? &formats[index] : nullptr, data_kind, print_width,
                                     decimals, date_switch, false, cell_texts().text);
    return get_format_data(pinput, out, column, text, data_kind, bold, conditions, prefix, suffix, align,
                           cell_width);
}

// Chooses the link writer for an already formatted text; new_window 1 opens the link in a new
// window. The bold flag and the width are not read. 0.
template <class Conditions>
int write_format_href_data(INPUT* pinput, std::FILE* stream, int column, std::string_view text, int data_kind,
                           int bold, const Conditions& conditions, std::string_view prefix,
                           std::string_view suffix, int align, int cell_width, std::string_view link,
                           int new_window) {
    std::string_view value;
    const bool coloured = cellwrite_detail::condition_colours(pinput, text, data_kind, conditions, column, value);
    value = cellwrite_detail::page_text(value);
    const CellTexts& t = cell_texts();
    cellwrite_detail::write_href_cell(pinput, stream, column, value, link, coloured, t.bg, t.font, prefix, suffix,
                                      align, new_window);
    return 0;
}

namespace cellwrite_detail {

// The link cell of html_format_href_col and drilldown_format_href_col.
template <class Conditions>
int href_col(INPUT* pinput, std::FILE* stream, int column, std::string_view value, int data_kind,
             std::span<const ColumnFormat> formats, const Conditions& conditions, std::string_view prefix,
             std::string_view suffix, int print_width, int decimals, int align, int cell_width,
             std::string_view link, int date_switch, int new_window) {
    if (value.empty()) {
        write_href_cell(pinput, stream, column, NULL_LINK_TEXT, link, false, "", "", prefix, suffix, align, new_window);
        return 0;
    }
    int index = 0;
    const int kind = format_exist(column, formats, index);
    if (kind == FORMAT_NUMBER) {
        CellTexts& t = cell_texts();
        const bool coloured =
            number_text(pinput, value, formats[index], conditions, data_kind, column, t.text, t.bg, t.font);
        write_href_cell(pinput, stream, column, t.text, link, coloured, t.bg, t.font, prefix, suffix, align,
                        new_window);
        return 0;
    }
    const std::string& text = value_text(pinput, value, kind, kind ? &formats[index] : nullptr, data_kind,
                                         print_width, decimals, date_switch, false, cell_texts().text);
    return write_format_href_data(pinput, stream, column, text, data_kind, 1, conditions, prefix, suffix, align,
                                  cell_width, link, new_window);
}

}  // namespace cellwrite_detail

// Writes a drill link cell to the page named by link, always in the header-style link form;
// a NULL shows "NULL VALUE". The bold flag is not read. 0.
template <class Conditions>
int html_format_href_col(INPUT* pinput, std::FILE* stream, int column, std::string_view value, int data_kind,
                         int bold, std::span<const ColumnFormat> formats, const Conditions& conditions,
                         std::string_view prefix, std::string_view suffix, int print_width, int decimals, int align,
                         int cell_width, std::string_view link, int date_switch) {
    return cellwrite_detail::href_col(pinput, stream, column, value, data_kind, formats, conditions, prefix, suffix,
                                      print_width, decimals, align, cell_width, link, date_switch, 0);
}

// The link cell of a drill-to-style page: new-window links on the n-tier pages of a
// drill-to-style report. level and deepest_level are not read. 0.
template <class Conditions>
int drilldown_format_href_col(INPUT* pinput, std::FILE* stream, int column, std::string_view value, int data_kind,
                              int bold, std::span<const ColumnFormat> formats, const Conditions& conditions,
                              std::string_view prefix, std::string_view suffix, int print_width, int decimals,
                              int align, int cell_width, std::string_view link, int level, int deepest_level,
                              int date_switch) {
    const int new_window = (pinput->ntiers == 1 && pinput->repstyle == STYLE_SUBSTYLE_DRILL) ? 1 : 0;
    return cellwrite_detail::href_col(pinput, stream, column, value, data_kind, formats, conditions, prefix, suffix,
                                      print_width, decimals, align, cell_width, link, date_switch, new_window);
}

// Writes one label/value pair of a master block; open is kept by the caller between pairs.
// Style 4 puts each pair on its own row, other styles all pairs of a record on one row. 0.
template <class Conditions>
int write_master_data(INPUT* pinput, std::FILE* stream, const Conditions& conditions, std::string_view label,
                      std::string_view value, std::string_view prefix, std::string_view suffix,
                      const void* unused, int data_kind, int column, int end_column, int start_column,
                      ReportStyle master_style, int& open, std::span<const ColumnFormat> formats, int print_width,
                      int decimals) {
    if (column == start_column || open == 0) {
        html_table(stream, 0);
        write_html_nl(stream, pinput->mcolor);
        open = 1;
    } else if (master_style == STYLE_MASTER_PAIRS) {
        write_html_nl(stream, pinput->mcolor);
    }
    html_bold_col(stream, label, "", "", ALIGN_LEFT, pinput, -1);
    html_format_col(pinput, stream, column, value, data_kind, 0, formats, conditions, prefix, suffix, print_width,
                    decimals, ALIGN_LEFT, 0, 1);
    if (column == end_column - 1) {
        std::fputs("</TR>\n</TABLE><BR>\n", stream);
        open = 0;
    } else if (master_style == STYLE_MASTER_PAIRS) {
        std::fputs("</TR>\n", stream);
    }
    return 0;
}
