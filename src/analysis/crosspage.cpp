// The cross-tab page writer: column-header rows, row-header cells, measure cells, row
// summaries, break and grand summary rows, paging, and the same grid as CSV text.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/cross.h"
#include "analysis/crosscond.h"
#include "analysis/crosssum.h"
#include "core/doctree.h"
#include "core/outstage.h"
#include "core/codes.h"
#include "core/creatdir.h"
#include "core/escape.h"
#include "core/files.h"
#include "core/file.h"
#include "core/sqmsg.h"
#include "engines/skeleton.h"
#include "core/strclean.h"
#include "output/csv.h"
#include "output/drill_label.h"
#include "output/format.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/pageset.h"
#include "output/sendfile.h"

namespace {

// Stands in when rowpages is zero or negative. The paging tests divide by rowpages, so run() has
// to put a positive value there before its row loop.
constexpr int DEFAULT_XTAB_ROWPAGES = 200;
// Column argument for the HTML cell helpers when a cell has no report column index to pass.
constexpr int NO_COLUMN = -1;

// The percent sign goes in as a char argument, so format must take a double and then a %c. With
// "%.2f%c", 12.5 gives "12.50%"; with "%9.2f%c" the number is padded to nine characters first.
// Even the largest double needs about 310 digits before the point, so 400 bytes hold it.
std::string percent_text(const char* format, double value) {
    char text[400];
    std::snprintf(text, sizeof text, format, value, '%');
    return text;
}

// Writes one report in a single pass over the sorted cells. For a grid row, run() fills dense_,
// adds it to the running sums, writes the header cells and then the values; when the following row
// starts a new group it writes the group's summaries. One set of methods serves CSV text, single
// tables, master-detail blocks and page trees: csv(), master() and drill_ choose the markup, and
// s() chooses the stream.
class XTabWriter {
public:
    // Keeps references to the page set, the model and its cells, so they must outlive the writer
    // and model.cells must not be null. run() sorts those cells in place.
    XTabWriter(INPUT* pinput, PageSet& pages, CrosstabModel& model)
        : p_(pinput), pages_(pages), mo_(model), st_(*model.cells) {}
    int run();
    int header(std::FILE* s, int level);

private:
    // The stream being written: a drill page while its cells are written, else the page set's.
    std::FILE* s() const { return out_ != nullptr ? out_ : pages_.stream(); }
    // Both styles share the field output; they differ in the delimiter and in how finish()
    // announces the result.
    bool csv() const { return style_ == STYLE_CSV || style_ == STYLE_GENERATOR; }
    void put(std::string_view text) { put_text(s(), text); }
    // CSV fields of the current line.
    void field(std::FILE* f, std::string_view value) {
        // The generator reads its cache with "," between fields.
        static const std::string comma = ",";
        const std::string& d = style_ == STYLE_GENERATOR ? comma : p_->csvdelimiter;
        // The delimiter goes in front of a value, and the first value of a line gets an empty one,
        // so lines neither start nor end with a delimiter.
        csv_Delimiter_Out_File(f, first_field_ ? "" : d, d, value, p_->double_quote_csv);
        first_field_ = false;
    }
    // Every CSV line has to end here: without the reset of first_field_ the next line would start
    // with a delimiter.
    void end_line(std::FILE* f) {
        put_text(f, csv() ? "\n" : "</TR>\n");
        first_field_ = true;
    }
    // Holds the place of a value that is not shown, so the later cells of the row stay under their
    // headings.
    void empty_cell() {
        if (csv()) field(s(), "");
        else write_html_empty_col(s(), p_, NO_COLUMN);
    }
    void percent_cell(double value, bool bold) {
        const std::string t = percent_text("%.2f%c", value);
        if (csv()) field(s(), t);
        else if (bold) html_bold_col(s(), t, "", "", ALIGN_RIGHT, p_, NO_COLUMN);
        else html_col(s(), t, "", "", ALIGN_RIGHT, p_, NO_COLUMN);
    }
    // A colour takes precedence over bold, and a coloured cell is bold as well; callers that want
    // plain bold pass an empty colour.
    void text_cell(std::string_view t, bool bold, std::string_view color) {
        if (csv()) field(s(), t);
        else if (!color.empty()) html_bold_col_color(s(), t, "", "", color, ALIGN_RIGHT, p_, NO_COLUMN);
        else if (bold) html_bold_col(s(), t, "", "", ALIGN_RIGHT, p_, NO_COLUMN);
        else html_col(s(), t, "", "", ALIGN_RIGHT, p_, NO_COLUMN);
    }
    // A measure value: plain cell, or bold in the summary colour for summaries.
    void value_cell(int measure, double value, bool summary) {
        if (csv()) {
            // text_ is a member so that its buffer is reused from cell to cell; its content lasts
            // until the next value.
            csv_num_format(p_, measure, value, formats_, text_);
            field(s(), text_);
        } else {
            // Conditions colour the data cells; summaries keep the summary colour.
            if (summary) format_measure_col(p_, s(), measure, value, formats_, nullptr, 1, 0, 1);
            else format_measure_col(p_, s(), measure, value, formats_, conditions_.of(measure), 0, 1, 0);
        }
    }
    // CSV has no spans, so the label is followed by an empty field for each further row dimension:
    // with three row dimensions, the label and two empty fields. span matters to HTML alone.
    void label_cell(const std::string& text, int span) {
        if (csv()) {
            field(s(), text);
            for (int i = 1; i < mo_.row_dims; ++i) field(s(), "");
        } else {
            html_bold_col_span(s(), text, "", "", span, ALIGN_LEFT, p_, NO_COLUMN);
        }
    }
    void open_summary_row() {
        if (!csv()) write_html_nl(s(), p_->scolor);
    }
    // A dimension value as the output shows it: a CSV field as it is, a page's text escaped.
    std::string dim_value(int d, int index) const {
        // Works on a copy because the replacement edits the string in place. index must be a real
        // position; printed_ holds -1 before the first row, so it may be passed here after a row's
        // headers have been written.
        std::string v = mo_.values[static_cast<std::size_t>(d)][static_cast<std::size_t>(index)];
        replacesemibyfix(v);
        return csv() ? v : html_text(v);
    }
    // Master-detail tables leave out the break dimensions, which stand in the block above, so with
    // three row dimensions and one break level the label spans two columns instead of three.
    int summary_span() const { return master() ? mo_.row_dims - info_.levels : mo_.row_dims; }
    // Depends on style_ and drill_, so the answer holds once run() has settled both. A page tree
    // takes precedence over the master layout.
    bool master() const { return !drill_ && (style_ == STYLE_MASTER_ROW || style_ == STYLE_MASTER_PAIRS); }

