// The one-axis cross-tab: no row dimensions; the measures are the rows and the values of the
// last column dimension the columns, one table per value combination of the outer
// dimensions (or one table for a single dimension and the master-detail styles), and a
// totals table when a measure has a row summary.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/cross.h"
#include "analysis/crosscond.h"
#include "analysis/crosssum.h"
#include "analysis/dim.h"
#include "core/escape.h"
#include "core/codes.h"
#include "core/files.h"
#include "core/sqmsg.h"
#include "engines/skeleton.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/csv.h"
#include "output/format.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/pageset.h"
#include "output/sendfile.h"

namespace {

constexpr int NO_COLUMN = -1;

// The text is taken by value because the semicolon removal edits it. Text with nothing left gives
// an empty list, which run tests for.
std::vector<std::string> split_axis(std::string text, int max) {
    remove_semicolon(text);
    if (text.empty()) return {};
    return setargs(text, max);
}

std::string shown(std::string v) {
    replacesemibyfix(v);
    return v;
}

// A dimension value in the page: text, never markup.
std::string page_text(std::string v) { return html_text(shown(std::move(v))); }

// Expects a value already multiplied by 100. The buffer holds even the largest double, which
// prints 309 digits before the point.
std::string percent(double v) {
    char t[400];
    std::snprintf(t, sizeof t, "%.2f%c", v, '%');
    return t;
}

// Holds one run from the arguments to the finished output. run collects labels, formulas and
// formats, read fills values_ and grid_ from the row file, and then either csv_text or the table
// methods print from them. All printing depends on the grid order: the last dimension varies
// fastest, so the combinations of one group lie side by side.
class OneAxis {
public:
    OneAxis(INPUT* p, PageSet& pages) : p_(p), pages_(pages) {}
    int run(std::FILE* rows_file, long long rows);

private:
    std::FILE* s() const { return pages_.stream(); }
    int read(std::FILE* rows_file, long long rows);
    void ctb_master_block(const std::string& label, const std::string& value);
    void ctb_dim_header(int d);
    void summary_header();
    void ctb_dim_detail(std::size_t first, std::size_t end);
    void totals();
    void csv_text();
    double sum_of(int measure, std::size_t first, std::size_t end, std::size_t step = 1) const;
    void summary_cells(const std::vector<double>& sums, int i);

