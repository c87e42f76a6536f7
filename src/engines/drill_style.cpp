// The drill-to-style report: drill lists for the upper break levels (a row per value, the
// value a link to the page of its children) and, from the sub-style level on, pages in another
// style: break report (0), form (2), master-detail (3, 4), drill-down (5) or labels (8). With
// n-tier output the level pages are named after their break values and kept in a folder of
// the output's own.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/doctree.h"
#include "core/escape.h"
#include "core/codes.h"
#include "core/creatdir.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "engines/brkinfo.h"
#include "engines/drill_run.h"
#include "engines/engines.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/drill_label.h"
#include "output/drill_substyle.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/sendfile.h"

namespace {


// Reads substyle ("1;<level>|<style>"); a field without "|" leaves level 0 and the break
// style. 0, or -1 with the message set.
int get_substyle_info(INPUT* p, int& level, ReportStyle& style) {
    if (p->substyle.empty()) return engine_error(p, "SQ1675");
    level = 0;
    style = STYLE_BREAK;
    return read_substyle_fields(p, level, style);
}

// The frame drives the run through four callbacks: prepare (ending in start), rows, end and
// close_all. rows compares the break columns with the previous row; a change goes to break_at,
// which writes the ended groups' summaries, closes tables and lets rollover replace the deeper
// pages, before write_cell and detail_cell fill the new ones. Pages above the sub-style level are
// drill lists. From that level on, one page holds the sub-style, except in the drill-down style,
// where the lists go on through the last break level and the details have a page below them.
class DrillToStyle {
public:
    DrillToStyle(INPUT* pinput, int member) : guard_(pinput), r_(pinput, member), p_(pinput), f_(r_.f) {}
    int run();

private:
    int start();
    StepExit rows();
    int end();
    int write_cell(int c, int level, int first, int page);
    int page_start(int j, const char* id);
    int rollover(int lev);
    int break_at(int lev);
    int level_summaries(int lev);
    int detail_cell(int c);
    int record_rows(std::FILE* s);
    int page_path(int j, std::string& out);
    int link_name(int level, std::string& out);
    int ntier_name(int columns, std::string& out);
    std::FILE* page(int level) const { return r_.stream(level); }
    bool ntier() const { return p_->ntiers == 1 && p_->tmp_output != 1; }