    void decode(std::uint64_t grid_row, std::vector<int>& out) const;
    void fill_row(std::size_t& cursor, std::uint64_t grid_row);
    void accumulate();
    void recompute_tuples(std::vector<double>& sums);
    void row_headers();
    void master_row_headers();
    void master_pair(int d);
    void master_xtab_label();
    void write_crosstab_row();
    void meas_row_summary();
    void crosstab_break_summary(int b);
    // Drill-down and n-tier page trees.
    int ntier_name(int level, std::string& out);
    int level_name(int level, std::string& out);
    int open_level(int level);
    int close_level(int level);
    int drill_row_headers(bool first_row);
    void summary_cells(const std::vector<double>& sums, const std::string& share_colour, bool share_of_positive);
    void percent_cells(const std::vector<double>& sums);
    void crosstab_drill_summary(int b);
    int drill_break(int b, bool more);
    void last_summary();
    int finish();

    INPUT* p_;
    PageSet& pages_;
    CrosstabModel& mo_;
    XTabStore& st_;
    // The style in effect. run() may lower the requested style to STYLE_BREAK and then stores the
    // result back in the input.
    ReportStyle style_ = STYLE_BREAK;
    // Measures per column tuple. Grid column g belongs to measure g % m_, a rule that the sum and
    // cell loops share.
    int m_ = 1;
    // Measure cells in one grid row: the length of dense_, colsum_ and each vector of brk_.
    std::uint64_t gc_ = 0;
    XTabSummaryInfo info_;
    // Entry 0 is the label of the grand total and entry L + 1 that of break level L; flags_ is
    // indexed the same way.
    std::vector<std::string> labels_;
    // A non-zero entry extends its label: the measure name for entry 0 in the header, the group's
    // value for a break level.
    std::vector<int> flags_;
    std::vector<ColumnFormat> formats_;
    MeasureConditionSet conditions_;
    // dense_ is the current row and colsum_ the running column totals, both with gc_ entries;
    // rowsum_ and grand_ have one per measure. rowsum_ is scratch: accumulate() fills it for a
    // row, and the summaries overwrite it with the totals of their own line.
    std::vector<double> dense_, colsum_, rowsum_, grand_;
    // brk_[L] holds the running column sums of the open group at break level L; the summary code
    // sets them back to zero once the group is written.
    std::vector<std::vector<double>> brk_;
    // Value positions per row dimension: of the row being written, of the last row whose headers
    // were written, and of the row to follow. Group changes are found by comparing with printed_.
    std::vector<int> cur_, printed_, next_;
    // Picks the row colour and also measures the length of a table in page trees and single-page
    // master output. Written break summaries restart it, unlike line_, which counts rows to the
    // end.
    int rowcounter_ = 0;
    long long line_ = 0;
    int page_ = 0;
    // A full page is noted here and ended by the headers of the next row, so a report whose last
    // row fills a page gets no empty page after it.
    bool page_pending_ = false;
    // True from the end of a group until the next row's headers; the master layout then knows that
    // a new block and header are coming anyway.
    bool summary_written_ = false;
    bool first_field_ = true;
    // Tells whether a table is already open when a new master block starts; ahead of the first
    // block there is none to close.
    bool any_block_ = false;
    std::string text_;
    // Drill-down and n-tier pages: [0] the top page, [1 .. levels] the open level pages.
    bool drill_ = false;
    // Pages are named from dimension values instead of level and page count. Implies drill_.
    bool ntier_ = false;
    std::string base_;    // page base path: folder and output name
    std::string folder_;  // the folder of the page files, with "/"
    std::FILE* out_ = nullptr;
    // Entry 0 is borrowed from the page set; the others belong to level_files_ and are null while
    // their level is closed.
    std::vector<std::FILE*> streams_;
    std::vector<File> level_files_;
    std::vector<int> seq_;         // page count of each level (part of drill page names)
    std::vector<int> level_rows_;  // rows written on each level's current page
    bool deep_pending_ = false;    // column headers due on the deepest page
    std::map<std::string, std::string> ntier_names_;  // value path -> page name
    std::map<std::string, std::string> ntier_owner_;  // page name -> value path
};

// Splits a row number into one position per row dimension, the last dimension varying fastest.
// With counts 2, 3 and 4, row 17 gives 17 % 4 = 1, then 4 % 3 = 1, then 1 % 2 = 1, and 1*12 + 1*4
// + 1 is 17 again. A dimension without values gives position 0 instead of a division by zero.
void XTabWriter::decode(std::uint64_t grid_row, std::vector<int>& out) const {
    out.assign(static_cast<std::size_t>(mo_.row_dims), 0);
    for (int d = mo_.row_dims - 1; d >= 0; --d) {
        const std::uint64_t n = static_cast<std::uint64_t>(mo_.count(d));
        out[static_cast<std::size_t>(d)] = n ? static_cast<int>(grid_row % n) : 0;
        grid_row = n ? grid_row / n : 0;
    }
}

// The cells of one grid row into dense_, from the sorted store (a repeated place keeps the
// last row's value).
void XTabWriter::fill_row(std::size_t& cursor, std::uint64_t grid_row) {
    // Places the store has no cell for must read as null, not as the values of the row before.
    std::fill(dense_.begin(), dense_.end(), XTAB_NULL);
    // cursor moves forward and is kept between calls, so rows have to be asked for in ascending
    // order and the store must be sorted.
    const std::uint64_t from = grid_row * gc_;
    while (cursor < st_.rows() && st_.base(cursor) < from) ++cursor;
    while (cursor < st_.rows() && st_.base(cursor) < from + gc_) {
        const std::uint64_t off = st_.base(cursor) - from;
        const double* v = st_.values(cursor);
        // A stored entry holds m_ values for neighbouring places. With six places per row and two
        // measures, row 3 starts at 18, so an entry at base 20 fills dense_[2] and dense_[3]. The
        // bound keeps an entry from writing beyond the row.
        for (int j = 0; j < m_ && off + static_cast<std::uint64_t>(j) < gc_; ++j) dense_[off + static_cast<std::size_t>(j)] = v[j];
        ++cursor;
    }
}

// A formula over totals is not the total of its results, so the formula measures of each tuple are
// worked out again from the summed plain ones. The loop condition leaves out an incomplete tuple
// at the end.
void XTabWriter::recompute_tuples(std::vector<double>& sums) {
    if (p_->formula_count <= 0) return;
    for (std::size_t t = 0; t + static_cast<std::size_t>(m_) <= sums.size(); t += static_cast<std::size_t>(m_))
        calc_xtab_formula(p_, mo_.plain, m_, &sums[t]);
}

// Column sums, row sums and break sums of the row in dense_.
void XTabWriter::accumulate() {
    // Row totals start afresh for each row, while the column and break sums run on.
    std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
    for (std::size_t g = 0; g < gc_; ++g) {
        const double v = dense_[g];
        // The null marker is itself a number and must not enter a sum. A row of nulls therefore
        // totals 0, not null, before formulas are applied.
        if (test_crosstab_null(v)) continue;
        colsum_[g] += v;
        rowsum_[g % static_cast<std::size_t>(m_)] += v;
        for (auto& b : brk_) b[g] += v;
    }
    // Has to follow the additions: the loop has also added up the formula measures, and those sums
    // are replaced here.
    recompute_tuples(colsum_);
    calc_xtab_formula(p_, mo_.plain, m_, rowsum_.data());
    for (auto& b : brk_) recompute_tuples(b);
}

// Opens the HTML table and leaves it open for the rows; whoever ends the table writes the closing
// tag. level matters in page trees, where it tells which level's page f is; other layouts pass 0.
int XTabWriter::header(std::FILE* f, int level) {
    const int nr = mo_.row_dims, nc = mo_.col_dims;
    first_field_ = true;
    if (!csv()) {
        if (style_ == STYLE_BREAK && !drill_) put_text(f, "<CENTER>\n");
        html_table_width(p_, f, p_->taborder, 0);
    }
    // How often the value list of the current header row repeats: the product of the counts of the
    // column dimensions above it.
    std::uint64_t reps = 1;
    for (int c = 0; c < nc; ++c) {
        const int d = nr + c;
        if (!csv()) write_html_nl(f, "");
        // A drill page shows one link column above the deepest level.
        int corner = nr;
        // The corner has to be as wide as the row-header cells below it, and master tables have no
        // cells for the break dimensions.
        if (master()) corner = nr - info_.levels;
        else if (drill_) corner = info_.levels <= level ? nr - info_.levels : 1;
        for (int i = 0; i < corner; ++i) {
            if (csv()) field(f, "");
            else write_html_brk_empty_col(f);
        }
        // A value covers the columns of all dimensions below it. With column counts 3 and 4 and
        // two measures, the first row has 3 cells of span 8 and the second repeats 4 values of
        // span 2 three times; both cover 24 columns.
        std::uint64_t span = static_cast<std::uint64_t>(m_);
        for (int e = c + 1; e < nc; ++e) span *= static_cast<std::uint64_t>(mo_.count(nr + e));
        for (std::uint64_t r = 0; r < reps; ++r) {
            for (int v = 0; v < mo_.count(d); ++v) {
                const std::string value = dim_value(d, v);
                if (csv()) {
                    // Without spans the value is repeated for each column it covers, so a CSV
                    // column can be read on its own.
                    for (std::uint64_t k = 0; k < span; ++k) field(f, value);
                } else if (!p_->hcolor.empty()) {
                    put_text(f, "<TH BGCOLOR=" + p_->hcolor + " COLSPAN=" + std::to_string(span) + ">" + value + "</TH>");
                } else {
                    put_text(f, "<TH COLSPAN=" + std::to_string(span) + ">" + value + "</TH>");
                }
            }
        }
        reps *= static_cast<std::uint64_t>(mo_.count(d));
        if (c == 0) {
            // The row-summary headings are written in the first header row and reach down over the
            // others: with two column dimensions and a label row, three rows. CSV has them on the
            // first line alone.
            const int rowspan = nc + (p_->needheader == 1 ? 1 : 0);
            for (int j = 0; j < m_; ++j) {
                // The same test skips the measure in the row and summary lines; all of them must
                // agree or the columns shift.
                if (info_.types[static_cast<std::size_t>(j)] == ROWSUM_NONE) continue;
                const std::string& measure = mo_.measure_labels[static_cast<std::size_t>(j)];
                const std::string text = flags_[0] == 0 ? labels_[0] : labels_[0] + " " + measure;
                if (csv()) field(f, text);
                else if (!p_->scolor.empty())
                    put_text(f, "<TH BGCOLOR=" + p_->scolor + " ROWSPAN=" + std::to_string(rowspan) +
                                    " ALIGN=RIGHT>" + text + "</TH>");
                else put_text(f, "<TH ROWSPAN=" + std::to_string(rowspan) + " ALIGN=RIGHT>" + text + "</TH>");
            }
        }
        end_line(f);
    }
    if (p_->needheader == 1) {
        if (!csv()) write_html_nl(f, p_->hcolor);
        // Break dimensions of a master table are labelled in its block, so the table's own labels
        // start after them.
        int from = master() ? info_.levels : 0;
        int to = nr;
        // A page above the deepest level lists the values of one dimension, the one whose index
        // equals the level, so it has a single label.
        if (drill_ && level < info_.levels) {
            from = level;
            to = level + 1;
        } else if (drill_) {
            from = info_.levels;
        }
        for (int d = from; d < to; ++d) {
            if (csv()) field(f, mo_.dim_labels[static_cast<std::size_t>(d)]);
            else html_bold_col(f, mo_.dim_labels[static_cast<std::size_t>(d)], "", "", ALIGN_CENTER, p_, NO_COLUMN);
        }
        // After the loop above, reps is the number of column tuples, and each tuple gets the full
        // set of measure labels.
        for (std::uint64_t t = 0; t < reps; ++t)
            for (int j = 0; j < m_; ++j) {
                if (csv()) field(f, mo_.measure_labels[static_cast<std::size_t>(j)]);
                else html_bold_col(f, mo_.measure_labels[static_cast<std::size_t>(j)], "", "", ALIGN_CENTER, p_, NO_COLUMN);
            }
        end_line(f);
    }
    return 0;
}

// Takes the value from cur_, which must already be decoded for the row about to be written.
void XTabWriter::master_pair(int d) {
    put("<TH ALIGN=LEFT>" + mo_.dim_labels[static_cast<std::size_t>(d)] + "</TH><TH ALIGN=LEFT>" +
        dim_value(d, cur_[static_cast<std::size_t>(d)]) + "</TH>");
}

// Repeats the block of the group in progress after a page break, so the rows that continue on the
// new page still show which group they belong to.
void XTabWriter::master_xtab_label() {
    put("</TABLE><BR>\n");
    put("<LEFT>\n");
    html_table(s(), 0);
    for (int d = 0; d < info_.levels; ++d) {
        // STYLE_MASTER_PAIRS puts each pair on a row of its own; the other master style starts one
        // row and lines the pairs up in it.
        if (d == 0 || style_ == STYLE_MASTER_PAIRS) write_html_nl(s(), p_->mcolor);
        master_pair(d);
    }
    put("</TABLE><BR>\n");
}

// Master-detail: the break dimensions become a block of label and value pairs above their
// group's table.
void XTabWriter::master_row_headers() {
    bool block = false;
    for (int k = 0; k < mo_.row_dims; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (k < info_.levels) {
            if (k == 0 && page_pending_) {
                page_pending_ = false;
                if (p_->onepage == 1) {
                    // When the last group has ended, the loop below starts a new block and header
                    // for this row; repeating the header here is for a group that goes on.
                    if (!summary_written_) {
                        put("</TABLE><BR>\n");
                        header(s(), 0);
                    }
                } else {
                    pages_.write_xtab_page_break(page_, nullptr);
                    if (!summary_written_) {
                        master_xtab_label();
                        header(s(), 0);
                    }
                }
            }
            // A new value of a break dimension starts the block or extends the one just started.
            // printed_ starts at -1, so the first row gets a block for sure.
            if (cur_[kk] != printed_[kk]) {
                if (block) {
                    master_pair(k);
                    if (style_ == STYLE_MASTER_PAIRS) write_html_nl(s(), p_->mcolor);
                } else {
                    if (any_block_) put("</TABLE><BR>\n");
                    put("<LEFT>\n");
                    html_table(s(), 0);
                    write_html_nl(s(), p_->mcolor);
                    // The outer dimensions up to k are listed too, although they may not have
                    // changed, because k's value alone does not identify the group.
                    for (int d = 0; d <= k; ++d) {
                        master_pair(d);
                        if (style_ == STYLE_MASTER_PAIRS) write_html_nl(s(), p_->mcolor);
                    }
                    block = true;
                    any_block_ = true;
                }
            }
        } else {
            if (k == info_.levels) {
                if (block) {
                    // The pairs have a table of their own, which must end before header() opens
                    // the one for the grid.
                    put("</TABLE><BR>\n");
                    header(s(), 0);
                }
                html_row_color(p_, rowcounter_, s());
            }
            put("<TH ALIGN=LEFT BGCOLOR=" + p_->hcolor + ">" + dim_value(k, cur_[kk]) + "</TH>");
        }
        // run() compares the next row with printed_ to find group ends, so it must be brought up
        // to date for each dimension.
        printed_[kk] = cur_[kk];
    }
    summary_written_ = false;
}

void XTabWriter::row_headers() {
    if (master()) {
        master_row_headers();
        return;
    }
    // Set once an outer break value has changed, so the inner ones are shown again even if equal:
    // going from (0, 1) to (1, 1) with two break levels prints both values.
    bool earlier = false;
    for (int k = 0; k < mo_.row_dims; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (csv()) {
            // CSV repeats the break values on each line, where a page leaves a repeated one blank.
            field(s(), dim_value(k, cur_[kk]));
        } else {
            if (k == 0) {
                if (page_pending_) {
                    page_pending_ = false;
                    // The page break hands the stream of the new page to the callback, which
                    // writes the column headers there ahead of this row.
                    pages_.write_xtab_page_break(page_, [this](std::FILE* f) { return header(f, 0); });
                }
                html_row_color(p_, rowcounter_, s());
            }
            if (k >= info_.levels || cur_[kk] != printed_[kk] || earlier) {
                put("<TH ALIGN=LEFT BGCOLOR=" + p_->hcolor + ">" + dim_value(k, cur_[kk]) + "</TH>");
                if (k < info_.levels) earlier = true;
            } else {
                write_html_brk_empty_col_color(s(), p_->hcolor);
            }
        }
        printed_[kk] = cur_[kk];
    }
}

// Writes one cell for each measure that has a row-summary heading, from the rowsum_ that
// accumulate() left for this row.
void XTabWriter::meas_row_summary() {
    for (int j = 0; j < m_; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const int type = info_.types[jj];
        if (type == ROWSUM_NONE) continue;
        if (type == ROWSUM_PERCENT) {
            // The cells of such a measure were written as shares of the row total, so the total
            // itself is the whole.
            text_cell("100%", true, p_->scolor);
        } else if (type == ROWSUM_SHARE_OF_GRAND) {
            // A grand total of 0 has no share to show.
            if (std::fabs(grand_[jj]) <= XTAB_ZERO) empty_cell();
            else text_cell(percent_text("%9.2f%c", rowsum_[jj] / grand_[jj] * 100), true, p_->scolor);
        } else if (test_crosstab_null(rowsum_[jj])) {
            empty_cell();
        } else {
            value_cell(j, rowsum_[jj], true);
        }
    }
}

void XTabWriter::write_crosstab_row() {
    // Either setting turns a null into a displayed 0.
    const bool zero = p_->nullzero == 1 || p_->set_null_zero == 1;
    for (std::size_t g = 0; g < gc_; ++g) {
        const int j = static_cast<int>(g % static_cast<std::size_t>(m_));
        double v = dense_[g];
        bool replaced = false;
        if (test_crosstab_null(v) && zero) {
            v = 0;
            dense_[g] = 0;
            replaced = true;
        }
        const int type = info_.types[static_cast<std::size_t>(j)];
        const double total = rowsum_[static_cast<std::size_t>(j)];
        // A share needs a row total above 0. A formula measure without a result stays empty even
        // when nulls are shown as 0, because its inputs gave no value. With a cell of 30 and a
        // total of 120, the branch below writes 25.00%.
        if ((type == ROWSUM_PERCENT && !(total > 0)) || test_crosstab_null(v) || (replaced && j >= mo_.plain)) {
            empty_cell();
        } else if (type == ROWSUM_PERCENT) {
            percent_cell(v * 100 / total, false);
        } else {
            value_cell(j, v, false);
        }
    }
    meas_row_summary();
    end_line(s());
}

// Writes the summaries of the groups that end when break dimension b changes. It has to run after
// the row's cells, which still need the row's own rowsum_, and before the next row's headers,
// since printed_ supplies the value of the ended group.
void XTabWriter::crosstab_break_summary(int b) {
    // Set before the early return because it marks the end of a group, even when no summary line
    // comes out.
    summary_written_ = true;
    if (!info_.any_vertical() || info_.levels == 0) return;
    const bool second = info_.any_kind(VSUM_SUM_AND_PERCENT);
    // Inner groups end first. With three levels and b = 1, level 2 is written and then level 1,
    // while the sums of level 0 keep running.
    for (int L = info_.levels - 1; L >= b; --L) {
        const auto ll = static_cast<std::size_t>(L);
        std::vector<double>& sums = brk_[ll];
        if (info_.break_entries[ll] == 0) continue;
        // With diszero at 0, a group whose sums are all zero gets no line.
        if (p_->diszero == 0 && check_all_zero_values(sums.data(), sums.size())) continue;
        std::string label = labels_[ll + 1];
        if (flags_[ll + 1] != 0) label += " " + dim_value(L, printed_[ll]);
        open_summary_row();
        label_cell(label, summary_span());
        // Rebuilds the row totals for the summary line from the group's column sums; formulas are
        // then applied to these totals, not added up.
        std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
        for (std::size_t g = 0; g < gc_; ++g)
            if (!test_crosstab_null(sums[g])) rowsum_[g % static_cast<std::size_t>(m_)] += sums[g];
        calc_xtab_formula(p_, mo_.plain, m_, rowsum_.data());
        summary_cells(sums, p_->hcolor, true);
        end_line(s());
        // The rows after a summary start again with the first row colour, and in single-page
        // master output the count towards the next table break starts again.
        rowcounter_ = 0;
        // A measure that shows both sum and share needs a second line. It reads the same sums and
        // rowsum_, so both are cleared after it.
        if (second) {
            open_summary_row();
            label_cell(label, summary_span());
            percent_cells(sums);
            end_line(s());
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
    }
}

// The grand total lines, built from colsum_ like a break summary from its group's sums. It runs
// once, from finish(), after the last group has been closed.
void XTabWriter::last_summary() {
    if (!info_.any_vertical()) return;
    std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
    for (std::size_t g = 0; g < gc_; ++g)
        if (!test_crosstab_null(colsum_[g])) rowsum_[g % static_cast<std::size_t>(m_)] += colsum_[g];
    calc_xtab_formula(p_, mo_.plain, m_, rowsum_.data());
    // In a page tree the grand total goes on the top page, whose table has one link column.
    const int span = drill_ ? 1 : summary_span();
    open_summary_row();
    label_cell(labels_[0], span);
    // Unlike in summary_cells(), a negative total still gives shares here: -5 out of -20 is
    // written as 25.00%.
    for (std::size_t g = 0; g < gc_; ++g) {
        const auto j = g % static_cast<std::size_t>(m_);
        const int kind = info_.kinds[j];
        const double v = colsum_[g];
        if (kind == VSUM_NONE || test_crosstab_null(v)) empty_cell();
        else if (kind == VSUM_PERCENT) {
            // A row total of 0 has no shares (the sums of a row may cancel out).
            if (v != 0 && rowsum_[j] != 0) percent_cell(v * 100 / rowsum_[j], false);
            else empty_cell();
        } else value_cell(static_cast<int>(j), v, true);
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(m_); ++j) {
        const int type = info_.types[j], kind = info_.kinds[j];
        if (type == ROWSUM_NONE) continue;
        // The grand total is the whole of itself, so both kinds of share come to 100%.
        if (kind == VSUM_PERCENT || (type == ROWSUM_SHARE_OF_GRAND && kind != VSUM_SUM_AND_PERCENT))
            text_cell("100%", true, "");
        else if (test_crosstab_null(rowsum_[j])) empty_cell();
        else value_cell(static_cast<int>(j), rowsum_[j], true);
    }
    end_line(s());
    // The share line for measures that show both; the other measures get empty cells to keep the
    // columns in line.
    if (info_.any_kind(VSUM_SUM_AND_PERCENT)) {
        open_summary_row();
        label_cell(labels_[0], span);
        for (std::size_t g = 0; g < gc_; ++g) {
            const auto j = g % static_cast<std::size_t>(m_);
            if (info_.kinds[j] == VSUM_SUM_AND_PERCENT && colsum_[g] != 0 && rowsum_[j] != 0 &&
                !test_crosstab_null(colsum_[g]))
                percent_cell(colsum_[g] * 100 / rowsum_[j], false);
            else empty_cell();
        }
        for (std::size_t j = 0; j < static_cast<std::size_t>(m_); ++j) {
            if (info_.types[j] == ROWSUM_NONE) continue;
            if (info_.kinds[j] == VSUM_SUM_AND_PERCENT) text_cell("100%", true, "");
            else empty_cell();
        }
        end_line(s());
    }
}

// The n-tier page name of the first `level` row dimensions of the current row. Values that
// clean to the same name ("A/B" and "A&B") get distinct pages, so none overwrites another.
int XTabWriter::ntier_name(int level, std::string& out) {
    // The key joins level and positions, as in "2:4:0" for level 2 with positions 4 and 0. The
    // separator keeps 1, 12 apart from 11, 2.
    std::string key = std::to_string(level);
    for (int d = 0; d < level; ++d) (key += ':') += std::to_string(cur_[static_cast<std::size_t>(d)]);
    // A link and the page it points to ask for the name separately, so a path that has a name must
    // get the same one again.
    const auto known = ntier_names_.find(key);
    if (known != ntier_names_.end()) {
        out = known->second;
        return 0;
    }
    std::string name;
    if (constr_xtab_ntier_file(p_, name, p_->repname, mo_.dim_labels, mo_.values, cur_, level, info_.levels) != 0)
        return -1;
    out = name;
    // Counts up until the name is free: "a.html", then "a_2.html", then "a_3.html". The five
    // characters removed are the ".html" ending, which the built name is expected to have.
    for (int n = 2; ntier_owner_.count(out) != 0; ++n)
        out = name.substr(0, name.size() - 5) + "_" + std::to_string(n) + ".html";
    // A changed name is added to the page list here. Both maps are filled after this succeeds, so
    // a failed name is not remembered.
    if (out != name && add_ntier_page(p_, p_->repname, out) != 0) return -1;
    ntier_owner_[out] = key;
    ntier_names_[key] = out;
    return 0;
}

// The current page of a level as links name it.
int XTabWriter::level_name(int level, std::string& out) {
    if (ntier_) return ntier_name(level, out);
    // The name contains the level's page count, so seq_ must already stand for the page being
    // linked; drill_break() advances it before the next row is written.
    return constr_drill_file(p_, out, p_->repname, mo_.part, level, seq_[static_cast<std::size_t>(level)]);
}

// Opens the page of a level for the current row: its head, the drill-up rows and, above the
// deepest level, its column headers (the deepest page gets them before its first row).
int XTabWriter::open_level(int level) {
    // Names and drill-up rows come from cur_, which must hold the row that opens the page. Levels
    // are opened from the outside in, so the pages above this one already have their streams.
    const auto l = static_cast<std::size_t>(level);
    std::string path;
    if (ntier_) {
        std::string name;
        if (ntier_name(level, name) != 0) return -1;
        path = folder_ + name;
    } else {
        // Uses the same part, level and count as level_name(), with the folder in front, so the
        // file matches the link to it.
        constr_drill_file(p_, path, base_, mo_.part, level, seq_[l]);
    }
    if (level_files_[l].open(staged_output_path(p_, path), "w",
                             static_cast<std::size_t>(std::max(p_->buffer_cache_size, 0))) != 0)
        return engine_error(p_, "SQ1152");
    std::FILE* f = level_files_[l].get();
    // Stored before the drill-up rows are written, because that helper finds its output in
    // streams_.
    streams_[l] = f;
    level_rows_[l] = 0;
    write_page_header_info(p_, f, 0, level, seq_[l], path);
    put_text(f, "<LEFT>\n");
    html_table(f, 0);
    if (write_xtab_drill_up_label(p_, streams_, level, mo_.part, seq_, mo_.dim_labels, mo_.values, cur_,
                                  info_.levels) != 0)
        return -1;
    if (level < info_.levels) {
        put_text(f, "</TABLE><BR>\n");
        header(f, level);
    } else {
        // The drill-up table stays open on the deepest page until drill_row_headers() closes it
        // and writes the column headers.
        deep_pending_ = true;
    }
    return 0;
}

int XTabWriter::close_level(int level) {
    const auto l = static_cast<std::size_t>(level);
    std::FILE* f = streams_[l];
    // A level that is not open counts as closed without error.
    if (f == nullptr) return 0;
    put_text(f, "</TABLE></LEFT>\n");
    write_page_final_footer_info(p_, f);
    streams_[l] = nullptr;
    // Cleared so that an old error is not reported for this close; a failure that sets no code is
    // reported as EIO. check_error() then decides whether the failure ends the report.
    errno = 0;
    if (level_files_[l].close() != 0) {
        if (errno == 0) errno = EIO;
        if (check_error(p_) != 0) return -1;
    }
    return 0;
}

// Row-header cells of a drill-down or n-tier row: a new group of a break dimension is a row on
// its level's page linking to the page of the next level; the other dimensions head the row
// on the deepest page.
int XTabWriter::drill_row_headers(bool first_row) {
    const int levels = info_.levels;
    // Stays true once set, so a change in an outer dimension also starts new rows for the inner
    // ones, whose pages are new even if their values are equal.
    bool changed = first_row;
    for (int k = 0; k < mo_.row_dims; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (cur_[kk] != printed_[kk]) changed = true;
        if (k < levels) {
            if (changed) {
                // Dimension k has its rows on the page of level k and links to level k + 1. With
                // two levels, a change in the first dimension writes a row on the top page and one
                // on the level 1 page. The row is left open, and crosstab_drill_summary() adds the
                // sums and ends it.
                std::FILE* f = streams_[kk];
                html_row_color(p_, level_rows_[kk]++, f);
                std::string link;
                if (level_name(k + 1, link) != 0) return -1;
                if (ntier_)
                    html_bold_href_color_target(p_, f, dim_value(k, cur_[kk]), link, p_->hcolor, "", "", ALIGN_LEFT,
                                                NO_COLUMN);
                else
                    html_bold_href_color(p_, f, dim_value(k, cur_[kk]), link, p_->hcolor, "", "", ALIGN_LEFT,
                                         NO_COLUMN);
            }
        } else {
            std::FILE* deep = streams_[static_cast<std::size_t>(levels)];
            if (k == levels) {
                // Due on a newly opened page and again after rowpages rows of a long group. In
                // both cases a table is open and must be ended first.
                if (deep_pending_) {
                    put_text(deep, "</TABLE><BR>\n");
                    header(deep, levels);
                    deep_pending_ = false;
                }
                html_row_color(p_, rowcounter_, deep);
            }
            put_text(deep, "<TH ALIGN=LEFT BGCOLOR=" + p_->hcolor + ">" + dim_value(k, cur_[kk]) + "</TH>");
        }
        printed_[kk] = cur_[kk];
    }
    return 0;
}

// The sums of one group, a cell per grid column and the row-summary cells, into s(). A share
// of the grand total is written in share_colour; with share_of_positive only for a row total
// above 0.
void XTabWriter::summary_cells(const std::vector<double>& sums, const std::string& share_colour,
                               bool share_of_positive) {
    // Expects rowsum_ to hold the totals of these same sums; the callers compute it just before.
    for (std::size_t g = 0; g < gc_; ++g) {
        const auto j = g % static_cast<std::size_t>(m_);
        const int kind = info_.kinds[j];
        if (kind == VSUM_NONE || test_crosstab_null(sums[g])) empty_cell();
        else if (kind == VSUM_PERCENT) {
            if (rowsum_[j] > 0) percent_cell(sums[g] * 100 / rowsum_[j], false);
            else empty_cell();
        } else value_cell(static_cast<int>(j), sums[g], true);
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(m_); ++j) {
        const int type = info_.types[j], kind = info_.kinds[j];
        if (type == ROWSUM_NONE) continue;
        // A measure that shows sum and share keeps its total in this line, since its percentage is
        // written in the second one.
        if (type == ROWSUM_SHARE_OF_GRAND && kind != VSUM_SUM_AND_PERCENT) {
            // A grand total of 0 has no share to show.
            if ((!share_of_positive || rowsum_[j] > 0) && std::fabs(grand_[j]) > XTAB_ZERO)
                text_cell(percent_text("%9.2f%c", rowsum_[j] / grand_[j] * 100), true, share_colour);
            else empty_cell();
        } else if (type != ROWSUM_SHARE_OF_GRAND && kind == VSUM_PERCENT) {
            // With shares in the cells the total is 100%, but a total of 0 or below had no shares
            // and stays empty.
            if (rowsum_[j] > 0) text_cell("100%", true, "");
            else empty_cell();
        } else if (test_crosstab_null(rowsum_[j])) {
            empty_cell();
        } else {
            value_cell(static_cast<int>(j), rowsum_[j], true);
        }
    }
}

// The cells of the second summary row of kind-3 measures: shares of the group's total.
void XTabWriter::percent_cells(const std::vector<double>& sums) {
    // Has to produce the same number of cells as summary_cells() and reads the rowsum_ left from
    // that line.
    for (std::size_t g = 0; g < gc_; ++g) {
        const auto j = g % static_cast<std::size_t>(m_);
        if (info_.kinds[j] == VSUM_SUM_AND_PERCENT && rowsum_[j] > 0 && !test_crosstab_null(sums[g]))
            percent_cell(sums[g] * 100 / rowsum_[j], false);
        else empty_cell();
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(m_); ++j) {
        if (info_.types[j] == ROWSUM_NONE) continue;
        if (info_.kinds[j] == VSUM_SUM_AND_PERCENT) text_cell("100%", true, "");
        else empty_cell();
    }
}

// The summaries of the groups that end at break level b, written twice: completing the
// group's link row on the parent page and as the last row of the group's own page.
void XTabWriter::crosstab_drill_summary(int b) {
    const int levels = info_.levels;
    const bool second = info_.any_kind(VSUM_SUM_AND_PERCENT);
    for (int L = levels - 1; L >= b; --L) {
        const auto ll = static_cast<std::size_t>(L);
        std::vector<double>& sums = brk_[ll];
        std::FILE* parent = streams_[ll];
        std::FILE* child = streams_[ll + 1];
        const bool shown = info_.any_vertical() && info_.break_entries[ll] != 0 &&
                           !(p_->diszero == 0 && check_all_zero_values(sums.data(), sums.size()));
        if (!shown) {
            // The link row still ends.
            put_text(parent, "</TR>\n");
            // The sums are reset even when nothing is shown, so they do not run into the next
            // group.
            std::fill(sums.begin(), sums.end(), 0.0);
            continue;
        }
        std::string label = labels_[ll + 1];
        if (flags_[ll + 1] != 0) label += " " + dim_value(L, printed_[ll]);
        std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
        for (std::size_t g = 0; g < gc_; ++g)
            if (!test_crosstab_null(sums[g])) rowsum_[g % static_cast<std::size_t>(m_)] += sums[g];
        calc_xtab_formula(p_, mo_.plain, m_, rowsum_.data());
        // The deepest page has a column for each dimension that is not a break, the pages above it
        // have one. With four row dimensions and two levels, the label spans two columns on the
        // deepest page and one on the level 1 page.
        const int span = L + 1 == levels ? mo_.row_dims - levels : 1;

        // Sends the cell methods, which write to s(), to the parent page; its row is already open,
        // whereas the child's has to be started below.
        out_ = parent;
        summary_cells(sums, p_->scolor, false);
        put("</TR>\n");
        out_ = child;
        write_html_nl(child, p_->scolor);
        html_bold_col_span(child, label, "", "", span, ALIGN_LEFT, p_, NO_COLUMN);
        summary_cells(sums, p_->scolor, false);
        put("</TR>\n");
        if (second) {
            out_ = parent;
            html_row_color(p_, level_rows_[ll], parent);
            // The share line repeats the group's value as a plain heading, without a second link.
            put("<TH ALIGN=LEFT BGCOLOR=" + p_->hcolor + ">" + dim_value(L, printed_[ll]) + "</TH>");
            percent_cells(sums);
            put("</TR>\n");
            out_ = child;
            write_html_nl(child, p_->scolor);
            html_bold_col_span(child, label, "", "", span, ALIGN_LEFT, p_, NO_COLUMN);
            percent_cells(sums);
            put("</TR>\n");
        }
        // Back to the page set's stream, as the child page is about to be closed by drill_break().
        out_ = nullptr;
        rowcounter_ = 0;
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(rowsum_.begin(), rowsum_.end(), 0.0);
    }
}

// Groups ending at level b: their summaries, then the pages of the deeper levels are closed
// and, unless the grid ended, the next ones opened for the row in next_.
int XTabWriter::drill_break(int b, bool more) {
    crosstab_drill_summary(b);
    for (int L = b + 1; L <= info_.levels; ++L) {
        if (close_level(L) != 0) return -1;
        if (!more) continue;
        // Advanced before opening, since file name and later links are both built from the count.
        ++seq_[static_cast<std::size_t>(L)];
        // The page is named after the row that opens it.
        const std::vector<int> written = cur_;
        cur_ = next_;
        const int rc = open_level(L);
        // cur_ goes back to the row just written, whether or not the page could be opened.
        cur_ = written;
        if (rc != 0) return -1;
    }
    return 0;
}

int XTabWriter::finish() {
    last_summary();
    if (!csv()) {
        put("</TR>\n");
        put("</TABLE><BR>\n");
        // A last row that filled its page had already moved page_ on to a page that was not begun.
        // With 200 rows a page and 400 rows, page_ is 2 here while the last page started is 1.
        if (p_->rowpages > 0 && line_ % p_->rowpages == 0 && page_ > 0) --page_;
        return pages_.last_page(page_, 0, [this] { conditions_.send_alerts(); });
    }
    // As part of a compound output the text is neither flushed nor sent here.
    if (p_->compound != 1) {
        // Buffered text may fail as late as the flush, so it is checked before the file is sent.
        // errno is cleared first for the same reason as in close_level().
        errno = 0;
        if (std::fflush(s()) != 0 || std::ferror(s())) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return -1;
        }
        // The generator's output is announced by the driver once it is made.
        if (p_->frame != 1 && !(style_ == STYLE_GENERATOR && generator_output(p_->out_type))) sendfile(p_);
    }
    return 0;
}

// Returns 0 on success and non-zero on failure. The style, the summary settings and gc_ must be
// settled before anything is written, since the other methods read them.
int XTabWriter::run() {
    m_ = mo_.m;
    // fill_row() and the search for the next row both move forward through the store and depend on
    // this order.
    qsortXTabCell(st_, 0, static_cast<long long>(st_.rows()) - 1);
    get_crosstab_summ_info(p_, m_, info_, mo_.row_dims);
    style_ = p_->repstyle;
    // Without vertical summaries a drill style falls back to one table with breaks; ntiers is
    // cleared too, or drill_ would still be set below.
    if ((style_ == STYLE_DRILL || style_ == STYLE_SUBSTYLE_DRILL) && !info_.any_vertical()) {
        style_ = STYLE_BREAK;
        p_->ntiers = 0;
    }
    // The page styles group by break dimensions, so without one they fall back in the same way.
    if (style_ > STYLE_CSV && style_ != STYLE_GENERATOR && info_.levels == 0) {
        style_ = STYLE_BREAK;
        p_->ntiers = 0;
    }
    p_->repstyle = style_;
    // An n-tier cross-tab of any page style is a page tree like the drill-down styles.
    drill_ = !csv() && (style_ == STYLE_DRILL || style_ == STYLE_SUBSTYLE_DRILL || p_->ntiers == 1) && info_.levels > 0;
    ntier_ = drill_ && p_->ntiers == 1;
    get_xtab_summ_label(p_, info_.levels, labels_, flags_);

    gc_ = st_.grid_columns();
    std::uint64_t grid_rows = 1;
    for (int d = 0; d < mo_.row_dims; ++d) grid_rows *= static_cast<std::uint64_t>(mo_.count(d));
    // Needed before the first row is written, because a share of the grand total appears on the
    // rows themselves while colsum_ is still incomplete. Without vertical summaries it stays 0 and
    // those shares are left empty.
    grand_.assign(static_cast<std::size_t>(m_), 0.0);
    if (info_.any_vertical()) {
        // Absent and failed cells add nothing.
        for (std::size_t r = 0; r < st_.rows(); ++r)
            for (int j = 0; j < m_; ++j)
                if (!test_crosstab_null(st_.values(r)[j])) grand_[static_cast<std::size_t>(j)] += st_.values(r)[j];
    }

    // XML is written straight from the model into its own file, so this branch leaves before the
    // grid buffers and pages are set up.
    if (p_->out_type == OUT_XML) {
        std::string path = output_base(p_, OutputKind::Crosstab) + ".xml";
        File xml;
        if (xml.open(staged_output_path(p_, path), "w", static_cast<std::size_t>(std::max(p_->buffer_cache_size, 0))) !=
            0)
            return engine_error(p_, "SQ1152");
        crosstab_XML_header(p_, xml.get(), mo_);
        writeXMLYBreak(p_, xml.get(), mo_);
        errno = 0;
        if (xml.close() != 0) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return -1;
        }
        if (p_->compound != 1 && p_->frame != 1) sendfile(p_);
        return 0;
    }

