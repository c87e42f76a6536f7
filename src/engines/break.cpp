// The break report: one paged table whose leading columns are break columns, a break value
// shown only where it changes, break summary rows when a group ends and grand summary rows
// at the end.
#include <algorithm>
#include <string>
#include <vector>

#include "engines/break_state.h"
#include "engines/brkfun.h"
#include "engines/engines.h"
#include "engines/skeleton.h"
#include "output/cellfmt.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/delivery.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "core/codes.h"

namespace {

// Each fetched row takes one path: calc_break_function adds its values to the accumulators in
// set_, the break columns are compared with the previous row through state_, and the cells gather
// in line_ until the row ends. A break writes its summary rows straight to the streams while the
// new row still waits in line_. prepare must have run before rows, and rows before end, because
// set_, state_ and plain_ are filled there.
class BreakReport {
public:
    BreakReport(INPUT* pinput, int member) : f_(pinput, member, false), p_(pinput), state_(f_) {}
    int run();

private:
    StepExit prepare();
    StepExit rows();
    int end();
    int pdf_copy();
    int write_break(int level);
    int break_rows(int level, bool at_end);
    void cell(int column);
    void flush_line();

    EngineFrame f_;
    INPUT* p_;
    BreakState state_;
    SummarySet set_;
    // The current row as far as it is put together. It is written at the row's end, or before
    // a cell that is written on its own; summary rows written meanwhile come before it.
    TextRoom line_{4096};  // grows to the longest row once; a larger room up front is zeroed for nothing
    std::string row_start_;
    std::vector<PlainColumn> plain_;  // per column
};

// The function levels are checked before the frame begins, so a report refused there has opened
// nothing through begin. The three steps are handed to the frame as callbacks, and it reports the
// result of the whole run.
int BreakReport::run() {
    if (check_function_levels(p_) != 0) return -1;
    if (f_.begin() != 0) return -1;
    return f_.run({[this] { return prepare(); }, [this] { return rows(); }, [this] { return end(); }});
}

// Steps before the first row.
StepExit BreakReport::prepare() {
    if (f_.read_formats() != 0) return StepExit::general;
    if (f_.parse() != 0) return StepExit::database;
    if (f_.describe_define() != 0) return StepExit::general;
    if (f_.read_labels(p_->repstyle == STYLE_BREAK) != 0) return StepExit::general;
    if (f_.execute() != 0) return StepExit::database;
    f_.column_layout();
    if (f_.read_breaks() != 0) return StepExit::general;
    // At least one detail column must remain: with 3 columns, 2 break columns pass and 3 are
    // refused. BreakState::bind asserts the same condition, so this test has to come first.
    if (f_.break_columns >= f_.ncols) return step_exit(engine_error(p_, "SQ0375"));

    // Conditions and summary columns are checked before the page gets its first line.
    if (f_.read_conditions(true) != 0) return StepExit::general;
    if (get_formula_function_info(p_, set_, f_.break_columns, f_.ncols) != 0) return StepExit::general;
    if (get_sumfun_info(p_, set_) != 0) return StepExit::general;

    const int n = f_.ncols;
    const auto labels = std::span<const std::string>(f_.labels.data(), static_cast<std::size_t>(n));
    // The copy stream is optional and may be null, which is why each loop over the two streams
    // tests the pointer before writing.
    for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()}) {
        if (s == nullptr) continue;
        write_page_header_info(p_, s, 0, 0, 0, "");
        put_text(s, "<CENTER>\n");
        html_table_width(p_, s, p_->taborder, 0);
        html_report_title_20(p_, s, n, p_->reptitle);
        detail_header(p_, s, labels, f_.alignments, f_.widths, 0, n);
    }
    csv_header(p_, labels);

    if (f_.alloc_previous() != 0) return StepExit::general;
    // bind takes the addresses of the previous-row buffers and walks the level counts, so it has
    // to follow both alloc_previous and read_breaks.
    state_.bind();
    plain_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The column's format facts are handed over once here, so that cell only has to ask on()
        // for each value. The conditions must already have been read, as they are among the
        // arguments.
        plain_[k].set(p_, i, f_.data_kinds[k], std::span<const ColumnFormat>(f_.formats), f_.conditions[k],
                      f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], f_.alignments[k],
                      f_.widths[k]);
    }
    return StepExit::ok;
}

void BreakReport::flush_line() {
    // Two directly written cells in a row, or one that ends the row's pending text, leave nothing
    // to send, so an empty line is passed over.
    if (line_.empty()) return;
    f_.out(line_.text());
    line_.clear();
}

// One value cell on the page and the single-file copy.
void BreakReport::cell(int i) {
    const auto k = static_cast<std::size_t>(i);
    // A plain cell is only appended to line_. Any other cell goes straight to the streams, so the
    // pending text must be flushed first or the cell would land ahead of its row's start and
    // earlier cells.
    if (plain_[k].on()) {
        plain_[k].append(line_, state_.current(i));
        return;
    }
    flush_line();
    for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()}) {
        if (s == nullptr) continue;
        html_format_col(p_, s, i, state_.current(i), f_.data_kinds[k], 0, std::span<const ColumnFormat>(f_.formats),
                        f_.conditions[k], f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k],
                        f_.alignments[k], f_.widths[k], 0);
    }
}

