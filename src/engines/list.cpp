// The list engine: a definition's rows without breaks or summaries, as a CSV file (style 1),
// a form of one small table per record (2), labels in a grid (8), a list whose break columns
// head each record (11), or a plain table (any other style, and the bare SELECT run mode).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/codes.h"
#include "core/files.h"
#include "engines/engines.h"
#include "engines/skeleton.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/sendfile.h"

namespace {


// Writes one fetched row at a time in the layout chosen by the style. run() hands prepare(),
// rows() and end() to the frame; prepare() loads the labels, widths, formats and conditions that
// the row code indexes by column. A row that fills a page only sets full_ and page_; the page
// change happens when another row arrives, and end() takes back a mark that no row followed. The
// string members are buffers reused from cell to cell, so a reference into one lasts only until
// its next use.
class QueryList {
public:
    // The style is copied here, so a later change of repstyle in the context does not switch the
    // layout halfway through a run.
    QueryList(INPUT* pinput, int member) : f_(pinput, member, true), p_(pinput), style_(pinput->repstyle) {}
    int run();

private:
    StepExit prepare();
    int header();
    StepExit rows();
    int end();
    void record_widths();
    std::string_view record_color(int n) const;
    void form_rows(std::FILE* s, int n);
    void csv_row(std::FILE* s);
    const std::string& formatted(int i);
    int next_page();

