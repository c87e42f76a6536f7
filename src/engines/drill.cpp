// The drill-down report: a tree of pages instead of one paged table. The top page lists the
// groups of the first break level; each value links to the page of its groups at the next
// level, and the deepest level's values link to detail pages (or CSV detail files) holding
// the group's rows. Every page below the top leads back up and ends with its parent's
// summaries.
#include <cerrno>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/creatdir.h"
#include "core/files.h"
#include "core/sqmsg.h"
#include "engines/drill_run.h"
#include "engines/engines.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/drill_label.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/sendfile.h"

namespace {

// detail= values.
constexpr int DETAIL_NONE = 0;
// Detail rows go to HTML pages, one page for each group of the deepest level.
constexpr int DETAIL_PAGES = 1;
// Detail rows go to delimited text files instead, which get no page header, summaries or footer.
constexpr int DETAIL_CSV = 2;

// Writes several pages at once while reading the rows a single time. Stream 1 is the top page,
// streams 2 to levels_ are the current pages of the deeper levels, and stream 0 is the current
// detail page or file. When a group ends, the pages below its level are finished and replaced by
// new ones with the next sequence number.
class DrillReport {
public:
    DrillReport(INPUT* pinput, int member) : guard_(pinput), r_(pinput, member), p_(pinput), f_(r_.f) {}
    int run();

private:
    int start();
    StepExit rows();
    int end();
    int cell(int column, int level, int first, bool link);
    int start_level_page(int level);
    int open_level_page(int level, const char* id);
    int open_detail(const char* id);
    int start_detail_page();
    int start_detail_file();
    int detail_columns(int column);
    int break_at(int level);
    int group_summaries(int from_level, bool at_end);
    std::string page_name(int level, bool path);
    // The stream can be null before the page of that level is first opened.
    std::FILE* page(int level) const { return r_.stream(level); }

