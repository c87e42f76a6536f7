// HTML cell and table writers: the one place where table, row and cell markup is decided.
//
// Markup: upper-case tags and attribute names, unquoted attribute values (except link targets
// and the ALIGN values html_col_width adds to an extended data cell). Alignment codes: 1
// CENTER, 2 LEFT, 3 RIGHT, any other value no ALIGN. A cell writes prefix, value, suffix; a
// condition cell writes the condition's font text, one blank, then prefix, value, suffix.
//
// When the column (0-based; negative: none) has an extended format part switched on and
// `usefmt` is on, that format replaces the writer's own template.
//
// Results: stream writers return 0 when written. On a failed write html_write_str,
// html_title and the empty-cell writers return 1, the table and value-cell writers a
// negative value. The get_ writers build the same text into out (replacing its content) and
// return it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/textroom.h"

struct INPUT;

// Alignment codes of a cell.
inline constexpr int ALIGN_CENTER = 1;
inline constexpr int ALIGN_LEFT = 2;
inline constexpr int ALIGN_RIGHT = 3;

inline constexpr const char* HTML_EMPTY_CELL = "<TD><BR></TD>";
inline constexpr const char* HTML_EMPTY_BREAK_CELL = "<TD></TD>";

// Cross-tab header cell kinds.
inline constexpr int XTAB_ROWFIELD = 1;
inline constexpr int XTAB_COLFIELD = 2;
inline constexpr int XTAB_DATAFIELD = 3;
inline constexpr int XTAB_PAGEFIELD = 4;

// Writes text unchanged; 0, or -1 on a failed write. The common primitive of the writers.
int put_text(std::FILE* stream, std::string_view text);

// Rows, empty cells and simple tags.
int html_write_str(std::FILE* stream, std::string_view text);
int html_title(std::FILE* stream, std::string_view text);
int write_html_nl(std::FILE* stream, std::string_view bgcolor);
std::string& get_html_nl(std::string& out, std::string_view bgcolor);
int write_html_empty_col(std::FILE* stream, INPUT* pinput, int column);
int write_html_empty_col_width(std::FILE* stream, INPUT* pinput, int width, int column);
// The column's extended empty cell, else "<TD><BR></TD>".
std::string get_html_empty_col(INPUT* pinput, int column);
int write_html_empty_col_color(std::string_view bgcolor, std::FILE* stream);
int write_html_brk_empty_col(std::FILE* stream);
const char* get_html_brk_empty_col();
int write_html_brk_empty_col_color(std::FILE* stream, std::string_view bgcolor);
int html_table(std::FILE* stream, int border);
int html_crosstab_table(std::FILE* stream, int border);
int html_table_width(INPUT* pinput, std::FILE* stream, int border, int column);
// Returns the number of characters written (negative on a failed write).
int html_crosstab_col(INPUT* pinput, std::FILE* stream, std::string_view value, int align, int kind);

// The structure between the cells. Each writes its tags unchanged: 0, or -1 on a failed write.
int html_center(std::FILE* stream);                // "<CENTER>\n"
int html_left(std::FILE* stream);                  // "<LEFT>\n"
int html_left_end(std::FILE* stream);              // "</LEFT>\n"
int html_row_open(std::FILE* stream);              // "<TR>", no line end (a record's label/value row)
int html_row_end(std::FILE* stream);               // "</TR>\n"
int html_table_end(std::FILE* stream);             // "</TABLE><BR>\n"
int html_centered_table_end(std::FILE* stream);    // "</TABLE></CENTER>\n"
// "<TR BGCOLOR=bgcolor>" + cells + "</TR>\n": a header row of finished cells.
int html_header_row(std::FILE* stream, std::string_view bgcolor, std::string_view cells);
// A record's row without a value: the label as a header cell, then an empty cell.
int html_empty_record_row(std::FILE* stream, std::string_view label, std::string_view bgcolor);

// The label grid: records side by side in cells of one table, a row of them at a time.
int html_grid_next_row(std::FILE* stream);         // "</TR>\n<TR>"
int html_grid_cell(std::FILE* stream);             // "<TD valign=TOP>\n", the record's table follows
int html_grid_record_table(std::FILE* stream);     // "<TABLE WIDTH=100%>\n"
int html_grid_cell_end(std::FILE* stream);         // "</TABLE></TD>\n"

// The summary line of a group that ended: a row of its label, then a label and a value cell
// per summary. start_summary_line and add_summary_line build it into out; write_summary_line
// ends the row ("</TR>\n") or, for a line without summaries, writes a line end alone.
std::string& start_summary_line(std::string& out, std::string_view bgcolor, std::string_view group);
std::string& add_summary_line(std::string& out, std::string_view label, std::string_view prefix,
                              std::string_view value, std::string_view suffix);