    INPUT* p_;
    PageSet& pages_;
    std::vector<std::string> measure_labels_;
    std::vector<std::string> dim_labels_;
    std::vector<std::vector<std::string>> values_;
    // Combination c holds measure j at c * m_ + j, the plain measures first and the formula
    // measures after them.
    std::vector<double> grid_;  // combinations x m
    std::size_t combos_ = 0;
    int m_ = 0;
    // Measures below plain_ come from the row file; those from plain_ up to m_ are calculated.
    int plain_ = 0;
    XTabSummaryInfo info_;
    std::vector<std::string> labels_;
    std::vector<int> flags_;
    std::vector<ColumnFormat> formats_;
    MeasureConditionSet conditions_;
    bool with_summary_ = false;
};

// Adds one measure over the combinations from first up to, but not including, end. Nulls are
// skipped, so a range of nulls gives 0 and not the null marker; totals keeps its own flag where
// that difference matters.
double OneAxis::sum_of(int measure, std::size_t first, std::size_t end, std::size_t step) const {
    double sum = 0;
    for (std::size_t c = first; c < end; c += step) {
        const double v = grid_[c * static_cast<std::size_t>(m_) + static_cast<std::size_t>(measure)];
        if (!test_crosstab_null(v)) sum += v;
    }
    return sum;
}

// Passes over the row file twice. The first pass collects the distinct values of each dimension;
// only when their counts and order are final can the second pass work out where a row belongs in
// the grid.
int OneAxis::read(std::FILE* rows_file, long long rows) {
    const int n = static_cast<int>(dim_labels_.size());
    std::vector<DimValues> dims(static_cast<std::size_t>(n));
    std::string_view fields[XTAB_MAX_ROW_FIELDS];
    char* buf = nullptr;
    std::size_t cap = 0;
    // Gives the field count of the next line, or -1 at the end of the file. The fields are views
    // into buf, which the next call overwrites or moves, so they must be used before it.
    auto next = [&](std::string_view* f) -> int {
        const ssize_t got = ::getline(&buf, &cap, rows_file);
        if (got < 0) return -1;
        std::string_view line(buf, static_cast<std::size_t>(got));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        return split_row_line(line, f, XTAB_MAX_ROW_FIELDS);
    };
    int rc = 0;
    std::rewind(rows_file);
    long long read = 0;
    for (; read < rows; ++read) {
        const int count = next(fields);
        if (count < 0) break;
        // A dimension missing from a short line counts as the text NULL. The second pass makes the
        // same replacement, otherwise its find would look for a value that was not added.
        for (int d = 0; d < n; ++d) dims[static_cast<std::size_t>(d)].add_field(d < count ? fields[d] : "NULL");
    }
    // Fewer lines than announced is an error; the grid is then not built, but the line buffer is
    // still freed below.
    if (read < rows) rc = engine_error(p_, "SQ1112", msg_args(rows, read));
    if (rc == 0) {
        // Sorting has to come before the second pass, because a value's position in its list
        // becomes part of the grid index.
        if (p_->dimfmt == 1)
            for (int d = 0; d < n && d < DIMFMT_ENTRIES; ++d)
                if (p_->dimfmt_level[static_cast<std::size_t>(d)] != 0)
                    dims[static_cast<std::size_t>(d)].qsort_field(p_->dimfmt_level[static_cast<std::size_t>(d)],
                                                                  p_->dimfmt_type[static_cast<std::size_t>(d)]);
        // The grid has room for every combination, also those no row names: dimensions with 2 and
        // 3 values give 6 combinations, which start out null.
        combos_ = 1;
        for (const DimValues& d : dims) combos_ *= d.size();
        grid_.assign(combos_ * static_cast<std::size_t>(m_), XTAB_NULL);
        // Marks the combinations that received a row, so that formulas are calculated for these
        // alone and the others stay null in all measures.
        std::vector<char> hit(combos_, 0);
        std::rewind(rows_file);
        char number[128];
        for (long long r = 0; r < rows; ++r) {
            const int count = next(fields);
            if (count < 0) break;
            // Builds the index from the outermost dimension inwards. With 2 and 3 values, the
            // value positions 1 and 2 give 1 * 3 + 2 = 5.
            std::size_t combo = 0;
            for (int d = 0; d < n; ++d)
                combo = combo * dims[static_cast<std::size_t>(d)].size() +
                        static_cast<std::size_t>(dims[static_cast<std::size_t>(d)].find(d < count ? fields[d] : "NULL"));
            // A combination hit by several rows keeps the last one.
            for (int j = 0; j < plain_; ++j) {
                // The measures follow the n dimension fields. One missing from a short line is
                // stored as 0, not as null, and so counts as a value.
                const int f = n + j;
                double v = 0;
                if (f < count) {
                    // A view has no terminating zero, which atof needs, so the field is copied;
                    // text beyond 127 characters is cut.
                    const std::string_view t = fields[f].substr(0, sizeof number - 1);
                    t.copy(number, t.size());
                    number[t.size()] = '\0';
                    v = std::atof(number);
                }
                grid_[combo * static_cast<std::size_t>(m_) + static_cast<std::size_t>(j)] = v;
            }
            hit[combo] = 1;
        }
        for (std::size_t c = 0; c < combos_; ++c)
            if (hit[c]) calc_xtab_formula(p_, plain_, m_, &grid_[c * static_cast<std::size_t>(m_)]);
        // The value lists are handed over only now, since the second pass still searched them
        // through dims.
        for (DimValues& d : dims) values_.push_back(d.release());
    }
    std::free(buf);
    return rc;
}

// A caption table of one row. The value is written as it comes, so the caller passes a dimension
// value through page_text first.
void OneAxis::ctb_master_block(const std::string& label, const std::string& value) {
    put_text(s(), "<LEFT>\n");
    html_table_width(p_, s(), p_->taborder, 0);
    write_html_nl(s(), p_->mcolor);
    put_text(s(), "<TH ALIGN=LEFT>" + label + "</TH><TH ALIGN=LEFT>" + value + "</TH>");
    put_text(s(), "</TABLE><BR>\n");
}

// Writes the value headings of dimension d after one blank cell above the measure labels. The row
// stays open: summary_header has to follow and end it.
void OneAxis::ctb_dim_header(int d) {
    write_html_nl(s(), p_->hcolor);
    write_html_brk_empty_col(s());
    for (const std::string& v : values_[static_cast<std::size_t>(d)])
        html_bold_col(s(), page_text(v), "", "", ALIGN_RIGHT, p_, NO_COLUMN);
}

// Called after the last heading cell in every layout, because it also closes the row when there is
// no summary column.
void OneAxis::summary_header() {
    if (with_summary_) put_text(s(), "<TH ROWSPAN=1 ALIGN=RIGHT>" + labels_[0] + "</TH>");
    put_text(s(), "</TR>\n");
}

// The summary cell of measure i from the sums of the range.
void OneAxis::summary_cells(const std::vector<double>& sums, int i) {
    if (!with_summary_) return;
    const auto ii = static_cast<std::size_t>(i);
    const int type = info_.types[ii];
    // Only plain measures can be blank or show 100% here. A formula measure goes on to the tests
    // below and shows its calculated value whatever its summary type.
    if (i < plain_ && type == ROWSUM_NONE) {
        html_bold_col_color(s(), "<BR>", "", "", p_->scolor, ALIGN_RIGHT, p_, NO_COLUMN);
    } else if (i < plain_ && type == ROWSUM_PERCENT) {
        // The cells of the row are shares of this sum. A sum that is not above zero yields no
        // shares, so the cell is left blank like those beside it.
        html_bold_col_color(s(), sums[ii] > 0 ? "100%" : "<BR>", "", "", p_->scolor, ALIGN_RIGHT, p_, NO_COLUMN);
    } else if (test_crosstab_null(sums[ii])) {
        write_html_empty_col(s(), p_, NO_COLUMN);
    } else {
        format_measure_col(p_, s(), i, sums[ii], formats_, nullptr, 1, 0, 1);
    }
}

// Writes one row per measure for the combinations from first up to end, which is a single group or
// the whole grid. The caller has written the heading and closes the table.
void OneAxis::ctb_dim_detail(std::size_t first, std::size_t end) {
    std::vector<double> sums(static_cast<std::size_t>(m_), 0.0);
    for (int i = 0; i < plain_; ++i) sums[static_cast<std::size_t>(i)] = sum_of(i, first, end);
    // Formulas are applied to the summed measures and not added up. For a formula dividing one
    // measure by another, cells 10/2 and 30/8 give 40/10 = 4 in the summary, where adding the
    // quotients would give 8.75.
    calc_xtab_formula(p_, plain_, m_, sums.data());
    for (int i = 0; i < m_; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        html_row_color(p_, i + 1, s());
        html_bold_col_color(s(), measure_labels_[ii], "", "", p_->hcolor, ALIGN_LEFT, p_, NO_COLUMN);
        // For a formula measure the base of the percentages is the sum of its own cells, not the
        // formula result in sums, so the shares relate to what the row shows.
        const double sum = i < plain_ ? sums[ii] : sum_of(i, first, end);
        for (std::size_t c = first; c < end; ++c) {
            const double v = grid_[c * static_cast<std::size_t>(m_) + ii];
            const int type = info_.types[ii];
            // The null test comes first, since the marker would otherwise print as a number. A
            // percent cell of 25 in a row adding up to 200 shows 12.50%.
            if (test_crosstab_null(v) || (type == ROWSUM_PERCENT && !(sum > 0))) write_html_empty_col(s(), p_, NO_COLUMN);
            else if (type == ROWSUM_PERCENT) html_col(s(), percent(v * 100 / sum), "", "", ALIGN_RIGHT, p_, NO_COLUMN);
            else format_measure_col(p_, s(), i, v, formats_, conditions_.of(i), 0, 1, 0);
        }
        summary_cells(sums, i);
        put_text(s(), "</TR>\n");
    }
}

// Adds the groups together in one closing table, with the last dimension as its columns. run calls
// it only for the layout with a table per group.
void OneAxis::totals() {
    const int last = static_cast<int>(values_.size()) - 1;
    const std::size_t lc = values_[static_cast<std::size_t>(last)].size();
    ctb_master_block(dim_labels_[0], "ALL");
    html_table_width(p_, s(), p_->taborder, 0);
    ctb_dim_header(last);
    summary_header();
    // Per value of the last dimension, the totals of every plain measure over all groups.
    std::vector<double> column(lc * static_cast<std::size_t>(m_), XTAB_NULL);
    for (std::size_t v = 0; v < lc; ++v) {
        double* t = &column[v * static_cast<std::size_t>(m_)];
        for (int i = 0; i < plain_; ++i) {
            bool any = false;
            double sum = 0;
            // Steps from group to group at the same value of the last dimension: with 3 such
            // values and 6 combinations, value 1 is found at combinations 1 and 4.
            for (std::size_t c = v; c < combos_; c += lc) {
                const double x = grid_[c * static_cast<std::size_t>(m_) + static_cast<std::size_t>(i)];
                if (!test_crosstab_null(x)) {
                    sum += x;
                    any = true;
                }
            }
            // A value that no group filled stays null and prints as an empty cell, while a real
            // total of 0 is kept as 0.
            t[i] = any ? sum : XTAB_NULL;
        }
        // Runs after the plain totals of this column are in place, because the formula measures
        // are worked out from them.
        calc_xtab_formula(p_, plain_, m_, t);
    }
    std::vector<double> sums(static_cast<std::size_t>(m_), 0.0);
    // The summary column covers the whole grid, and these sums are also the base of the
    // percentages below.
    for (int i = 0; i < plain_; ++i) sums[static_cast<std::size_t>(i)] = sum_of(i, 0, combos_);
    calc_xtab_formula(p_, plain_, m_, sums.data());
    for (int i = 0; i < m_; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        html_row_color(p_, i + 1, s());
        html_bold_col_color(s(), measure_labels_[ii], "", "", p_->hcolor, ALIGN_LEFT, p_, NO_COLUMN);
        for (std::size_t v = 0; v < lc; ++v) {
            const double x = column[v * static_cast<std::size_t>(m_) + ii];
            // Only plain measures are shown as shares of their grand total here; a formula measure
            // prints its value. No conditions are passed on, so totals neither take condition
            // colours nor count towards alerts.
            if (test_crosstab_null(x)) write_html_empty_col(s(), p_, NO_COLUMN);
            else if (info_.types[ii] == ROWSUM_PERCENT && i < plain_ && sums[ii] > 0)
                html_col(s(), percent(x * 100 / sums[ii]), "", "", ALIGN_RIGHT, p_, NO_COLUMN);
            else if (info_.types[ii] == ROWSUM_PERCENT && i < plain_) write_html_empty_col(s(), p_, NO_COLUMN);
            else format_measure_col(p_, s(), i, x, formats_, nullptr, 0, 0, 0);
        }
        summary_cells(sums, i);
        put_text(s(), "</TR>\n");
    }
    put_text(s(), "</TABLE><BR>\n");
}

// Writes the whole grid as one table whatever the number of dimensions: a heading line with a
// column per combination, then a line per measure.
void OneAxis::csv_text() {
    std::FILE* f = s();
    // The generator reads its cache with "," between fields.
    static const std::string comma = ",";
    const std::string& d = p_->repstyle == STYLE_GENERATOR ? comma : p_->csvdelimiter;
    const int q = p_->double_quote_csv;
    std::vector<std::size_t> counts;
    for (const auto& v : values_) counts.push_back(v.size());
    // The empty first field stands above the measure labels, so that the headings line up with the
    // values.
    csv_Delimiter_Out_File(f, "", d, "", q);
    std::vector<std::size_t> idx(counts.size(), 0);
    for (std::size_t c = 0; c < combos_; ++c) {
        // Takes the combination number apart from the last dimension backwards. With 2 and 3
        // values, combination 5 leaves 5 % 3 = 2 for the last and 5 / 3 = 1 for the first.
        std::size_t rest = c;
        for (std::size_t k = counts.size(); k-- > 0;) {
            idx[k] = rest % counts[k];
            rest /= counts[k];
        }
        std::string name;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            if (k) name += " ";
            // The value goes through shown and not page_text, because this output is not markup.
            name += shown(values_[k][idx[k]]);
        }
        csv_Delimiter_Out_File(f, d, d, name, q);
    }
    if (with_summary_) csv_Delimiter_Out_File(f, d, d, labels_[0], q);
    put_text(f, "\n");
    std::vector<double> sums(static_cast<std::size_t>(m_), 0.0);
    // The sums run over all combinations, as there are no separate groups in this output.
    for (int i = 0; i < plain_; ++i) sums[static_cast<std::size_t>(i)] = sum_of(i, 0, combos_);
    calc_xtab_formula(p_, plain_, m_, sums.data());
    std::string text;
    for (int i = 0; i < m_; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        csv_Delimiter_Out_File(f, "", d, measure_labels_[ii], q);
        for (std::size_t c = 0; c < combos_; ++c) {
            const double v = grid_[c * static_cast<std::size_t>(m_) + ii];
            // text is reused from cell to cell, so a null has to clear it or the previous number
            // would be repeated.
            if (test_crosstab_null(v)) text.clear();
            else if (info_.types[ii] == ROWSUM_PERCENT) text = sums[ii] > 0 ? percent(v * 100 / sums[ii]) : "";
            else csv_num_format(p_, i, v, formats_, text);
            csv_Delimiter_Out_File(f, d, d, text, q);
        }
        if (with_summary_) {
            if (info_.types[ii] == ROWSUM_PERCENT) text = "100%";
            else if (test_crosstab_null(sums[ii])) text.clear();
            else csv_num_format(p_, i, sums[ii], formats_, text);
            csv_Delimiter_Out_File(f, d, d, text, q);
        }
        put_text(f, "\n");
    }
}