    // The order of these members matters: the guard is built first and destroyed last, so it spans
    // the whole life of the run, and f_ refers to a part of r_, which therefore has to exist
    // before it.
    DrillSettingsGuard guard_;
    DrillRun r_;
    INPUT* p_;
    EngineFrame& f_;
    int levels_ = 0;
    // Rows in the current detail table; it drives the row colours and the table split.
    int detail_rows_ = 0;
    // Set when a detail table is full. The next table is opened only when another row arrives.
    bool new_table_ = false;
    // Text buffers reused from cell to cell. value_ is overwritten by each summary and by the
    // detail page heading, so its content must be used before the next of these steps.
    std::string header_;
    std::string link_;
    std::string value_;
    std::string escape_scratch_;
};

// The level checks come before the frame begins, so a refused setting leaves before any page
// stream is taken. The frame is then handed the steps to prepare, read and end, and a function
// that closes the pages.
int DrillReport::run() {
    if (r_.check_levels() != 0 || check_function_levels(p_) != 0) return -1;
    if (f_.begin() != 0) return -1;
    // Drill pages are never split into numbered pages.
    p_->onepage = 1;
    p_->pagenum = 0;
    // With office97 at 1, CSV detail files are replaced by detail pages, before any page name is
    // built.
    if (p_->detail == DETAIL_CSV && p_->office97 == 1) p_->detail = DETAIL_PAGES;
    // The top page is the frame's own output; the level pages this class opens itself start at
    // level 2.
    r_.streams[1] = f_.pages->stream();
    const auto prepare = [this] {
        const StepExit exit = r_.prepare();
        if (exit != StepExit::ok) return exit;
        return step_exit(start());
    };
    return f_.run({prepare, [this] { return rows(); }, [this] { return end(); }, [this] { r_.close_all(); }});
}

// The page of level (0: detail) with its current sequence number: the link text from the
// output name, or the file path from the base path.
std::string DrillReport::page_name(int level, bool path) {
    std::string name;
    // A link is written before its child page is opened on the first row, so a sequence still at 0
    // has to yield the name of page 1. Later the child is opened first and its number is current.
    const int seq = std::max(r_.sequences[static_cast<std::size_t>(level)], 1);
    constr_drill_file(p_, name, path ? f_.base : p_->repname, r_.member, level, seq);
    // Swaps the last four characters of the name, which must therefore have at least four.
    if (level == 0 && p_->detail == DETAIL_CSV) name.replace(name.size() - 4, 4, ".csv");
    return name;
}

int DrillReport::start() {
    // The level count is copied here because start runs after the run has been prepared.
    levels_ = f_.levels;
    // The header text is built first, since the title row needs its number of cells. The table
    // opened below stays open until end().
    const int cells = r_.top_header(header_);
    std::FILE* top = page(1);
    write_page_header_info(p_, top, 0, 1, 0, "");
    html_center(top);
    html_table_width(p_, top, p_->taborder, 0);
    html_report_title_20(p_, top, cells, p_->reptitle);
    html_header_row(top, p_->hcolor, header_);
    csv_header(p_, std::span<const std::string>(f_.labels.data(), static_cast<std::size_t>(f_.ncols)));
    header_.clear();
    return 0;
}

int DrillReport::start_level_page(int level) {
    std::FILE* s = page(level);
    write_page_header_info(p_, s, 0, level, r_.sequences[static_cast<std::size_t>(level)],
                           r_.paths[static_cast<std::size_t>(level)]);
    html_center(s);
    html_table_width(p_, s, p_->taborder, 0);
    // The column header is built before the up label because its cell count gives the width of
    // that label, but it is written after it.
    const int cells = drill_column_header(p_, level, f_.level_counts, r_.header_alignments, f_.labels,
                                          r_.set.functions, r_.set.function_count, r_.set.formulas,
                                          r_.set.formula_count, header_);
    if (write_drill_up_label(p_, r_.tree(), level, cells, levels_) < 0) return -1;
    html_header_row(s, p_->hcolor, header_);
    return 0;
}

int DrillReport::open_level_page(int level, const char* id) {
    // The number is raised before the name is built, so each group gets a new file. Resetting the
    // row count makes the row colours start again on the new page.
    ++r_.sequences[static_cast<std::size_t>(level)];
    r_.row_counts[static_cast<std::size_t>(level)] = 0;
    // The message number comes from the caller and tells a failure on the first row from one at a
    // break.
    if (r_.open_page(level, page_name(level, true)) != 0) return engine_error(p_, id);
    return start_level_page(level);
}

int DrillReport::open_detail(const char* id) {
    // Works like open_level_page for index 0; the detail setting then decides whether the stream
    // starts as a page or as a CSV file.
    ++r_.sequences[0];
    if (r_.open_page(0, page_name(0, true)) != 0) return engine_error(p_, id);
    return p_->detail == DETAIL_CSV ? start_detail_file() : start_detail_page();
}

int DrillReport::start_detail_page() {
    std::FILE* s = page(0);
    write_page_header_info(p_, s, 0, 0, r_.sequences[0], r_.paths[0]);
    html_center(s);
    html_table_width(p_, s, p_->taborder, 0);
    // With 5 columns of which 2 are break columns, the heading spans 3 cells.
    const int details = f_.ncols - f_.break_columns;
    // With one level the parent is the top page, so the link back is built here and shows the
    // value of column 0. The page is opened after the row was fetched, so that value belongs to
    // the group now starting.
    if (levels_ == 1) {
        std::string handler;
        std::string url;
        build_href_path(p_, drill_top_page_name(p_), url);
        getAssignedCGIScript(p_, url, &handler);
        format_num_col(p_, value_, r_.state.current(0), f_.data_kinds[0], f_.formats, f_.precisions[0], f_.scales[0],
                       0);
        html_text_in_place(value_, escape_scratch_);
        put_text(s, "<TR BGCOLOR=" + p_->hcolor + "><TH ALIGN=CENTER COLSPAN=" + std::to_string(details) +
                        "><A HREF=\"" + url + "\" " + handler + ">" + f_.labels[0] + ": " + f_.prefixes[0] + value_ +
                        f_.suffixes[0] + "</a></TH></TR>");
    } else if (write_drill_up_label(p_, r_.tree(), 0, details, levels_) < 0) {
        return -1;
    }
    detail_header(p_, s, f_.labels, f_.alignments, f_.widths, f_.break_columns, f_.ncols);
    // A new page begins with its own table, so a split left pending by the previous group is
    // dropped.
    detail_rows_ = 0;
    new_table_ = false;
    return 0;
}

int DrillReport::start_detail_file() {
    std::FILE* s = page(0);
    // The first field is the first column of the deepest level. With level counts 1 and 2 there
    // are 3 break columns, and 3 - 2 gives column 1. detail_columns picks the same column for the
    // data lines, so header and data stay in step.
    std::string line = f_.labels[static_cast<std::size_t>(f_.break_columns - f_.level_counts[static_cast<std::size_t>(levels_ - 1)])];
    for (int c = f_.break_columns; c < f_.ncols; ++c) line += p_->csvdelimiter + f_.labels[static_cast<std::size_t>(c)];
    return put_text(s, line + "\n") < 0 ? -1 : 0;
}

// A break column's cell on the page of its level; at the level's first column a new row with
// the link to the child page.
int DrillReport::cell(int c, int level, int first, bool) {
    std::FILE* s = page(level);
    const auto k = static_cast<std::size_t>(c);
    // Further columns of the level join the row that its first column opened, without a link.
    if (c != first) {
        html_format_col(p_, s, c, r_.state.current(c), f_.data_kinds[k], 0, f_.formats, f_.conditions[k],
                        f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], f_.alignments[k], f_.widths[k],
                        0);
        return 0;
    }
    // Counts the rows of this level's current page. The row started here stays open so that the
    // group's summaries can be added when the group ends.
    int& rows = r_.row_counts[static_cast<std::size_t>(level)];
    ++rows;
    html_row_color(p_, rows, s);
    // The remainder leads from the deepest level to index 0, the detail page. With 3 levels, 1
    // gives 2, 2 gives 3, and 3 gives 4 % 4 = 0.
    const int child = (level + 1) % (levels_ + 1);
    // Without detail output the deepest level has no child page, so its values get an empty link.
    if (child == 0 && p_->detail == DETAIL_NONE) link_.clear();
    else link_ = page_name(child, false);
    html_format_href_col(p_, s, c, r_.state.current(c), f_.data_kinds[k], 1, f_.formats, f_.conditions[k],
                         f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], f_.alignments[k],
                         f_.widths[k], link_, 0);
    return 0;
}