// The summary rows of the groups of level and deeper that just ended.
int BreakReport::break_rows(int level, bool at_end) {
    (void)at_end;
    if (set_.break_count == 0 && set_.formula_count == 0) return 0;
    // The labels need the values of the group that ended. They come from the previous-row buffers,
    // which still hold them because rows calls keep on a column only after its break is handled.
    state_.refresh_break_values(level);
    const SummaryColumns columns = state_.summary_columns();
    if (p_->onebrkline != 0) {
        fill_break_summaries(p_, set_, level, columns);
        if (set_.formula_count > 0) {
            const FormulaContext ctx = state_.formula_context();
            // Every level from the broken one down has ended, so each gets its formulas: a break
            // at level 2 of 3 calculates levels 2 and 3.
            for (int l = level; l <= f_.levels; ++l)
                if (calc_formula(p_, set_, l, ctx) != 0) return -1;
        }
        const auto filled = std::span<const BreakSummary>(set_.breaks.data(), static_cast<std::size_t>(set_.break_filled));
        for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()})
            if (s != nullptr) output_brk_summary(p_, s, filled, f_.levels, level, 0, f_.ncols);
        return 0;
    }
    // One row per function, in function order.
    std::string value;
    for (int i = 0; i < set_.function_count; ++i) {
        const BreakFunction& fn = set_.functions[static_cast<std::size_t>(i)];
        // Functions of outer levels go on accumulating, since their groups continue. Level 0 is
        // passed over because it is no group: level_label and break_value accept levels from 1 up.
        if (fn.level < level || fn.level == 0) continue;
        // This call comes before the hidden test because it also restarts the function's
        // accumulators. Skipping it for a hidden function would carry one group's total into the
        // next.
        state_.summary_text(set_, i, value);
        if (fn.hidden) continue;
        const int col0 = fn.column - 1;
        const auto k = static_cast<std::size_t>(col0);
        const std::string& level_label = state_.level_label(fn.level);
        const std::string& break_value = state_.break_value(fn.level);
        for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()}) {
            if (s == nullptr) continue;
            put_text(s, "<TR>\n");
            write_SF_Sum_Label(p_, s, fn.format, col0, fn.label.c_str(), fn.name, level_label.c_str(),
                               break_value.c_str(), "2");
            html_bold_col(s, value, f_.prefixes[k], f_.suffixes[k], ALIGN_RIGHT, p_, col0);
            put_text(s, "</TR>\n");
        }
    }
    return 0;
}

// The distinct-count reset follows the summary rows and precedes the new row's detail columns, so
// the new group starts its count afresh. end calls break_rows directly, as no group follows the
// last one.
int BreakReport::write_break(int level) {
    if (break_rows(level, false) != 0) return -1;
    reset_distinct_count_col(set_.function_count, set_.functions, state_.previous_row(), f_.break_columns);
    return 0;
}

