// The master-detail report (styles 3 and 4): each group of rows with the same break values
// gets a master block of label/value pairs (style 3 on one row, style 4 one row a pair) above
// a detail table of the other columns; summaries close each group, grand summaries the
// report. Pages repeat the master block of the group in progress; one-page mode splits the
// detail table instead.
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/strclean.h"
#include "engines/break_state.h"
#include "engines/brkfun.h"
#include "engines/engines.h"
#include "engines/skeleton.h"
#include "output/cellfmt.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"

namespace {

// Width of the first detail column beside a master block.
constexpr int FIRST_DETAIL_WIDTH = 300;
// Compared with both the label length and the precision of the first detail column when prepare()
// sets its width.
constexpr int LONG_LABEL_CHARS = 30;

// These functions only repeat the value when there is a single row. Callers use this to blank them
// when the whole report has one row, not when just one group has.
bool no_single_row_value(int function) {
    return function == SUMFUN_AVERAGE || function == SUMFUN_MAXIMUM || function == SUMFUN_MINIMUM;
}

// Handles each row column by column, break columns first. A changed break value makes do_break()
// write the summaries of the old group and close its table; the first detail column then writes
// the master block and opens a new detail table where a group or page begins. state_ holds the
// current and previous values that this comparison needs, and set_ the functions and summaries
// filled along the way. The last group sees no change after it, so end() closes it before the
// grand summaries.
class MasterDetail {
public:
    // state_ is built from f_, so f_ must stay declared before it: members are initialised in the
    // order of declaration.
    MasterDetail(INPUT* pinput, int member) : f_(pinput, member, false), p_(pinput), state_(f_) {}
    int run();

private:
    StepExit prepare();
    StepExit rows();
    int end();
    int do_break(int level, bool at_end);
    int function_rows(int level, bool at_end);
    void master_block();
    void detail_table();
    void cell(int column);
    void summary_text(int index, std::string& out);
    // Asked for at each use, so output follows a page change without a stale pointer.
    std::FILE* s() const { return f_.pages->stream(); }

    EngineFrame f_;
    INPUT* p_;
    BreakState state_;
    SummarySet set_;
    std::string value_;
    std::string group_;
    std::string line_;
    int breaks_ = 0;   // B: the break columns
    int page_ = 0;
    int k_ = 0;        // detail records since the last break or page break
    // Starts true so that the first row takes the page branch in rows() and opens the first detail
    // table.
    bool new_page_ = true;
    // True while the current row is the first of a group; rows() clears it for each row and
    // do_break() sets it.
    bool new_group_ = false;
};

int MasterDetail::run() {
    // Checked before begin(), so a report with unusable function levels ends before the frame is
    // started.
    if (check_function_levels(p_) != 0) return -1;
    if (f_.begin() != 0) return -1;
    return f_.run({[this] { return prepare(); }, [this] { return rows(); }, [this] { return end(); }});
}

// Steps before the first row.
StepExit MasterDetail::prepare() {
    if (f_.read_formats() != 0) return StepExit::general;
    if (f_.parse() != 0) return StepExit::database;
    if (f_.describe_define() != 0) return StepExit::general;
    if (f_.read_labels(false) != 0) return StepExit::general;
    if (f_.execute() != 0) return StepExit::database;
    f_.column_layout();
    if (f_.read_conditions(true) != 0) return StepExit::general;
    if (f_.read_breaks() != 0) return StepExit::general;
    breaks_ = f_.break_columns;
    const int n = f_.ncols;
    // Needs the number of break columns and of all columns, so it follows describe_define() and
    // read_breaks().
    if (get_formula_function_info(p_, set_, breaks_, n) != 0) return StepExit::general;
    // The master rows take only the colour before a ";".
    if (const std::size_t semi = p_->mcolor.find(';'); semi != std::string::npos) p_->mcolor.resize(semi);
    if (get_sumfun_info(p_, set_) != 0) return StepExit::general;
    // At least one detail column must remain: rows() opens the detail table on column breaks_, and
    // the width code below indexes that column.
    if (breaks_ >= n) return step_exit(engine_error(p_, "SQ0375"));
    if (f_.levels > 0) {
        const auto b = static_cast<std::size_t>(breaks_);
        // A label of 12 characters over precision 5 gives 300 pixels, one of 40 over precision 20
        // gives 40 * PIXELS_PER_CHAR. A label of 10 gives 300 over precision 20, but over
        // precision 50 the width stays as it was.
        const int label_chars = static_cast<int>(f_.labels[b].size());
        const int precision = f_.precisions[b];
        if (label_chars > precision)
            f_.widths[b] = label_chars > LONG_LABEL_CHARS ? PIXELS_PER_CHAR * label_chars : FIRST_DETAIL_WIDTH;
        else if (precision < LONG_LABEL_CHARS)
            f_.widths[b] = FIRST_DETAIL_WIDTH;
    }
    // The storage for the previous row comes first; state_ is bound after it and compares against
    // it in rows().
    if (f_.alloc_previous() != 0) return StepExit::general;
    state_.bind();
    value_.reserve(SUMMARY_TEXT_SIZE);
    group_.reserve(SUMMARY_TEXT_SIZE);
    line_.reserve(ENGINE_LINE_MAX);
    // No table is opened yet: the first row does that, or end() when there are no rows.
    write_page_header_info(p_, s(), 0, 0, 0, "");
    csv_header(p_, std::span<const std::string>(f_.labels.data(), static_cast<std::size_t>(n)));
    return StepExit::ok;
}

// The label/value pairs of the break columns over the values of the current row.
void MasterDetail::master_block() {
    // Values come from the current row, so this may run only once that row belongs to the group
    // being shown. The table is left open, and callers write its end tag.
    std::FILE* out = s();
    html_table(out, 0);
    for (int c = 0; c < breaks_; ++c) {
        const auto k = static_cast<std::size_t>(c);
        if (c == 0) {
            // The first pair opens the row. In the style with one row a pair, each later pair
            // closes it and opens another; otherwise all pairs stay on this one.
            write_html_nl(out, p_->mcolor);
        } else if (p_->repstyle == STYLE_MASTER_PAIRS) {
            put_text(out, "</TR>\n");
            write_html_nl(out, p_->mcolor);
        }
        html_bold_col(out, f_.labels[k], "", "", ALIGN_LEFT, p_, -1);
        html_format_col(p_, out, c, state_.current(c), f_.data_kinds[k], 0, std::span<const ColumnFormat>(f_.formats),
                        f_.conditions[k], f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], ALIGN_LEFT,
                        0, 0);
    }
    put_text(out, "</TR>\n");
}