// Prepares the run, reads the rows and picks the layout. The labels and formulas must be complete
// before read, which sizes the grid by m_ and calculates the formulas.
int OneAxis::run(std::FILE* rows_file, long long rows) {
    const std::vector<std::string> items = split_axis(p_->axis2, MAX_FORMULAS);
    // The first item of axis2 is not a measure label and is skipped.
    for (std::size_t i = 1; i < items.size(); ++i) measure_labels_.push_back(items[i]);
    plain_ = static_cast<int>(measure_labels_.size());
    p_->formula_count = 0;
    if (!p_->flabel.empty()) {
        const std::vector<std::string> labels = split_axis(p_->flabel, XTAB_MAX_FORMULAS);
        const std::vector<std::string> eqs = split_axis(p_->startfun, XTAB_MAX_FORMULAS);
        // Every formula label needs an equation of its own. Surplus equations are accepted and
        // ignored.
        if (eqs.size() < labels.size())
            return set_errmsg(p_, "Error: QUOR-0300: Command line error, number formula equations: " +
                                      std::to_string(eqs.size()) + " != number of formula label: " +
                                      std::to_string(labels.size()) + "\n");
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Equation i belongs to measure plain_ + i, because the formula labels are appended in
            // the same order.
            p_->formulas[i] = eqs[i];
            measure_labels_.push_back(labels[i]);
        }
        p_->formula_count = static_cast<int>(labels.size());
    }
    m_ = static_cast<int>(measure_labels_.size());
    dim_labels_ = split_axis(p_->axis3, XTAB_MAX_DIMENSIONS);
    if (dim_labels_.empty()) return set_errmsg(p_, "Error: Wrong value for axis1 or axis3\n");
    if (m_ == 0) return set_errmsg(p_, "Error: Wrong value for axis2\n");
    get_crosstab_summ_info(p_, m_, info_, 0);
    get_xtab_summ_label(p_, 0, labels_, flags_);
    with_summary_ = info_.any_row_summary();
    formats_.clear();
    if (!p_->numfmt.empty() && get_number_format(p_, p_->numfmt, formats_) != 0) return -1;
    // Done before any cell is written, as the table rows fetch their conditions from this set.
    if (conditions_.read(p_, measure_labels_) != 0) return -1;
    if (p_->rowpages <= 0) p_->rowpages = 200;
    // The drill styles are written in the break layout; style is copied from p_ only after this
    // change.
    if (p_->repstyle == STYLE_DRILL || p_->repstyle == STYLE_SUBSTYLE_DRILL) p_->repstyle = STYLE_BREAK;
    p_->ntiers = 0;
    try {
        // The grid grows with the product of the value counts and can exceed the memory even for
        // few rows. That failure becomes an error message, unless one is already set.
        if (read(rows_file, rows) != 0) return -1;
    } catch (const std::bad_alloc&) {
        if (p_->error == 0) engine_error(p_, "SQ1111");
        return -1;
    }
    const ReportStyle style = p_->repstyle;
    const int n = static_cast<int>(values_.size());
    if (style == STYLE_CSV || style == STYLE_GENERATOR) {
        csv_text();
    } else {
        if (style == STYLE_BREAK) put_text(s(), "<CENTER>\n");
        html_table_width(p_, s(), p_->taborder, 0);
        // These cases put all combinations side by side in one table; the others get a table per
        // group.
        if (n == 1 || style == STYLE_MASTER_ROW || style == STYLE_MASTER_PAIRS) {
            if (n == 1) {
                ctb_dim_header(0);
            } else {
                // Writes one heading row per dimension. With 2 and 3 values the first row has 2
                // cells spanning 3 columns each, and the second repeats its 3 values twice, reps
                // being 2 by then.
                std::size_t reps = 1;
                for (int d = 0; d < n; ++d) {
                    std::size_t span = 1;
                    for (int e = d + 1; e < n; ++e) span *= values_[static_cast<std::size_t>(e)].size();
                    write_html_nl(s(), p_->hcolor);
                    write_html_brk_empty_col(s());
                    for (std::size_t r = 0; r < reps; ++r)
                        for (const std::string& v : values_[static_cast<std::size_t>(d)])
                            html_bold_col_span(s(), page_text(v), "", "", static_cast<int>(span), ALIGN_CENTER, p_,
                                               NO_COLUMN);
                    reps *= values_[static_cast<std::size_t>(d)].size();
                    // The last heading row is left open for summary_header, which adds its cell
                    // and closes it.
                    if (d + 1 < n) put_text(s(), "</TR>\n");
                }
            }
            summary_header();
            ctb_dim_detail(0, combos_);
            put_text(s(), "</TABLE><BR>\n");
        } else {
            // The first table start belongs to no group: close it before the first caption.
            put_text(s(), "</TABLE>\n");
            const std::size_t lc = values_[static_cast<std::size_t>(n - 1)].size();
            std::vector<std::size_t> counts;
            for (const auto& v : values_) counts.push_back(v.size());
            // A position of -1 matches no value, so the first group prints the captions of all
            // outer dimensions.
            std::vector<long long> prev(static_cast<std::size_t>(n - 1), -1);
            // A group is a run of lc neighbouring combinations that share their outer values; g
            // numbers these runs.
            for (std::size_t g = 0; g * lc < combos_; ++g) {
                std::vector<std::size_t> idx(static_cast<std::size_t>(n - 1));
                std::size_t rest = g;
                for (int k = n - 2; k >= 0; --k) {
                    idx[static_cast<std::size_t>(k)] = rest % counts[static_cast<std::size_t>(k)];
                    rest /= counts[static_cast<std::size_t>(k)];
                }
                // Once an outer value changes, the captions below it are repeated too, even at an
                // unchanged position. An inner dimension with a single value stays at position 0
                // but is still captioned again.
                bool changed = false;
                for (int k = 0; k < n - 1; ++k) {
                    const auto kk = static_cast<std::size_t>(k);
                    if (changed || prev[kk] != static_cast<long long>(idx[kk])) {
                        changed = true;
                        ctb_master_block(dim_labels_[kk], page_text(values_[kk][idx[kk]]));
                        prev[kk] = static_cast<long long>(idx[kk]);
                    }
                }
                html_table_width(p_, s(), p_->taborder, 0);
                ctb_dim_header(n - 1);
                summary_header();
                ctb_dim_detail(g * lc, (g + 1) * lc);
                put_text(s(), "</TABLE><BR>\n");
            }
            if (with_summary_) totals();
        }
        write_description(p_, s());
        html_page_footer(p_, s());
        put_text(s(), "</HTML>\n");
    }
    // With compound at 1 the output is neither flushed nor sent here.
    if (p_->compound != 1) {
        // Cleared so that a value left by an earlier call cannot pass for the cause of a failed
        // flush.
        errno = 0;
        if ((std::fflush(s()) != 0 || std::ferror(s())) && check_error(p_) != 0) return -1;
        // The generator's output is announced by the driver once it is made.
        if (p_->frame != 1 && !(style == STYLE_GENERATOR && generator_output(p_->out_type))) sendfile(p_);
    }
    // Conditions are evaluated while the table cells are formatted, so alerts can go out only
    // after the tables. The text styles evaluate none and send none.
    if (style != STYLE_CSV && style != STYLE_GENERATOR) conditions_.send_alerts();
    return 0;
}

}  // namespace

int build_one_dim_crosstab(PageSet& pages, std::FILE* rows_file, long long rows, INPUT* pinput, int,
                           const std::string&) {
    // The object lives for this call only; when it ends, the labels its condition set published
    // are withdrawn from pinput.
    OneAxis one(pinput, pages);
    return one.run(rows_file, rows);
}