    if (p_->rowpages <= 0) p_->rowpages = DEFAULT_XTAB_ROWPAGES;
    formats_.clear();
    if (!p_->numfmt.empty() && get_number_format(p_, p_->numfmt, formats_) != 0) return -1;
    if (conditions_.read(p_, mo_.measure_labels) != 0) return -1;
    // The break sums need one full grid row per level, so a very wide grid can run out of memory
    // here; that becomes an engine error instead of an exception for the caller.
    try {
        dense_.assign(gc_, XTAB_NULL);
        colsum_.assign(gc_, 0.0);
        rowsum_.assign(static_cast<std::size_t>(m_), 0.0);
        brk_.assign(static_cast<std::size_t>(info_.levels), std::vector<double>(gc_, 0.0));
    } catch (const std::bad_alloc&) {
        return engine_error(p_, "SQ1111");
    }
    text_.reserve(64);
    // Rows without any cell are left out unless diszero asks for every row; a group still
    // ends where the next written row (or the end) changes one of its dimensions.
    const bool every_row = p_->diszero == 1;
    std::uint64_t r = 0;
    bool have = every_row ? grid_rows > 0 : st_.rows() > 0;
    // The first row with a cell, which may lie well after row 0.
    if (!every_row && have) r = st_.row_position(0);