// Summary values of every break function of from_level or deeper for the groups that end:
// shown ones at the end of their group's row, all kept in the store.
int DrillReport::group_summaries(int from_level, bool at_end) {
    for (int i = 0; i < r_.set.function_count; ++i) {
        const BreakFunction& fn = r_.set.functions[static_cast<std::size_t>(i)];
        // Level 0 stands for the whole report; end() handles those functions.
        if (fn.level < from_level || fn.level == 0) continue;
        if (at_end && fn.hidden != 0) continue;
        r_.summary_value(i, value_);
        r_.keep_formula_number(i, value_);
        // Function columns count from 1, the prefix and suffix lists from 0.
        const auto k = static_cast<std::size_t>(fn.column - 1);
        if (fn.hidden == 0)
            write_SF_Sum_Value(p_, page(fn.level), fn.format, 0, 1, f_.prefixes[k].c_str(), value_.c_str(),
                               f_.suffixes[k].c_str());
        store_drill_summary(value_, fn.level, fn.function, fn.column, fn.format, r_.store);
    }
    // Formulas come after the loop above because they need the numbers it has kept for the
    // functions.
    for (int l = from_level; l <= levels_; ++l)
        if (r_.set.formula_count > 0 &&
            calc_formula_value(p_, r_.set, l, f_.prefixes, f_.suffixes, page(l)) != 0)
            return -1;
    // The rows are closed last, as both summary and formula cells belong to the row that cell()
    // opened.
    for (int l = levels_; l >= from_level; --l) html_row_end(page(l));
    return 0;
}

DrillSummaryColumns summary_columns(DrillRun& r) {
    DrillSummaryColumns c;
    c.level_counts = std::span<const int>(r.f.level_counts.data(), static_cast<std::size_t>(r.f.levels));
    // The previous row is used because the current one already belongs to the next group when a
    // break is noticed.
    c.previous = r.state.previous_row();
    c.prefixes = r.f.prefixes;
    c.suffixes = r.f.suffixes;
    return c;
}

int DrillReport::break_at(int level) {
    // This comes first, since the summaries written on the pages below are read from the store it
    // fills.
    if (group_summaries(level, false) != 0) return -1;
    const DrillSummaryColumns columns = summary_columns(r_);
    // The page of the breaking level stays open and gets a new row. With 3 levels, a break at
    // level 2 replaces page 3 and the detail page, while pages 1 and 2 go on. Going downwards
    // gives each parent its new sequence number before its child writes the label leading up.
    for (int m = level + 1; m <= levels_; ++m) {
        write_drill_summary(p_, page(m), m, columns, r_.store, r_.set.functions, r_.set.function_count);
        write_page_footer_info(p_, page(m));
        if (r_.close_page(m) != 0) return -1;
        if (open_level_page(m, "SQ0354") != 0) return -1;
    }
    if (p_->detail == DETAIL_PAGES || p_->detail == DETAIL_CSV) {
        // A CSV file is closed without summaries or a footer, so it holds just its header and data
        // lines.
        if (p_->detail == DETAIL_PAGES) {
            write_drill_detail_summary(p_, page(0), levels_, f_.level_counts, r_.store, r_.set.functions,
                                       r_.set.function_count, f_.ncols);
            write_page_footer_info(p_, page(0));
        }
        if (r_.close_page(0) != 0) return -1;
        if (open_detail("SQ0355") != 0) return -1;
    }
    // Distinct counts start again only after the values of the ended group have been taken above.
    reset_distinct_count_col(r_.set.function_count, r_.set.functions, r_.state.previous_row(), f_.break_columns);
    return 0;
}