// The fetch loop.
StepExit BreakReport::rows() {
    const TableHeader header = f_.header();
    const auto functions = std::span<BreakFunction>(set_.functions);
    const int n = f_.ncols;
    const int breaks = f_.break_columns;
    // The columns some function reads: the others are passed over at every row.
    std::vector<char> summed(static_cast<std::size_t>(n), 0);
    // Function columns count from 1 and the loops below from 0, hence the subtraction. A column
    // outside the select list is ignored rather than used as an index.
    for (int k = 0; k < set_.function_count; ++k) {
        const int column = functions[static_cast<std::size_t>(k)].column - 1;
        if (column >= 0 && column < n) summed[static_cast<std::size_t>(column)] = 1;
    }
    while (f_.next_row()) {
        const int row = f_.rows;
        f_.write_csv();
        if (f_.pages->before_row(header) != 0) return StepExit::general;
        // The row's opening stays in line_ and is not written yet, because a break found among the
        // leading columns must put its summary rows above it.
        line_.append(get_html_row_color(p_, row, row_start_));
        int found = 0;  // level of the break found on this row
        for (int i = 0; i < n; ++i) {
            const bool sums = summed[static_cast<std::size_t>(i)] != 0;
            // Detail columns come after all break columns, so by the time their values are
            // accumulated here, any ended group has been summed up and restarted.
            if (sums)
                calc_break_function(i, row, set_.function_count, state_.current_row(), state_.previous_row(),
                                    functions);
            if (i >= breaks) {
                // The backup overwrites the previous value, which the calculation above still
                // reads, so it has to come second. Break columns are saved by keep instead.
                if (sums)
                    backup_distinct_count_data(i, set_.function_count, functions, state_.current_row(),
                                               state_.previous_row());
                cell(i);
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(i, f_.level_counts, f_.levels, level, first, end);
            const bool changed = state_.changed(i);
            bool show = true;
            // The first row has no predecessor, so all its break cells are shown and no group can
            // end. Take level 1 as column 0 and level 2 as columns 1 and 2. If only column 1
            // changes, column 0 is blank, column 1 is shown after write_break(2), and column 2 is
            // blank. If column 0 changes, columns 1 and 2 are shown even when their values repeat.
            if (row > 1) {
                if (found == 0) {
                    if (!changed) {
                        show = false;
                    } else {
                        // Setting found closes this branch for the rest of the row, so one row
                        // triggers at most one write_break. All cells before this one were blanks
                        // held in line_, so nothing of the row has reached the streams yet.
                        found = level;
                        // A new value in the first column of its level ends the groups from here down.
                        if (i == first && write_break(level) != 0) return StepExit::general;
                    }
                } else if (level == found && !changed) {
                    show = false;
                }
            }
            if (show) cell(i);
            else line_.append(HTML_EMPTY_BREAK_CELL);
            // Saving must wait until write_break has run, because the summary labels are formatted
            // from the previous value. Blanked cells are saved too.
            state_.keep(i);
        }
        line_.append("</TR>\n");
        flush_line();
        f_.pages->after_row();
        if (f_.check_writes() != 0) return StepExit::general;
    }
    // The loop ends both when the rows run out and when a fetch fails; only this test tells the
    // two apart.
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int BreakReport::end() {
    // With no rows there are no groups or totals to write, so the table gets a single row of empty
    // cells.
    if (f_.rows == 0) {
        for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()}) {
            if (s == nullptr) continue;
            write_html_nl(s, "");
            for (int i = 0; i < f_.ncols; ++i) write_html_empty_col(s, p_, i);
            put_text(s, "</TR>\n");
        }
    } else {
        // The last groups have no following row to reveal their end, so all levels are closed
        // here. Without break levels the call must be skipped, since refresh_break_values asserts
        // that level 1 exists.
        if (f_.levels > 0 && break_rows(1, true) != 0) return -1;
        if (set_.grand_count > 0 || set_.formula_count > 0) {
            fill_grand_summaries(p_, set_, state_.summary_columns());
            if (p_->onesumline != 0) {
                if (set_.formula_count > 0 && calc_summary_formula(p_, set_, state_.formula_context()) != 0) return -1;
                const auto grand =
                    std::span<const ReportSummary>(set_.grand.data(), static_cast<std::size_t>(set_.grand_count));
                for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()})
                    if (s != nullptr) output_summary(p_, s, grand, 0, f_.ncols);
            } else {
                for (int g = 0; g < set_.grand_count; ++g) {
                    const ReportSummary& r = set_.grand[static_cast<std::size_t>(g)];
                    if (r.hidden) continue;
                    const BreakFunction& fn = set_.functions[static_cast<std::size_t>(r.index)];
                    // The text "null" marks a function without a label of its own; one named SUM
                    // would then be shown as "Report SUM".
                    const std::string label = fn.label == "null" ? std::string("Report ") + fn.name : fn.label;
                    for (std::FILE* s : {f_.pages->stream(), f_.pages->copy()}) {
                        if (s == nullptr) continue;
                        put_text(s, "<TR>\n");
                        // The value goes into the label cell; no cell follows it.
                        write_SF_Sum_Label(p_, s, r.format, r.column - 1, label.c_str(), nullptr, nullptr,
                                           r.display.c_str(), "2");
                        put_text(s, "</TR>\n");
                    }
                }
            }
        }
    }
    if (f_.pages->copy() != nullptr) put_text(f_.pages->copy(), "</TABLE><BR>\n");
    if (p_->out_type == OUT_HTML_SPREADSHEET_PDF && pdf_copy() != 0) return -1;
    if (f_.pages->finish(f_.ncols, [this] { f_.send_alerts(); }) != 0) return -1;
    return 0;
}

// Output type 7 adds a PDF made by the report-file generator from the CSV twin.
int BreakReport::pdf_copy() {
    std::vector<int> widths(static_cast<std::size_t>(f_.ncols));
    for (int i = 0; i < f_.ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A column is as wide as the longer of its label and its database size: a label of 8
        // characters over a size of 5 gives 8.
        widths[k] = std::max(static_cast<int>(f_.labels[k].size()), static_cast<int>(f_.desc[k].dbsize));
    }
    p_->scratch_path.clear();
    std::string definition;
    if (createDefFile(p_, definition, f_.ncols, widths, DEFFILE_REPORT) != 0) return -1;
    std::string csv;
    getCSVRPTFileName(p_, csv, "csv");
    // The CSV file has to be closed before the generator reads it, or rows still buffered could be
    // absent from the PDF.
    if (close_csvfile(p_) != 0) return -1;
    // The PDF shows numbers with the decimals of the pages.
    std::vector<int> scales(static_cast<std::size_t>(f_.ncols), -1);
    for (int i = 0; i < f_.ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (f_.data_kinds[k] == 2) scales[k] = std::max<int>(f_.scales[k], 0);
    }
    return genPDFFile(p_, definition, csv, f_.rows, scales) < 0 ? -1 : 0;
}

}  // namespace

int process_report_list(INPUT* pinput, int member) {
    BreakReport report(pinput, member);
    return report.run();
}