void MasterDetail::detail_table() {
    // Any earlier table must be closed by now. This one starts at column breaks_ and stays open
    // for the rows and summaries of the group.
    html_table_width(p_, s(), p_->taborder, 0);
    detail_header(p_, s(), f_.labels, f_.alignments, f_.widths, breaks_, f_.ncols);
}

void MasterDetail::cell(int i) {
    const auto k = static_cast<std::size_t>(i);
    html_format_col(p_, s(), i, state_.current(i), f_.data_kinds[k], 0, std::span<const ColumnFormat>(f_.formats),
                    f_.conditions[k], f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k],
                    f_.alignments[k], f_.widths[k], 0);
}

// The finished group's value of function index, by the column's number format.
void MasterDetail::summary_text(int index, std::string& out) {
    state_.summary_text(set_, index, out);
    remove_white(out);
}

// One row per break function of level and deeper, in list order.
int MasterDetail::function_rows(int level, bool at_end) {
    // True only in the closing call of a report with one row; a group of one row inside a longer
    // report still shows its averages.
    const bool single = at_end && f_.rows == 1;
    for (int i = 0; i < set_.function_count; ++i) {
        BreakFunction& fn = set_.functions[static_cast<std::size_t>(i)];
        // When level 2 ends, functions of level 1 are passed over because their group goes on;
        // when level 1 ends, those of level 2 are written too.
        if (fn.level < level || fn.level == 0) continue;
        // Worked out before the test for hidden, so a hidden function is still evaluated and only
        // its row is left out.
        summary_text(i, value_);
        if (fn.hidden) continue;
        const int col0 = fn.column - 1;
        const auto k = static_cast<std::size_t>(col0);
        // The group value of a function is the first column of its level.
        int first = 0;
        // Adds up the columns of the levels above: with level counts 2 and 1, level 1 starts at
        // column 0 and level 2 at column 2.
        for (int l = 1; l < fn.level; ++l) first += f_.level_counts[static_cast<std::size_t>(l - 1)];
        const std::string& level_label = state_.level_label(fn.level);
        const std::string& formatted = state_.break_value(fn.level);
        const bool no_value = single && no_single_row_value(fn.function);
        line_ = "<TR>\n";
        // A function on the first detail column has no column to its left for the label, so label,
        // group value and result share one cell.
        if (col0 == breaks_) {
            line_ += "<TH ALIGN=RIGHT COLSPAN=1>";
            if (fn.label == "null") line_ += std::string(fn.name) + " of " + level_label;
            else line_ += fn.label;
            line_ += " <font color=blue>" + formatted + "</font>";
            if (no_value) line_ += ": </TH>";
            else line_ += " <BR> " + value_ + "</TH>";
            put_text(s(), line_);
        } else {
            // At a break the current row already belongs to the next group, so the name of the
            // finished one comes from the previous row.
            const std::string group = at_end ? formatted : html_text(state_.previous(first));
            // The label spans the detail columns before the value: with 2 break columns and a
            // function on column 6 (index 5), it covers 3 columns and the value stands in the
            // fourth.
            line_ += "<TH ALIGN=LEFT COLSPAN=" + std::to_string(col0 - breaks_) + ">";
            if (fn.label == "null") line_ += std::string(fn.name) + " of " + level_label;
            else line_ += fn.label;
            line_ += " <font color=blue>" + group + "</font></TH>";
            put_text(s(), line_);
            if (no_value) html_bold_col(s(), "<BR>", "", "", ALIGN_RIGHT, p_, col0);
            else html_bold_col(s(), value_, f_.prefixes[k], f_.suffixes[k], ALIGN_RIGHT, p_, col0);
        }
        put_text(s(), "</TR>\n");
    }
    return 0;
}