int write_summary_line(std::FILE* stream, std::string_view line);

// Value cells written to the stream.
int html_col(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix, int align,
             INPUT* pinput, int column);
int html_bold_col(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                  int align, INPUT* pinput, int column);
int html_col_color(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                   std::string_view bgcolor, int align, INPUT* pinput, int column);
int html_bold_col_color(std::FILE* stream, std::string_view value, std::string_view prefix,
                        std::string_view suffix, std::string_view bgcolor, int align, INPUT* pinput, int column);
int html_bold_col_span(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                       int colspan, int align, INPUT* pinput, int column);
int html_bold_col_span_filter(std::FILE* stream, std::string_view value, std::string_view prefix,
                              std::string_view suffix, int colspan, int align, INPUT* pinput, int column);
int html_bold_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                        std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_col_width_filter(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                               std::string_view prefix, std::string_view suffix, int align, int column);
int html_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value, std::string_view prefix,
                   std::string_view suffix, int align, int column);
int html_bold_col_color_width(std::FILE* stream, std::string_view value, std::string_view prefix,
                              std::string_view suffix, std::string_view bgcolor, int align, int width,
                              INPUT* pinput, int column);
int html_condition_col(std::FILE* stream, std::string_view value, std::string_view prefix,
                       std::string_view suffix, std::string_view attrs, std::string_view font, int align,
                       INPUT* pinput, int column);
int html_bold_condition_col(std::FILE* stream, std::string_view value, std::string_view prefix,
                            std::string_view suffix, std::string_view attrs, std::string_view font, int align,
                            INPUT* pinput, int column);
int html_condition_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                             std::string_view prefix, std::string_view suffix, std::string_view attrs,
                             std::string_view font, int align, int column);

// The plain data cell of one column, for a writer that puts a row's cells together in one
// line: its fixed parts are built once, then each value costs an escape check and three copies.
// The cell is html_col_width's for a width that is not 0 (protected semicolons shown as ";"),
// else html_col's; either with the value escaped as page text.
class DataCell {
public:
    // False (and nothing set) when the column's extended format writes its data cells instead.
    bool set(INPUT* pinput, int column, int align, int width, std::string_view prefix, std::string_view suffix);
    // Appends the cell of a value that is already cut and formatted.
    void append(TextRoom& line, std::string_view value) const;
    // Appends the cell of a value known to need no escape (no markup character, no protected
    // semicolon).
    void append_plain(TextRoom& line, std::string_view value) const {
        line.append(open_).append(value).append(close_);
    }
    const std::string& open() const { return open_; }
    const std::string& close() const { return close_; }

private:
    std::string open_;   // the opening tag and the prefix
    std::string close_;  // the suffix and the closing tag
    bool shows_semicolons_ = false;
};
// Whether the value needs nothing of DataCell::append's escape: no markup character and no
// protected semicolon.
bool plain_page_text(std::string_view value);

// Link cells: a TH cell holding an anchor when link is not empty, else a plain TD cell.
int html_bold_href_col(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                       std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_href_col_target(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                              std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_href_color(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                         std::string_view bgcolor, std::string_view prefix, std::string_view suffix, int align,
                         int column);
int html_bold_href_color_target(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                                std::string_view bgcolor, std::string_view prefix, std::string_view suffix,
                                int align, int column);
int html_bold_cond_href_col(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                            std::string_view prefix, std::string_view suffix, std::string_view attrs,
                            std::string_view font, int align, int column);
int html_bold_cond_href_col_target(INPUT* pinput, std::FILE* stream, std::string_view value,
                                   std::string_view link, std::string_view prefix, std::string_view suffix,
                                   std::string_view attrs, std::string_view font, int align);

// Value cells built into a buffer.
std::string& get_html_col(std::string_view value, std::string& out, std::string_view prefix,
                          std::string_view suffix, int align, INPUT* pinput, int column);
std::string& get_html_bold_col(std::string_view value, std::string& out, std::string_view prefix,
                               std::string_view suffix, int align, INPUT* pinput, int column);
std::string& get_html_col_width(std::string_view value, std::string& out, std::string_view prefix,
                                std::string_view suffix, int align, INPUT* pinput, int column, int is_header,
                                int width);
std::string& get_html_condition_col(std::string_view value, std::string& out, std::string_view prefix,
                                    std::string_view suffix, std::string_view attrs, std::string_view font,
                                    int align, INPUT* pinput, int column, int is_header);
std::string& get_html_condition_col_width(std::string_view value, std::string& out, std::string_view prefix,
                                          std::string_view suffix, std::string_view attrs, std::string_view font,
                                          int align, INPUT* pinput, int column, int is_header, int width);