    EngineFrame f_;
    INPUT* p_;
    ReportStyle style_;
    // Both widths are in pixels, set by record_widths() at the first record and kept for the rest
    // of the run.
    int label_width_ = 0;
    int value_width_ = 0;
    int break_count_ = 0;  // style 11: columns of all break levels
    // Full pages counted at the last page mark, not the page being written.
    int page_ = 0;
    bool full_ = false;
    std::string delimiter_;
    std::string text_;
    CsvLine line_;  // a CSV line, written in one call
    // Working copy of a value for the condition test; the cell text is then taken from this copy,
    // not from the fetched value.
    std::string tested_;
    std::string escaped_;  // a value as page text
    std::string bg_;
    std::string font_;
};

int QueryList::run() {
    if (f_.begin() != 0) return -1;
    return f_.run({[this] { return prepare(); }, [this] { return rows(); }, [this] { return end(); }});
}

// Steps before the first row.
StepExit QueryList::prepare() {
    // A failing parse or execute leaves through the database exit, the other failing steps through
    // the general one.
    if (f_.parse() != 0) return StepExit::database;
    if (f_.describe_define() != 0) return StepExit::general;
    if (f_.execute() != 0) return StepExit::database;
    if (f_.read_labels(true) != 0) return StepExit::general;
    f_.column_layout();
    if (f_.read_conditions(true) != 0) return StepExit::general;
    if (f_.read_formats() != 0) return StepExit::general;
    // Form and label layouts need startcol; without it the run ends here, before header() writes
    // anything.
    if ((style_ == STYLE_FORM || style_ == STYLE_LABEL) && p_->startcol.empty()) return step_exit(engine_error(p_, "SQ0318"));
    // "tab" names the tab character; the CSV twin reads the same setting.
    if (p_->csvdelimiter == "tab") p_->csvdelimiter = "\t";
    // Copied after the replacement above, so header and rows of style 1 separate with a real tab
    // character instead of the word.
    delimiter_ = p_->csvdelimiter;
    text_.reserve(ENGINE_LINE_MAX);
    return step_exit(header());
}

// Only the default layout opens its table here, and end() closes it. Form, label and break lists
// get just the page header, because rows() opens their tables when records arrive.
int QueryList::header() {
    std::FILE* s = f_.pages->stream();
    const int n = f_.ncols;
    const auto labels = std::span<const std::string>(f_.labels.data(), static_cast<std::size_t>(n));
    switch (style_) {
        case STYLE_CSV:
            // The first label gets an empty separator and the others the delimiter, so a line has
            // one delimiter fewer than it has columns.
            for (int i = 0; i < n; ++i)
                csv_Delimiter_Out_File(s, i == 0 ? std::string_view() : std::string_view(delimiter_), delimiter_,
                                       labels[static_cast<std::size_t>(i)], p_->double_quote_csv);
            put_text(s, "\n");
            break;
        case STYLE_FORM:
        case STYLE_LABEL: write_page_header_info(p_, s, 0, 0, 0, ""); break;
        case STYLE_BREAK_LIST:
            if (f_.read_breaks() != 0) return -1;
            // Capped so that at least one column stays outside the breaks: with 3 columns, all of
            // them break columns, the count is 2 and rows() can still use column 2 as its value
            // column.
            break_count_ = std::min(f_.break_columns, n - 1);
            write_page_header_info(p_, s, 0, 0, 0, "");
            break;
        default:
            write_page_header_info(p_, s, 0, 0, 0, "");
            html_center(s);
            html_table_width(p_, s, p_->taborder, 0);
            html_report_title_20(p_, s, n, p_->reptitle);
            detail_header(p_, s, labels, f_.alignments, f_.widths, 0, n);
            html_row_end(s);
            break;
    }
    // Every list header is left-aligned.
    if (style_ == STYLE_BREAK_LIST) std::fill(f_.alignments.begin(), f_.alignments.end(), ALIGN_LEFT);
    csv_header(p_, labels);
    return 0;
}

// A value as the CSV, form and label layouts show it: by the column's format.
const std::string& QueryList::formatted(int i) {
    // The result refers to text_ and is overwritten by the next call. An empty value clears the
    // buffer, otherwise the previous cell's text would show again.
    const char* v = f_.value(i);
    if (v[0] == '\0') text_.clear();
    else csv_format(p_, i, v, f_.formats, text_);
    return text_;
}

void QueryList::csv_row(std::FILE* s) {
    // The twin has put this row's line together already, with the same delimiter and quoting:
    // the list file takes the same bytes.
    const std::string_view done = f_.csv_line();
    if (!done.empty()) {
        put_text(s, done);
        return;
    }
    // Reached only when the frame has no line for this row. The member still holds the previous
    // line, so it is emptied first.
    line_.clear();
    for (int i = 0; i < f_.ncols; ++i)
        line_.add(i == 0 ? std::string_view() : std::string_view(delimiter_), delimiter_, formatted(i),
                  p_->double_quote_csv);
    line_.end();
    put_text(s, line_.text());
}

void QueryList::record_widths() {
    // The longest label sets the label width: labels of 4, 9 and 6 characters give 9 *
    // PIXELS_PER_CHAR. The value width is the largest column width, so the tables of all records
    // line up.
    std::size_t longest = 0;
    for (int i = 0; i < f_.ncols; ++i) longest = std::max(longest, f_.labels[static_cast<std::size_t>(i)].size());
    label_width_ = PIXELS_PER_CHAR * static_cast<int>(longest);
    value_width_ = 0;
    for (int i = 0; i < f_.ncols; ++i) {
        const int w = f_.widths[static_cast<std::size_t>(i)];
        if (w > value_width_ || value_width_ == 0) value_width_ = w;
    }
}

std::string_view QueryList::record_color(int n) const {
    // Records count from 1, so records 2, 4 and 6 take altcolor and the odd ones allcolor. Without
    // an altcolor all records take allcolor.
    if (!p_->altcolor.empty() && n % 2 == 0) return p_->altcolor;
    return p_->allcolor;
}

// The label/value rows of one record (form and label layouts).
void QueryList::form_rows(std::FILE* s, int n) {
    const std::string_view color = record_color(n);
    std::string attrs;
    if (!color.empty()) attrs = "BGCOLOR=" + std::string(color);
    for (int i = 0; i < f_.ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        html_row_open(s);
        // The label cell is written only when headers are wanted; otherwise each row holds just
        // the value.
        if (p_->needheader == 1)
            html_bold_col_color_width(s, f_.labels[k], "", "", p_->hcolor, ALIGN_LEFT, label_width_, p_, i);
        const std::string& v = formatted(i);
        // For an empty value the record colour takes precedence over the width: a coloured record
        // gets a coloured cell, and only an uncoloured one with headers gets value_width_.
        if (v.empty()) {
            if (!color.empty()) write_html_empty_col_color(color, s);
            else if (p_->needheader == 1) write_html_empty_col_width(s, p_, value_width_, i);
            else write_html_empty_col(s, p_, i);
        } else if (f_.conditions[k].count > 0) {
            tested_.assign(v);
            // A background found by the conditions replaces the record's colour for this cell;
            // when bg_ comes back empty, the record colour in attrs stays.
            get_bg_font(f_.conditions[k], f_.data_kinds[k], tested_, bg_, font_, p_, i);
            html_condition_col_width(p_, s, value_width_, html_text(tested_, escaped_), f_.prefixes[k], f_.suffixes[k],
                                     bg_.empty() ? std::string_view(attrs) : std::string_view(bg_), font_,
                                     f_.alignments[k], i);
        } else {
            html_condition_col_width(p_, s, value_width_, html_text(v, escaped_), f_.prefixes[k], f_.suffixes[k],
                                     attrs, "", f_.alignments[k], i);
        }
        html_row_end(s);
    }
}

int QueryList::next_page() {
    // Waiting for the next row keeps a result that ends exactly on a page boundary from opening an
    // empty page.
    if (!full_) return 0;
    full_ = false;
    return f_.pages->write_table_header(f_.header(), page_);
}

// The fetch loop.
StepExit QueryList::rows() {
    // For labels rowpages counts grid rows, not records: 10 rows of 3 labels make a page of 30
    // records.
    const int per_page = style_ == STYLE_LABEL ? p_->rowpages * p_->labelsize : p_->rowpages;
    while (f_.next_row()) {
        const int n = f_.rows;
        // Must come before csv_row(), which reuses the line put together for this row.
        f_.write_csv();
        if (style_ == STYLE_CSV) {
            csv_row(f_.pages->stream());
            // Checked after each row so that a failed write stops the fetch; the CSV style then
            // skips all paging.
            if (f_.check_writes() != 0) return StepExit::general;
            continue;
        }
        // Saved before next_page() resets full_; the titles below depend on it.
        const bool new_page = full_;
        if (next_page() != 0) return StepExit::general;
        // Fetched after the possible page change, so the row goes to the stream then in use.
        std::FILE* s = f_.pages->stream();
        switch (style_) {
            case STYLE_FORM:
                if (n == 1) record_widths();
                html_table_width(p_, s, p_->taborder, 0);
                // Each record has its own table, but the title stands only over the first one of a
                // page.
                if (new_page || n == 1) html_report_title_20(p_, s, 2, p_->reptitle);
                form_rows(s, n);
                html_table_end(s);
                break;
            case STYLE_LABEL:
                // The grid is one table, opened at the first record and closed in end().
                if (n == 1) {
                    record_widths();
                    html_center(s);
                    html_table_width(p_, s, p_->taborder, 0);
                    html_report_title_20(p_, s, p_->labelsize, p_->reptitle);
                    write_html_nl(s, "");
                } else if ((n - 1) % p_->labelsize == 0) {
                    // With labelsize 3, records 4, 7 and 10 start a new grid row. A page holds a
                    // multiple of labelsize records, so a page change falls on such a start too.
                    html_grid_next_row(s);
                }
                html_grid_cell(s);
                html_grid_record_table(s);
                form_rows(s, n);
                html_grid_cell_end(s);
                break;
            case STYLE_BREAK_LIST: {
                // The record's first row holds the break columns and column k; each later column
                // gets a row of its own. With 5 columns and k = 2, columns 0 to 2 share the first
                // row, and columns 3 and 4 follow below.
                const int k = break_count_;
                html_left(s);
                html_table_width(p_, s, p_->taborder, 0);
                if (new_page || n == 1) html_report_title_20(p_, s, k + 1, p_->reptitle);
                if (n == 1) {
                    // Column k and all columns after it stand in the same table column, so its
                    // width is raised once to the widest of them and kept for later records.
                    int& w = f_.widths[static_cast<std::size_t>(k)];
                    for (int j = k + 1; j < f_.ncols; ++j) {
                        const int wj = f_.widths[static_cast<std::size_t>(j)];
                        if (wj > w || w == 0) w = wj;
                    }
                }
                html_row_color(p_, n, s);
                for (int i = 0; i <= k; ++i) {
                    const auto c = static_cast<std::size_t>(i);
                    if (f_.value(i)[0] == '\0')
                        write_html_empty_col_width(s, p_, f_.widths[c], i);
                    else
                        html_format_col(p_, s, i, f_.value(i), f_.data_kinds[c], 0,
                                        std::span<const ColumnFormat>(f_.formats), f_.conditions[c], f_.prefixes[c],
                                        f_.suffixes[c], f_.precisions[c], f_.scales[c], f_.alignments[c],
                                        f_.widths[c], 0);
                }
                html_row_end(s);
                for (int j = k + 1; j < f_.ncols; ++j) {
                    const auto c = static_cast<std::size_t>(j);
                    html_row_color(p_, n, s);
                    // One empty cell per break column moves the value under column k.
                    for (int e = 0; e < k; ++e) write_html_brk_empty_col(s);
                    html_format_col(p_, s, j, f_.value(j), f_.data_kinds[c], 0,
                                    std::span<const ColumnFormat>(f_.formats), f_.conditions[c], f_.prefixes[c],
                                    f_.suffixes[c], f_.precisions[c], f_.scales[c], f_.alignments[c], f_.widths[c],
                                    0);
                    html_row_end(s);
                }
                html_table_end(s);
                html_left_end(s);
                break;
            }
            default:
                html_row_color(p_, n, s);
                for (int i = 0; i < f_.ncols; ++i) {
                    const auto c = static_cast<std::size_t>(i);
                    const char* v = f_.value(i);
                    const int align = f_.desc[c].datatype == TYPE_NUMBER ? ALIGN_RIGHT : 0;
                    if (v[0] == '\0') {
                        write_html_empty_col(s, p_, i);
                    } else if (f_.conditions[c].count > 0) {
                        tested_.assign(v);
                        get_bg_font(f_.conditions[c], f_.data_kinds[c], tested_, bg_, font_, p_, i);
                        html_condition_col(s, html_text(tested_, escaped_), f_.prefixes[c], f_.suffixes[c], bg_,
                                           font_, align, p_, i);
                    } else {
                        html_col(s, html_text(v, escaped_), f_.prefixes[c], f_.suffixes[c], align, p_, i);
                    }
                }
                html_row_end(s);
                break;
        }
        // With 10 rows a page, row 20 sets page_ to 2. A rowpages of 0 turns paging off, and the
        // first test keeps it out of the modulo.
        if (per_page > 0 && n % per_page == 0) {
            full_ = true;
            page_ = n / per_page;
        }
        if (f_.check_writes() != 0) return StepExit::general;
    }
    // The loop ends the same way after the last row and after a failed fetch; this tells them
    // apart.
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int QueryList::end() {
    std::FILE* s = f_.pages->stream();
    const int n = f_.rows;
    if (style_ == STYLE_CSV) {
        put_text(s, "\n");
        // Flushed while the stream is still held, so that an error in buffered output shows up
        // before the file is sent.
        if (std::fflush(s) != 0 || std::ferror(s)) {
            if (check_error(p_) != 0) return -1;
        }
        // The pages are given up before sendfile() runs; nothing after this may use the stream.
        f_.pages.reset();
        sendfile(p_);
        return 0;
    }
    int per_page = p_->rowpages;
    // The page size must equal the one in rows(), or the correction of page_ below would judge the
    // wrong row as the end of a page.
    if (style_ == STYLE_FORM || style_ == STYLE_LABEL) {
        if (style_ == STYLE_LABEL) per_page = p_->rowpages * p_->labelsize;
        // Without records rows() has opened no table, so an empty form showing the labels is
        // written here.
        if (n == 0) {
            html_table_width(p_, s, p_->taborder, 0);
            html_report_title_20(p_, s, 2, p_->reptitle);
            for (int i = 0; i < f_.ncols; ++i)
                html_empty_record_row(s, f_.labels[static_cast<std::size_t>(i)], p_->hcolor);
            html_table_end(s);
        } else if (style_ == STYLE_LABEL) {
            // Form tables were closed record by record; only the label grid is still open.
            html_table_end(s);
        }
    } else {
        if (n == 0) {
            // An empty result still shows one row of empty cells, one for each column.
            write_html_nl(s, "");
            for (int i = 0; i < f_.ncols; ++i) write_html_empty_col(s, p_, i);
            html_row_end(s);
        }
        html_table_end(s);
    }
    // The last mark of a full page led to no new page.
    if (per_page > 0 && n % per_page == 0 && page_ > 0) --page_;
    // With 10 rows a page, 20 rows leave page_ at 1 after the correction, while 25 rows keep 2.
    // The alerts go along as a callback, so last_page() controls when they are sent.
    return f_.pages->last_page(page_, f_.ncols, [this] { f_.send_alerts(); });
}

}  // namespace

int process_query_list(INPUT* pinput, int member) {
    QueryList list(pinput, member);
    return list.run();
}