// The summaries of the groups of level and deeper that just ended.
int MasterDetail::do_break(int level, bool at_end) {
    // Must come first, since function_rows() shows these group values.
    state_.refresh_break_values(level);
    if (p_->onebrkline == 0) {
        if (function_rows(level, at_end) != 0) return -1;
    } else if (set_.break_count > 0 || set_.formula_count > 0) {
        fill_break_summaries(p_, set_, level, state_.summary_columns());
        // The blanks go in after the fill, which would overwrite them, and before the output.
        if (at_end && f_.rows == 1) {
            for (int i = 0; i < set_.break_count; ++i) {
                BreakSummary& b = set_.breaks[static_cast<std::size_t>(i)];
                if (no_single_row_value(b.function)) b.display = "<BR>";
            }
        }
        if (set_.formula_count > 0) {
            const FormulaContext ctx = state_.formula_context();
            // One pass for each level that ended, from the changed one down to the deepest.
            for (int l = level; l <= f_.levels; ++l)
                if (calc_formula(p_, set_, l, ctx) != 0) return -1;
        }
        const auto filled =
            std::span<const BreakSummary>(set_.breaks.data(), static_cast<std::size_t>(set_.break_filled));
        output_brk_summary(p_, s(), filled, f_.levels, level, breaks_, f_.ncols);
    }
    // At the end of the report the table stays open, because the grand summaries are written into
    // it.
    if (at_end) return 0;
    // Done after the summaries are out, so that the finished group's distinct counts were still
    // there to print.
    reset_distinct_count_col(set_.function_count, set_.functions, state_.previous_row(), breaks_);
    put_text(s(), "</TABLE><BR>\n");
    // The row colours start again with the next group, and new_group_ tells the first detail
    // column to write a master block.
    k_ = 0;
    new_group_ = true;
    return 0;
}