    if (drill_) {
        // Row-dimension values name pages and fill drill-up rows: ";" shown as itself.
        for (int d = 0; d < mo_.row_dims; ++d)
            for (std::string& v : mo_.values[static_cast<std::size_t>(d)]) replacesemibyfix(v);
        // An n-tier cross-tab of its own keeps its pages in a folder named after it.
        const OutputKind kind = member_kind(p_, OutputKind::Crosstab);
        const bool own_folder = ntier_ && p_->tmp_output != 1 && kind == OutputKind::Crosstab;
        base_ = output_base(p_, kind, own_folder ? p_->repname + "/" + p_->repname : p_->repname);
        // Keeps the text up to the last slash. Without a slash, rfind gives npos, and adding 1
        // wraps to 0, so the folder is empty.
        folder_ = base_.substr(0, base_.rfind('/') + 1);
        // One more than the levels, because entry 0 is the top page.
        const auto slots = static_cast<std::size_t>(info_.levels) + 1;
        streams_.assign(slots, nullptr);
        streams_[0] = pages_.stream();
        level_files_.resize(slots);
        seq_.assign(slots, 1);
        level_rows_.assign(slots, 0);
        // The first pages of every level belong to the first row written.
        decode(r, cur_);
        for (int L = 1; have && L <= info_.levels; ++L)
            if (open_level(L) != 0) return -1;
    }
    // Master tables get their header from master_row_headers(), after the block of the first
    // group.
    if (!master()) header(s(), 0);