    // Declared first, so it saves the settings before r_ is built and restores them after r_ is
    // destroyed.
    DrillSettingsGuard guard_;
    DrillRun r_;
    INPUT* p_;
    EngineFrame& f_;
    ReportStyle S_ = STYLE_BREAK;
    // L_ is the level where the sub-style starts, N_ the number of break levels, B_ the number of
    // break columns and P_ the deepest page slot. F_ and Bs_ count the break columns above L_ and
    // from L_ on; start sets them for break, form and label styles only.
    int L_ = 0, N_ = 0, B_ = 0, F_ = 0, Bs_ = 0, P_ = 0;
    // Records written since the last reset; 0 tells detail_cell that no table is open yet. It also
    // selects the row colour.
    int k_ = 0;
    bool new_table_ = false;
    int open_ = 0;
    // Break cells collected for the break style until the first detail column of the row writes
    // them out.
    std::string pending_;
    int pending_cells_ = 0;
    std::string stem_;
    std::string header_;
    std::string line_;
    std::string group_label_;
    std::string value_;
    std::map<std::string, std::string> ntier_names_;  // value path -> page name
    std::map<std::string, std::string> ntier_owner_;  // page name -> value path
    // Holds a lambda that captures this. guard_ and r_ cannot be copied, so the object stays at
    // the captured address.
    DrillLinkName links_;
};

int DrillToStyle::run() {
    // Must precede the first call of ntier(), which reads this setting.
    if (p_->frame == 1 || p_->compound == 1) p_->ntiers = 0;
    if (get_substyle_info(p_, L_, S_) != 0) return -1;
    p_->substyle_style = S_;
    if (r_.check_levels() != 0 || check_function_levels(p_) != 0) return -1;
    if (ntier()) {
        const bool crosstab = crosstab_prev(p_);
        if (!safe_name(p_->user) || !safe_name(p_->repname)) return set_errmsg(p_, INVALID_DOCUMENT_PATH);
        const std::string dir =
            user_folder(p_->dochome, p_->user, crosstab ? OutputKind::Crosstab : OutputKind::Html) + "/" + p_->repname;
        // An existing folder is fine; a failure shows when the first page is opened.
        if (::mkdir(dir.c_str(), 0777) != 0 && errno == ENOENT) {
            // mkdir makes a single folder and gives ENOENT if a parent is missing, hence
            // create_dir and a second try.
            create_dir(p_);
            ::mkdir(dir.c_str(), 0777);
        }
        stem_ = dir + "/" + p_->repname;
    }
    if (f_.begin() != 0) return -1;
    // Drill pages are never split into numbered pages.
    p_->onepage = 1;
    p_->pagenum = 0;
    if (stem_.empty()) stem_ = f_.base;
    r_.streams[1] = f_.pages->stream();
    links_ = [this](int level, std::string& out) { return link_name(level, out); };
    // start is the tail of prepare because it needs the levels and the summary set that r_.prepare
    // reads.
    const auto prepare = [this] {
        const StepExit exit = r_.prepare();
        if (exit != StepExit::ok) return exit;
        return step_exit(start());
    };
    return f_.run({prepare, [this] { return rows(); }, [this] { return end(); }, [this] { r_.close_all(); }});
}

int DrillToStyle::start() {
    N_ = f_.levels;
    B_ = f_.break_columns;
    // A sub-style that starts at level 3 needs at least three break levels.
    if (N_ < L_) return engine_error(p_, "SQ0373");
    // With the limit of 30 levels the last index is 31, which just fits the 32 page slots.
    for (int l = 0; l <= N_ + 1; ++l) r_.sequences[static_cast<std::size_t>(l)] = 1;
    P_ = L_;
    // Here the details go to a page below the last break level. Its number stays 0 until
    // detail_cell opens the first one; link_name raises 0 to 1, so links written earlier already
    // name that page.
    if (S_ == STYLE_DRILL) {
        P_ = N_ + 1;
        r_.sequences[static_cast<std::size_t>(P_)] = 0;
    } else if (S_ == STYLE_BREAK || S_ == STYLE_FORM || S_ == STYLE_LABEL) {
        // Counts 1, 2, 1 with L_ = 2 give F_ = 1 and Bs_ = 3.
        for (int l = 1; l <= N_; ++l) (l < L_ ? F_ : Bs_) += f_.level_counts[static_cast<std::size_t>(l - 1)];
    }
    const int cells = r_.top_header(header_);
    std::FILE* top = page(1);
    write_page_header_info(p_, top, 0, 0, 0, "");
    html_center(top);
    html_table_width(p_, top, p_->taborder, 0);
    html_report_title_20(p_, top, cells, p_->reptitle);
    html_header_row(top, p_->hcolor, header_);
    csv_header(p_, std::span<const std::string>(f_.labels.data(), static_cast<std::size_t>(f_.ncols)));
    header_.clear();
    return 0;
}

// N-tier page name of the first `columns` columns of the current row; two value paths that
// clean to the same name get distinct names, so no page overwrites another's.
int DrillToStyle::ntier_name(int columns, std::string& out) {
    // The separator keeps value paths apart that would read alike when joined, such as A, BC and
    // AB, C.
    std::string key = std::to_string(columns);
    for (int c = 0; c < columns; ++c) (key += '\x1f') += r_.state.current(c);
    // A known path gets its stored name back, so a link and the page opened for it agree, and
    // add_ntier_page runs once per path.
    const auto known = ntier_names_.find(key);
    if (known != ntier_names_.end()) {
        out = known->second;
        return 0;
    }
    std::vector<std::string> values(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) values[static_cast<std::size_t>(c)] = r_.state.current(c);
    const std::string name = ntier_page_name(p_->repname, f_.labels, values, columns, columns);
    out = name;
    // Cuts the five characters of ".html" and adds a number: if sales.html is taken, sales_2.html
    // is tried, then sales_3.html.
    for (int n = 2; ntier_owner_.count(out) != 0; ++n) out = name.substr(0, name.size() - 5) + "_" + std::to_string(n) + ".html";
    ntier_owner_[out] = key;
    ntier_names_[key] = out;
    return add_ntier_page(p_, p_->repname, out);
}

// The page a row of `level` links to: the page of level + 1.
int DrillToStyle::link_name(int level, std::string& out) {
    const int target = level + 1;
    if (ntier()) return ntier_name(level, out);
    const int seq = std::max(r_.sequences[static_cast<std::size_t>(target)], 1);
    return constr_drill_file(p_, out, p_->repname, r_.member, target, seq);
}

int DrillToStyle::page_path(int j, std::string& out) {
    if (ntier()) {
        std::string name;
        if (ntier_name(j - 1, name) != 0) return -1;
        out = stem_.substr(0, stem_.rfind('/') + 1) + name;
        return 0;
    }
    const int seq = std::max(r_.sequences[static_cast<std::size_t>(j)], 1);
    return constr_drill_file(p_, out, stem_, r_.member, j, seq);
}

int DrillToStyle::page_start(int j, const char* id) {
    std::string path;
    if (page_path(j, path) != 0) return -1;
    if (r_.open_page(j, path) != 0) {
        // Of the ids passed in, this one takes the system's error text as its argument, so errno
        // must survive the failed open_page.
        if (std::strcmp(id, "SQ0154") == 0) return engine_error(p_, id, msg_args(std::string(std::strerror(errno))));
        return engine_error(p_, id);
    }
    std::FILE* s = page(j);
    write_page_header_info(p_, s, 0, j, r_.sequences[static_cast<std::size_t>(j)], path);
    const DrillTree tree = r_.tree();
    if (S_ != STYLE_DRILL) {
        // A list page gets its table and header row at once. The sub-style page gets just the
        // drill-up label, because its tables are opened when records arrive.
        if (j < L_) {
            html_center(s);
            html_table_width(p_, s, p_->taborder, 0);
            const int cells = drill_column_header(p_, j, f_.level_counts, r_.header_alignments, f_.labels,
                                                  r_.set.functions, r_.set.function_count, r_.set.formulas,
                                                  r_.set.formula_count, header_);
            if (write_drill_up_label(p_, tree, j, cells, L_) < 0) return -1;
            html_header_row(s, p_->hcolor, header_);
            header_.clear();
        } else if (write_drill_up_label(p_, tree, j, 0, L_) < 0) {
            return -1;
        }
        return 0;
    }
    // detail_cell opens this page's table with its first record.
    if (j == P_) return 0;
    // At the sub-style level the label goes ahead of the table, without a cell count. On the other
    // levels it follows the table's start and needs the count, so the header is built first.
    if (j == L_ && write_drill_up_label(p_, tree, j, 0, L_) < 0) return -1;
    if (j < L_) html_center(s);
    html_table_width(p_, s, p_->taborder, 0);
    const int cells = drill_column_header(p_, j, f_.level_counts, r_.header_alignments, f_.labels, r_.set.functions,
                                          r_.set.function_count, r_.set.formulas, r_.set.formula_count, header_);
    if (j != L_ && write_drill_up_label(p_, tree, j, cells, L_) < 0) return -1;
    html_header_row(s, p_->hcolor, header_);
    header_.clear();
    return 0;
}

int DrillToStyle::write_cell(int c, int level, int first, int pg) {
    const DrillTree tree = r_.tree();
    const ColumnConditions* conditions = f_.conditions.data();
    switch (S_) {
        case STYLE_MASTER_ROW:
        case STYLE_MASTER_PAIRS:
            return master_detail_substyle(p_, tree, c, first, level, pg, L_, B_, S_, open_, conditions, links_);
        case STYLE_DRILL: return drill_report_substyle(p_, tree, c, first, level, pg, P_, conditions, links_);
        default:
            return break_substyle(p_, tree, pending_, pending_cells_, c, first, level, pg, L_, conditions, links_);
    }
}

// Summaries of the groups of level lev and deeper that end: drill-list levels get cells at the
// end of their rows (and level L - 1 feeds the summary line); sub-style levels fill the break
// summary records.
int DrillToStyle::level_summaries(int lev) {
    line_.clear();
    group_label_.clear();
    r_.state.refresh_break_values(1);
    const int list_below = S_ == STYLE_DRILL ? N_ + 1 : L_;
    for (int i = 0; i < r_.set.function_count; ++i) {
        const BreakFunction& fn = r_.set.functions[static_cast<std::size_t>(i)];
        // Skips groups that go on, the report totals, which end writes, and the sub-style levels,
        // which fill_break_summaries handles below.
        if (fn.level < lev || fn.level == 0 || fn.level >= list_below) continue;
        r_.summary_value(i, value_);
        r_.keep_formula_number(i, value_);
        // Hidden functions drop out only here: their accumulators had to restart, and formulas may
        // need their number.
        if (fn.hidden != 0) continue;
        const auto k = static_cast<std::size_t>(fn.column - 1);
        html_bold_col(page(fn.level), value_, f_.prefixes[k], f_.suffixes[k], ALIGN_RIGHT, p_, fn.column - 1);
        // Only the level just above the sub-style feeds the summary line. Its first value also
        // starts the line with the group's label and value, such as "Region: East".
        if (fn.level != L_ - 1) continue;
        const std::string label = drill_function_label(p_, fn, f_.labels[k]);
        if (line_.empty()) {
            const int first = r_.tree().first_column(L_ - 1);
            group_label_ = f_.labels[static_cast<std::size_t>(first)] + ": " + r_.state.break_value(L_ - 1);
            start_summary_line(line_, p_->scolor, group_label_);
        }
        add_summary_line(line_, label, f_.prefixes[k], value_, f_.suffixes[k]);
    }
    // The rows of the drill lists end with their summaries.
    for (int l = std::min(list_below - 1, N_); l >= lev; --l) html_row_end(page(l));
    // A break above L_ ends the sub-style groups as well, so the records start at the deeper of
    // lev and L_.
    if (S_ != STYLE_DRILL && r_.set.break_count > 0 && std::max(lev, L_) <= N_)
        fill_break_summaries(p_, r_.set, std::max(lev, L_), r_.state.summary_columns());
    if (r_.set.formula_count > 0) {
        for (int l = lev; l < P_; ++l)
            if (calc_formula_value(p_, r_.set, l, f_.prefixes, f_.suffixes, page(l)) != 0) return -1;
    }
    if (S_ == STYLE_BREAK || S_ == STYLE_MASTER_ROW || S_ == STYLE_MASTER_PAIRS) {
        // Matches the first column of the table that detail_cell opens: F_ for a break table, B_
        // for a master-detail table.
        const int leading = S_ == STYLE_BREAK ? F_ : B_;
        const auto filled = std::span<const BreakSummary>(r_.set.breaks.data(), static_cast<std::size_t>(r_.set.break_filled));
        if (std::max(lev, L_) <= N_) output_brk_summary(p_, page(L_), filled, N_, std::max(lev, L_), leading, f_.ncols);
    }
    return 0;
}

int DrillToStyle::rollover(int lev) {
    // The page of lev stays open, since its list gets the next row: a break at level 1 with P_ = 3
    // replaces pages 2 and 3. A break at P_ or deeper replaces none.
    for (int j = lev + 1; j <= P_; ++j) {
        write_page_footer_info(p_, page(j));
        if (r_.close_page(j) != 0) return -1;
        r_.row_counts[static_cast<std::size_t>(j)] = 0;
        // Raised before page_start, which takes the page's number from it.
        ++r_.sequences[static_cast<std::size_t>(j)];
        if (page_start(j, S_ == STYLE_DRILL ? "SQ0154" : "SQ0354") != 0) return -1;
        // The new page has no table yet; k_ = 0 makes detail_cell open one instead of first ending
        // a table that belonged to the old page.
        if (j == L_ && S_ != STYLE_DRILL) {
            k_ = 0;
            new_table_ = false;
            if (S_ == STYLE_BREAK || S_ == STYLE_FORM) {
                pending_.clear();
                pending_cells_ = 0;
            }
        }
    }
    if (S_ == STYLE_DRILL && lev < P_) {
        k_ = 0;
        new_table_ = false;
    }
    return 0;
}

int DrillToStyle::break_at(int lev) {
    // Summaries and the summary line belong on the old pages, so both come before rollover.
    if (level_summaries(lev) != 0) return -1;
    std::FILE* s = page(L_);
    const bool master = S_ == STYLE_MASTER_ROW || S_ == STYLE_MASTER_PAIRS;
    // The table ends below while the page stays open; with k_ = 0, detail_cell starts a new table
    // without ending the old one twice. For breaks above L_, rollover does this.
    if (master && lev >= L_) k_ = 0;
    // The summary line gets a table of its own: a master-detail table always ends here, a form's
    // records are closed already, the other tables end only when a line follows.
    if (master || (S_ != STYLE_FORM && !line_.empty())) html_table_end(s);
    if (!line_.empty()) {
        html_table(s, 0);
        write_summary_line(s, line_);
        html_table_end(s);
    }
    if (rollover(lev) != 0) return -1;
    reset_distinct_count_col(r_.set.function_count, r_.set.functions, r_.state.previous_row(), B_);
    return 0;
}

// One row per break column of the sub-style levels and per detail column (forms and labels).
int DrillToStyle::record_rows(std::FILE* s) {
    // Starts at F_, since the columns above the sub-style level stand in the drill lists. k_ does
    // not change within a record, so its rows are coloured alike.
    for (int c = F_; c < f_.ncols; ++c) {
        const auto k = static_cast<std::size_t>(c);
        html_row_color(p_, k_, s);
        if (p_->needheader == 1) html_bold_col_color(s, f_.labels[k], "", "", p_->hcolor, ALIGN_LEFT, p_, c);
        html_format_col(p_, s, c, r_.state.current(c), f_.data_kinds[k], 0, f_.formats, f_.conditions[k],
                        f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], ALIGN_LEFT, f_.widths[k], 0);
        html_row_end(s);
    }
    return 0;
}