int DrillReport::detail_columns(int c) {
    const auto functions = std::span<BreakFunction>(r_.set.functions);
    // Needed for distinct counts even without detail output, so it stands before the early return.
    backup_distinct_count_data(c, r_.set.function_count, functions, r_.state.current_row(), r_.state.previous_row());
    if (p_->detail == DETAIL_NONE) return 0;
    // Opens the first detail output, once the break cells of row 1 are done; break_at opens the
    // later ones.
    if (f_.rows == 1 && c == f_.break_columns && open_detail("SQ0356") != 0) return -1;
    std::FILE* s = page(0);
    const auto k = static_cast<std::size_t>(c);
    if (p_->detail == DETAIL_CSV) {
        // Each CSV line starts with the value of the deepest level's first column. An empty value
        // is replaced by the same text for every such line, so the field is not left blank.
        if (c == f_.break_columns) {
            const int parent_column = f_.break_columns - f_.level_counts[static_cast<std::size_t>(levels_ - 1)];
            const char* parent = r_.state.current(parent_column);
            csv_Delimiter_Out_File(s, "", p_->csvdelimiter, *parent == '\0' ? NULL_LINK_TEXT : parent,
                                   p_->double_quote_csv);
        }
        csv_Delimiter_Out_File(s, p_->csvdelimiter, p_->csvdelimiter, std::string_view(r_.state.current(c)),
                               p_->double_quote_csv);
        if (c == f_.ncols - 1) put_text(s, "\n");
        return 0;
    }
    if (c == f_.break_columns) {
        // Splits a long group into several tables, repeating the column header. Waiting for the
        // next row avoids an empty table after the last one.
        if (new_table_) {
            html_table_end(s);
            html_table_width(p_, s, p_->taborder, 0);
            detail_header(p_, s, f_.labels, f_.alignments, f_.widths, f_.break_columns, f_.ncols);
            new_table_ = false;
        }
        ++detail_rows_;
        html_row_color(p_, detail_rows_, s);
    }
    html_format_col(p_, s, c, r_.state.current(c), f_.data_kinds[k], 0, f_.formats, f_.conditions[k],
                    f_.prefixes[k], f_.suffixes[k], f_.precisions[k], f_.scales[k], f_.alignments[k], f_.widths[k], 0);
    if (c == f_.ncols - 1) {
        html_row_end(s);
        // rowpages is at least 1 here: the frame gives it its default.
        if (detail_rows_ % p_->rowpages == 0) {
            // With rowpages 20, row 20 sets the flag and row 21 opens the second table; a group of
            // exactly 20 rows keeps one table.
            new_table_ = true;
            detail_rows_ = 0;
        }
    }
    return 0;
}