// The fetch loop.
StepExit MasterDetail::rows() {
    const auto functions = std::span<BreakFunction>(set_.functions);
    const int n = f_.ncols;
    const TableHeader header = f_.header();
    while (f_.next_row()) {
        const int row = f_.rows;
        f_.write_csv();
        new_group_ = false;
        int changed_level = 0;  // Q: the level of the first changed break column
        for (int c = 0; c < n; ++c) {
            // Columns run from left to right with the break columns in front, so do_break() writes
            // the old group before this row's detail columns reach the functions.
            calc_break_function(c, row, set_.function_count, state_.current_row(), state_.previous_row(), functions);
            if (c < breaks_) {
                int level = 0, first = 0, end = 0;
                get_blevel(c, f_.level_counts, f_.levels, level, first, end);
                // The first row has nothing to compare with; its last break column simply starts
                // the first group.
                if (row == 1) {
                    if (c == 0) put_text(s(), "<LEFT>\n");
                    if (c == breaks_ - 1) {
                        new_group_ = true;
                        k_ = 0;
                    }
                } else if (state_.changed(c) &&
                           (changed_level == 0 || changed_level >= level)) {
                    // Once level 1 has changed, a change in level 2 is not looked at again: the
                    // call for level 1 has already closed the deeper levels.
                    if (changed_level == 0) changed_level = level;
                    // Only a new value in the first column of a level ends its groups.
                    if (c == first && do_break(level, false) != 0) return StepExit::general;
                }
                // Kept only after do_break(), which still needs the old value to name the finished
                // group.
                state_.keep(c);
                continue;
            }
            if (c == breaks_) {
                ++k_;
                if (new_page_) {
                    // No page header is due on the first row or in one-page mode. There, a group
                    // split by the row limit goes on in a new detail table without repeating its
                    // master block.
                    if (row == 1 || p_->onepage == 1) {
                        if (new_group_) master_block();
                    } else {
                        if (f_.pages->write_table_header(header, page_) != 0) return StepExit::general;
                        // A real new page repeats the block even in the middle of a group, so its
                        // rows can be read without the page before.
                        if (breaks_ > 0) master_block();
                    }
                    // Ends the master block just written or, when one-page mode splits a group,
                    // the detail table of the rows before.
                    put_text(s(), "</TABLE><BR>\n");
                    detail_table();
                    new_page_ = false;
                } else if (new_group_) {
                    master_block();
                    put_text(s(), "</TABLE><BR>\n");
                    detail_table();
                }
                html_row_color(p_, k_, s());
            }
            cell(c);
            // Follows the cell output, so this row's values become the previous ones for the next
            // row's distinct counts.
            backup_distinct_count_data(c, set_.function_count, functions, state_.current_row(), state_.previous_row());
        }
        put_text(s(), "</TR>\n");
        if (f_.check_writes() != 0) return StepExit::general;
        // One-page mode counts the records of the group, the other mode all rows. With a limit of
        // 10, a group of 25 is split after its 10th and 20th record, as k_ restarts at each split.
        const bool due = (p_->onepage == 1 && k_ % p_->rowpages == 0) || (p_->onepage == 0 && row % p_->rowpages == 0);
        if (due) {
            page_ = row / p_->rowpages;
            new_page_ = true;
            k_ = 0;
        }
    }
    // A failed fetch ends the loop just as the last row does, so it is told apart here.
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int MasterDetail::end() {
    const int n = f_.ncols;
    // Without rows there is neither a master block nor a detail table, so one table shows the
    // labels of all columns, break columns included, over a row of empty cells.
    if (f_.rows == 0) {
        html_table_width(p_, s(), p_->taborder, 0);
        write_html_nl(s(), p_->hcolor);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            html_bold_col_width(p_, s(), f_.widths[k], f_.labels[k], "", "",
                                f_.desc[k].datatype == TYPE_NUMBER ? ALIGN_RIGHT : ALIGN_LEFT, i);
        }
        put_text(s(), "</TR>\n");
        for (int i = 0; i < n; ++i) write_html_empty_col(s(), p_, i);
    } else {
        // Level 1 closes the last groups of all levels at once.
        if (f_.levels > 0 && do_break(1, true) != 0) return -1;
        if (set_.grand_count > 0 || set_.formula_count > 0) {
            fill_grand_summaries(p_, set_, state_.summary_columns());
            if (f_.rows == 1) {
                for (int g = 0; g < set_.grand_count; ++g) {
                    ReportSummary& r = set_.grand[static_cast<std::size_t>(g)];
                    if (no_single_row_value(r.function)) {
                        // The filled cell is thrown away and built again with a blank in place of
                        // the value.
                        r.cell.clear();
                        get_html_bold_col("<BR>", r.cell, "", "", ALIGN_RIGHT, p_, r.column - 1);
                    }
                }
            }
            if (set_.formula_count > 0 && calc_summary_formula(p_, set_, state_.formula_context()) != 0) return -1;
            const auto grand =
                std::span<const ReportSummary>(set_.grand.data(), static_cast<std::size_t>(set_.grand_count));
            // Written inside the detail table still open from the last group, so the totals stand
            // under their columns.
            output_summary(p_, s(), grand, breaks_, n);
        }
    }
    put_text(s(), "</TABLE><BR>\n");
    // The mark of a full last page led to no new page.
    if (f_.rows % p_->rowpages == 0 && page_ > 0) --page_;
    // With 10 rows a page, a report of 30 rows marked page 3 at its last row and passes 2 here;
    // one of 25 rows passes 2 unchanged.
    return f_.pages->last_page(page_, n, [this] { f_.send_alerts(); });
}

}  // namespace

int master_detail_report(INPUT* pinput, int member) {
    MasterDetail report(pinput, member);
    return report.run();
}