int DrillToStyle::detail_cell(int c) {
    backup_distinct_count_data(c, r_.set.function_count, std::span<BreakFunction>(r_.set.functions),
                               r_.state.current_row(), r_.state.previous_row());
    const auto k = static_cast<std::size_t>(c);
    const bool first = c == B_;
    // Only the first detail page is opened here; later ones come from rollover.
    if (S_ == STYLE_DRILL && f_.rows == 1 && first) {
        r_.sequences[static_cast<std::size_t>(P_)] = 1;
        if (page_start(P_, "SQ0354") != 0) return -1;
    }
    std::FILE* s = page(S_ == STYLE_DRILL ? P_ : L_);
    switch (S_) {
        case STYLE_FORM:
            if (first) {
                html_table_width(p_, s, p_->taborder, 0);
                ++k_;
                record_rows(s);
            }
            return 0;
        case STYLE_LABEL:
            if (first) {
                // The grid has rowpages rows of labelsize cells: 10 rows of 3 hold 30 labels, so
                // label 31 (k_ = 30) starts a new table, and labels 1, 4 and 7 start a row.
                const int grid = p_->rowpages * p_->labelsize;
                if (k_ == 0 || k_ % grid == 0) {
                    // A new grid table; a full one ends first.
                    if (k_ != 0) html_table_end(s);
                    html_table_width(p_, s, p_->taborder, 0);
                    write_html_nl(s, "");
                }
                if (k_ % p_->labelsize == 0) html_grid_next_row(s);
                html_grid_cell(s);
                html_table(s, 0);
                ++k_;
                record_rows(s);
            }
            return 0;
        case STYLE_BREAK:
            if (first) {
                const TableHeader h = f_.header();
                if (k_ == 0 || new_table_) {
                    if (new_table_) html_table_end(s);
                    html_table_width(p_, s, p_->taborder, 0);
                    detail_header(p_, s, h.labels, h.alignments, h.widths, F_, f_.ncols);
                    new_table_ = false;
                }
                ++k_;
                html_row_color(p_, k_, s);
                // Fills the place of break values not written again: with Bs_ = 3 and one
                // collected cell, two empty cells come first.
                for (int i = pending_cells_; i < Bs_; ++i) write_html_brk_empty_col(s);
                put_text(s, pending_);
                pending_.clear();
                pending_cells_ = 0;
            }
            break;
        default:
            if (first) {
                const TableHeader h = f_.header();
                if (k_ == 0 || new_table_) {
                    // Tests k_ and not new_table_, because break_at may have ended the table
                    // already and set k_ to 0.
                    if (k_ != 0) html_table_end(s);
                    html_table_width(p_, s, p_->taborder, 0);
                    detail_header(p_, s, h.labels, h.alignments, h.widths, B_, f_.ncols);
                    new_table_ = false;
                }
                ++k_;
                html_row_color(p_, k_, s);
            }
            break;
    }
    html_format_col(p_, s, c, r_.state.current(c), f_.data_kinds[k], 0, f_.formats, f_.conditions[k],
                    f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], f_.alignments[k], f_.widths[k], 0);
    if (c == f_.ncols - 1) html_row_end(s);
    return 0;
}