// The fetch loop.
StepExit DrillReport::rows() {
    const auto functions = std::span<BreakFunction>(r_.set.functions);
    const int n = f_.ncols;
    while (f_.next_row()) {
        const int row = f_.rows;
        f_.write_csv();
        // The level at which this row differs from the one before, or 0 while no difference has
        // been found.
        int found = 0;
        for (int c = 0; c < n; ++c) {
            calc_break_function(c, row, r_.set.function_count, r_.state.current_row(), r_.state.previous_row(),
                                functions);
            if (c >= f_.break_columns) {
                // The continue below skips keep() for detail columns, so that call stores only
                // break columns.
                if (detail_columns(c) != 0) return StepExit::general;
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(c, f_.level_counts, levels_, level, first, end);
            // The first row has nothing to be compared with, so all its break cells are written.
            // Each deeper level opens its page at its first column, before the cell goes there.
            if (row == 1) {
                if (c == first && level >= 2 && open_level_page(level, "SQ0380") != 0) return StepExit::general;
                cell(c, level, first, true);
            } else if (found == 0) {
                if (r_.state.changed(c)) {
                    // The columns of one break level must change together.
                    if (c != first) return step_exit(engine_error(p_, "SQ0353"));
                    found = level;
                    // The pages below are replaced before the cell is written, so its link carries
                    // the number of the new child page.
                    if (break_at(level) != 0) return StepExit::general;
                    cell(c, level, first, true);
                }
            } else {
                // After a break all columns to the right are written even when equal. Going from
                // East, Paris to West, Paris, the unchanged Paris still needs a row on the new
                // page of level 2.
                cell(c, level, first, true);
            }
            // Kept only now: the break handling above still needs the old value for the summaries
            // of the ended group.
            r_.state.keep(c);
        }
        // The writes above are not checked one by one. A stream remembers its error, so one look
        // after each row finds it; errno may be 0 by then, and EIO takes its place.
        for (int l = 0; l <= levels_; ++l) {
            std::FILE* s = page(l);
            if (s != nullptr && std::ferror(s)) {
                if (errno == 0) errno = EIO;
                if (check_error(p_) != 0) return StepExit::general;
            }
        }
    }
    // The loop also stops when a fetch fails, so a failure has to be told from the end of the
    // rows.
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int DrillReport::end() {
    std::FILE* top = page(1);
    // Without rows no page below the top was opened, so a single row of empty cells completes the
    // top table.
    if (f_.rows == 0) {
        write_html_nl(top, "");
        const int cells = static_cast<int>(r_.slots.size()) + f_.level_counts[0];
        for (int i = 0; i < cells; ++i) write_html_empty_col(top, p_, -1);
        html_row_end(top);
    } else {
        // The last groups are not followed by a changed row, so they are finished here from level
        // 1 down.
        if (group_summaries(1, true) != 0) return -1;
        // Report-level summaries.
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
                // A label of exactly "null" is replaced by a text such as "Sum of Amount", made of
                // the function name and the column label.
                const std::string label =
                    fn.label == "null" ? std::string(fn.name) + " of " + f_.labels[k] : fn.label;
                html_bold_col_span(top, label, "", "", level1, ALIGN_LEFT, p_, -1);
                write_SF_Sum_Value(p_, top, fn.format, 0, 1, f_.prefixes[k].c_str(), value_.c_str(),
                                   f_.suffixes[k].c_str());
                html_row_end(top);
                continue;
            }
            for (int g = 0; g < r_.set.grand_count; ++g) {
                ReportSummary& rs = r_.set.grand[static_cast<std::size_t>(g)];
                // An entry belongs to this function only if both column and function match, as one
                // column can have several functions.
                if (rs.column != fn.column || rs.function != fn.function) continue;
                get_EF_html_bold_align_col(value_, rs.cell, f_.prefixes[k], f_.suffixes[k], p_, fn.column - 1,
                                           ALIGN_RIGHT);
                // The plain value is stored beside the formatted cell.
                rs.number = value_;
            }
        }
        if (aligned) {
            // Summary formulas wait until the loop has filled the grand entries, and run before
            // those entries are written.
            if (r_.set.formula_count > 0 && calc_summary_formula(p_, r_.set, r_.state.formula_context()) != 0)
                return -1;
            output_drill_summary(p_, top, std::span<const ReportSummary>(r_.set.grand.data(),
                                                                       static_cast<std::size_t>(r_.set.grand_count)),
                                 level1, level1 + static_cast<int>(r_.slots.size()));
        }
        if (p_->detail == DETAIL_PAGES) {
            write_drill_detail_summary(p_, page(0), levels_, f_.level_counts, r_.store, r_.set.functions,
                                       r_.set.function_count, f_.ncols);
            write_page_footer_info(p_, page(0));
        }
        // With no detail output stream 0 was not opened, so there is nothing to close.
        if (p_->detail != DETAIL_NONE && r_.close_page(0) != 0) return -1;
        const DrillSummaryColumns columns = summary_columns(r_);
        // The pages still open get their parent's summaries and a footer as at a break, but no
        // successor.
        for (int m = 2; m <= levels_; ++m) {
            write_drill_summary(p_, page(m), m, columns, r_.store, r_.set.functions, r_.set.function_count);
            write_page_footer_info(p_, page(m));
            if (r_.close_page(m) != 0) return -1;
        }
    }
    // The top table is closed after all summaries, then the frame finishes the page and is given
    // the sending of the alerts as a callback.
    html_centered_table_end(top);
    return f_.pages->last_page(0, f_.ncols, [this] { f_.send_alerts(); });
}

}  // namespace

int process_drill_report(INPUT* pinput, int member) {
    DrillReport report(pinput, member);
    return report.run();
}