    printed_.assign(static_cast<std::size_t>(mo_.row_dims), -1);
    std::size_t cursor = 0;
    bool first_row = true;
    // The order within a pass matters: cells, positions and sums have to be ready before the
    // headers and values are written, and the break test needs the printed_ that the headers have
    // just set.
    while (have) {
        fill_row(cursor, r);
        decode(r, cur_);
        accumulate();
        ++rowcounter_;
        if (drill_) {
            if (drill_row_headers(first_row) != 0) return -1;
        } else {
            row_headers();
        }
        first_row = false;
        std::uint64_t next = 0;
        bool more = false;
        if (every_row) {
            more = r + 1 < grid_rows;
            next = r + 1;
        } else {
            // The next stored cell belonging to another row tells which row follows, so empty rows
            // are jumped over.
            std::size_t c = cursor;
            while (c < st_.rows() && st_.row_position(c) == r) ++c;
            more = c < st_.rows();
            if (more) next = st_.row_position(c);
        }
        // The outermost break dimension that changes with the next row, or -1 for none. With
        // printed positions (1, 4), a next row (1, 5) gives 1 and (2, 4) gives 0. The end of the
        // grid counts as 0, so the groups of all levels are finished.
        int b = -1;
        if (!more) b = 0;
        else {
            decode(next, next_);
            for (int i = 0; i < info_.levels; ++i)
                if (next_[static_cast<std::size_t>(i)] != printed_[static_cast<std::size_t>(i)]) {
                    b = i;
                    break;
                }
        }
        if (drill_) {
            // The measure cells go on the deepest page, behind the header cells that
            // drill_row_headers() has put there.
            out_ = streams_[static_cast<std::size_t>(info_.levels)];
            write_crosstab_row();
            out_ = nullptr;
            if (b >= 0 && drill_break(b, more) != 0) return -1;
        } else {
            write_crosstab_row();
            if (b >= 0) crosstab_break_summary(b);
        }
        ++line_;
        if (drill_) {
            // Long groups repeat the column headers on their page.
            if (b < 0 && rowcounter_ % p_->rowpages == 0) deep_pending_ = true;
        } else if (master() && p_->onepage == 1) {
            // Counts the rows since the last written summary or table break, so a long group is
            // split into tables on the same page.
            if (rowcounter_ % p_->rowpages == 0) {
                page_pending_ = true;
                rowcounter_ = 0;
            }
        } else if (!csv() && line_ % p_->rowpages == 0) {
            page_pending_ = true;
            // With 200 rows a page, page_ becomes 1 after row 200: the number of the page that the
            // next row will begin.
            page_ = static_cast<int>(line_ / p_->rowpages);
            if (master()) rowcounter_ = 0;
        }
        have = more;
        r = next;
    }
    return finish();
}

}  // namespace

// Entry point for one report. Besides writing output it changes its arguments: the model's cells
// are sorted and the style in the input may be lowered.
int crosstab_report(INPUT* pinput, PageSet& pages, CrosstabModel& model) {
    XTabWriter w(pinput, pages, model);
    return w.run();
}