StepExit DrillToStyle::rows() {
    const auto functions = std::span<BreakFunction>(r_.set.functions);
    const int n = f_.ncols;
    while (f_.next_row()) {
        const int row = f_.rows;
        f_.write_csv();
        // q becomes the highest level that changed in this row and is 0 until then; unchanged
        // records that a column before the first change kept its value.
        int q = 0;
        bool unchanged = false;
        for (int c = 0; c < n; ++c) {
            calc_break_function(c, row, r_.set.function_count, r_.state.current_row(), r_.state.previous_row(),
                                functions);
            if (c >= B_) {
                if (detail_cell(c) != 0) return StepExit::general;
                continue;
            }
            int lev = 0, first = 0, end = 0;
            get_blevel(c, f_.level_counts, N_, lev, first, end);
            const int pg = S_ != STYLE_DRILL && lev > L_ ? L_ : lev;
            if (row == 1) {
                // In the first row, a level's page is opened at the level's first column, before a
                // cell is written to it. Page 1 is open already, and later pages come from
                // rollover.
                if (lev >= 2 && c == first && lev <= P_ && (S_ == STYLE_DRILL || lev <= L_) &&
                    page_start(lev, "SQ0352") != 0)
                    return StepExit::general;
                if (write_cell(c, lev, first, pg) != 0) return StepExit::general;
            } else if (r_.state.changed(c)) {
                if (q == 0) q = lev;
                if (q == lev && c != first && unchanged) return step_exit(engine_error(p_, "SQ0353"));
                // Runs at the highest changed level and covers the deeper ones, whose columns have
                // q below lev and just write their cells. keep(c) has not run yet, so the previous
                // row's value in this column still belongs to the ended group.
                if (q == lev && c == first && break_at(lev) != 0) return StepExit::general;
                if (write_cell(c, lev, first, pg) != 0) return StepExit::general;
            } else if (q == 0) {
                unchanged = true;
            } else if (write_cell(c, lev, first, pg) != 0) {
                return StepExit::general;
            }
            r_.state.keep(c);
        }
        std::FILE* s = page(L_);
        if (S_ == STYLE_LABEL) html_grid_cell_end(s);
        if (S_ == STYLE_FORM) html_table_end(s);
        if (S_ == STYLE_FORM || S_ == STYLE_LABEL) {
            // Forms and labels show every value in their records; the collected cells are not used.
            pending_.clear();
            pending_cells_ = 0;
        }
        // Checked after each row, so a write error such as a full disk can stop the run before the
        // pages are closed.
        for (int l = 0; l <= P_; ++l) {
            std::FILE* ps = page(l);
            if (ps != nullptr && std::ferror(ps)) {
                if (errno == 0) errno = EIO;
                if (check_error(p_) != 0) return StepExit::general;
            }
        }
        // With rowpages = 50, record 51 starts a new table. Forms have a table per record, and
        // labels count by grid.
        if (k_ > 0 && k_ % p_->rowpages == 0 && S_ != STYLE_FORM && S_ != STYLE_LABEL) new_table_ = true;
    }
    // The loop also ends when a fetch fails, so that case is told apart from the end of the data
    // here.
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int DrillToStyle::end() {
    std::FILE* top = page(1);
    // The top table still gets one row of empty cells, as wide as its header: one level-1 column
    // and two slots make three. Deeper pages are opened by the first row, so there are none to
    // close.
    if (f_.rows == 0) {
        write_html_nl(top, "");
        const int cells = static_cast<int>(r_.slots.size()) + f_.level_counts[0];
        for (int i = 0; i < cells; ++i) write_html_empty_col(top, p_, -1);
        html_row_end(top);
    } else {
        // No further row triggers a break, so the groups still open are ended here, from level 1
        // down.
        if (level_summaries(1) != 0) return -1;
        const bool aligned = r_.drill_summaries();
        const int level1 = f_.level_counts[0];
        for (int i = 0; i < r_.set.function_count; ++i) {
            const BreakFunction& fn = r_.set.functions[static_cast<std::size_t>(i)];
            if (fn.level != 0) continue;
            r_.summary_value(i, value_);
            const auto k = static_cast<std::size_t>(fn.column - 1);
            if (!aligned) {
                if (fn.hidden != 0) continue;
                write_html_nl(top, p_->scolor);
                const std::string label = fn.label == "null" ? std::string(fn.name) + " of " + f_.labels[k] : fn.label;
                html_bold_col_span(top, label, "", "", level1, ALIGN_LEFT, p_, -1);
                html_bold_col(top, value_, f_.prefixes[k], f_.suffixes[k], ALIGN_RIGHT, p_, fn.column - 1);
                html_row_end(top);
                continue;
            }
            for (int g = 0; g < r_.set.grand_count; ++g) {
                ReportSummary& rs = r_.set.grand[static_cast<std::size_t>(g)];
                if (rs.column != fn.column || rs.function != fn.function) continue;
                // The total is kept twice: as a finished cell for the output row and as plain text
                // for the summary formulas.
                get_html_bold_col(value_, rs.cell, f_.prefixes[k], f_.suffixes[k], ALIGN_RIGHT, p_, fn.column - 1);
                rs.number = value_;
            }
        }
        if (aligned) {
            if (r_.set.formula_count > 0 && calc_summary_formula(p_, r_.set, r_.state.formula_context()) != 0)
                return -1;
            output_drill_summary(p_, top,
                                 std::span<const ReportSummary>(r_.set.grand.data(), static_cast<std::size_t>(r_.set.grand_count)),
                                 level1, level1 + static_cast<int>(r_.slots.size()));
        }
        std::FILE* s = page(L_);
        if (S_ != STYLE_FORM) html_table_end(s);
        html_table(s, 0);
        write_summary_line(s, line_);
        // Starts at 2 because the top page still needs its table end and is finished by last_page.
        for (int j = 2; j <= P_; ++j) {
            if (page(j) == nullptr) continue;
            write_page_footer_info(p_, page(j));
            if (r_.close_page(j) != 0) return -1;
        }
    }
    html_centered_table_end(top);
    return f_.pages->last_page(0, f_.ncols, [this] { f_.send_alerts(); });
}

}  // namespace

int process_drill_to_style(INPUT* pinput, int member) {
    DrillToStyle report(pinput, member);
    return report.run();
}
