/*
 * Prepares a drill report's columns and break levels, builds its header rows and manages one open
 * page file per level. check_levels comes before output is opened; prepare then fills the frame,
 * the summary set and the header alignments that the other methods read. top_header turns the
 * summary set into header cells and records their positions, from which drill_summaries decides
 * how the report totals are laid out. open_page and close_page keep a slot's owning file and its
 * raw stream pointer in step, and tree hands the streams and the current row to the cell writers.
 */
#include "engines/drill_run.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "engines/brkinfo.h"
#include "core/audit.h"
#include "core/creatdir.h"
#include "core/files.h"
#include "core/strclean.h"
#include "output/cellfmt.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/sendfile.h"

namespace {

// rpt_compatibility option: a function's header label is followed by the column label.
constexpr int COMPAT_LABEL_WITH_COLUMN = 1;

// The text of a level with zero or negative columns (no catalog entry of its own).
constexpr const char* ZERO_BREAK_COLUMNS =
    "Error: QUOR-0315: Internal error,  break columns contain zero or negative column value\n";

}  // namespace

// state is built on f, so f has to stay declared before it in the class: members are initialised
// in declaration order, whatever this list says.
DrillRun::DrillRun(INPUT* pinput, int member_index)
    : p(pinput), member(member_index), f(pinput, member_index, false), state(f) {}

// p outlives the run, while cur_page may point into page_name_, which dies with this object. The
// range test clears the pointer only if it lies inside this run's buffer, so a page name set
// elsewhere is left alone.
DrillRun::~DrillRun() {
    close_all();
    if (!page_name_.empty() && p->cur_page >= page_name_.data() && p->cur_page <= page_name_.data() + page_name_.size())
        p->cur_page = nullptr;
}

int DrillRun::check_levels() {
    std::vector<int> counts(MAX_REPORT_COLUMNS);
    int levels = 0;
    // A malformed list is reported later, at its place in the run.
    if (get_break_info(p, counts, levels) != 0) {
        p->errmsg.clear();
        p->error = 0;
        return 0;
    }
    if (levels <= MAX_DRILL_LEVELS) return 0;
    set_errmsg(p, "Error: A drill report allows at most " + std::to_string(MAX_DRILL_LEVELS) + " break levels\n");
    audit_info(p, 1, AUDIT_REPORT_ERROR, 0, 0);
    return -1;
}

StepExit DrillRun::prepare() {
    if (f.read_formats() != 0) return StepExit::general;
    if (f.parse() != 0) return StepExit::database;
    if (f.describe_define() != 0) return StepExit::general;
    if (f.read_labels(false) != 0) return StepExit::general;
    if (f.execute() != 0) return StepExit::database;
    f.column_layout();
    if (f.read_breaks() != 0) return StepExit::general;
    if (f.levels < 1) return step_exit(engine_error(p, "SQ0388"));
    // check_levels lets an unreadable break list pass, so the limit is tested again on the levels
    // actually read. Page slots are indexed by level and would be overrun beyond it.
    if (f.levels > MAX_DRILL_LEVELS)
        return step_exit(set_errmsg(p, "Error: A drill report allows at most " + std::to_string(MAX_DRILL_LEVELS) + " break levels\n"));
    for (int l = 0; l < f.levels; ++l)
        if (f.level_counts[static_cast<std::size_t>(l)] < 1) return step_exit(set_errmsg(p, ZERO_BREAK_COLUMNS));
    if (get_formula_function_info(p, set, f.break_columns, f.ncols) != 0) return StepExit::general;
    if (get_sumfun_info(p, set) != 0) return StepExit::general;
    // At least one column must remain after the break columns: of 3 columns, 2 may be break
    // columns, but not all 3.
    if (f.break_columns >= f.ncols) return step_exit(engine_error(p, "SQ0375"));
    if (f.read_conditions(true) != 0) return StepExit::general;
    // A width of zero or less is left as it is; 120 becomes 300, and 450 stays.
    if (f.widths[0] > 0 && f.widths[0] < DRILL_FIRST_COLUMN_WIDTH) f.widths[0] = DRILL_FIRST_COLUMN_WIDTH;
    if (f.alloc_previous() != 0) return StepExit::general;
    // The header gets its own copy, so the centring below does not touch f.alignments, which tree
    // passes on for the value cells.
    header_alignments.assign(f.alignments.begin(), f.alignments.end());
    // Break values head their rows: a right-aligned header becomes centred.
    for (int c = 0; c < f.break_columns; ++c)
        if (header_alignments[static_cast<std::size_t>(c)] == ALIGN_RIGHT) header_alignments[static_cast<std::size_t>(c)] = ALIGN_CENTER;
    state.bind();
    return StepExit::ok;
}

// Slot positions continue the count of the break cells: with two level-1 break columns and two
// shown functions, the functions take positions 3 and 4 and the result is 4. Formulas follow in
// the same count. Hidden functions get neither cell nor slot.
int DrillRun::top_header(std::string& out) {
    out.clear();
    slots.clear();
    std::string cell;
    const int level1 = f.level_counts[0];
    int cells = 0;
    for (int c = 0; c < level1; ++c) {
        const auto k = static_cast<std::size_t>(c);
        get_html_bold_col(f.labels[k], cell, "", "", header_alignments[k], p, c);
        out += cell;
        ++cells;
    }
    for (int i = 0; i < set.function_count; ++i) {
        const BreakFunction& fn = set.functions[static_cast<std::size_t>(i)];
        if (fn.level != 1 || fn.hidden != 0) continue;
        const std::string text = drill_function_label(p, fn, f.labels[static_cast<std::size_t>(fn.column - 1)]);
        get_SF_Sum_Label(p, &cell, fn.format, 0, text.c_str(), nullptr, nullptr, nullptr, "3");
        out += cell;
        slots.push_back({fn.column, fn.level, fn.function, ++cells});
    }
    for (int i = 0; i < set.formula_count; ++i) {
        FormulaColumn& fm = set.formulas[static_cast<std::size_t>(i)];
        if (fm.level != 1) continue;
        const std::string text = fm.label.rfind("null", 0) == 0 ? f.labels[static_cast<std::size_t>(fm.column - 1)] : fm.label;
        get_SF_Sum_Label(p, &cell, fm.format, 0, text.c_str(), nullptr, nullptr, nullptr, "3");
        out += cell;
        slots.push_back({fm.column, fm.level, fm.function, ++cells});
    }
    // The report summaries' header positions (kept in their level field).
    for (int g = 0; g < set.grand_count; ++g) {
        ReportSummary& r = set.grand[static_cast<std::size_t>(g)];
        // Stays 0 for a total that has no matching cell in the header row.
        r.level = 0;
        for (const HeaderSlot& s : slots)
            if (s.column == r.column && s.function == r.function && s.level == 1) r.level = s.position;
    }
    return cells;
}

bool DrillRun::drill_summaries() const {
    return slots.size() >= 2 || (slots.size() == 1 && set.formula_count > 0);
}

// The stream pointer is cleared before the old file is closed, so a failed open leaves the slot
// empty instead of pointing at a closed stream. The file is opened at its staged path, while paths
// keeps the path as given.
int DrillRun::open_page(int level, const std::string& path) {
    // Slot 1 is the top page, which the frame's page set owns.
    assert(level >= 0 && level < DRILL_PAGE_SLOTS && level != 1);
    const auto k = static_cast<std::size_t>(level);
    streams[k] = nullptr;
    files_[k].close();
    // A negative cache size counts as 0; cast directly, -1 would become a huge unsigned size.
    const auto buffer = static_cast<std::size_t>(std::max(p->buffer_cache_size, 0));
    if (files_[k].open(staged_output_path(p, path), "w", buffer) != 0) {
        // The user's folders may not exist yet (a presentation member opens no first page).
        create_dir(p);
        if (files_[k].open(staged_output_path(p, path), "w", buffer) != 0) return -1;
    }
    streams[k] = files_[k].get();
    paths[k] = path;
    set_cur_page(p, path, page_name_, PAGE_PATH_MAX);
    return 0;
}

int DrillRun::close_page(int level) {
    assert(level >= 0 && level < DRILL_PAGE_SLOTS && level != 1);
    const auto k = static_cast<std::size_t>(level);
    streams[k] = nullptr;
    // Cleared first so that a value left by an earlier call is not taken for the cause of this
    // close; a failure that sets none is reported as EIO.
    errno = 0;
    if (files_[k].close() != 0) {
        if (errno == 0) errno = EIO;
        return check_error(p) != 0 ? -1 : 0;
    }
    return 0;
}

// Close results are ignored, as the destructor calls this too and has no way to return an error.
// Pages whose close must be judged go through close_page.
void DrillRun::close_all() {
    for (std::size_t k = 0; k < files_.size(); ++k) {
        // Slot 1 is the top page, which the frame's page set owns (or the shared compound stream).
        if (k == 1) continue;
        streams[k] = nullptr;
        files_[k].close();
    }
}

int DrillRun::summary_value(int i, std::string& out) {
    state.summary_text(set, i, out);
    remove_white(out);
    return 0;
}

// A record belongs to function i through its index field; the loop does not stop at the first
// match, so several records of one function get the same number.
void DrillRun::keep_formula_number(int i, const std::string& text) {
    if (set.formula_count == 0) return;
    for (int b = 0; b < set.break_count; ++b) {
        BreakSummary& s = set.breaks[static_cast<std::size_t>(b)];
        if (s.index == i) {
            s.number = text;
            s.display = text;
        }
    }
}

// Built anew for each use, because the current row, the streams and the sequence numbers change
// during the run. The spans borrow the frame's arrays, so a tree must not outlive the run.
DrillTree DrillRun::tree() {
    const auto n = static_cast<std::size_t>(f.ncols);
    DrillTree t;
    t.streams = streams;
    t.sequences = sequences;
    t.row_counts = row_counts;
    t.level_counts = std::span<const int>(f.level_counts.data(), static_cast<std::size_t>(f.levels));
    t.levels = f.levels;
    t.member = member;
    t.column_count = f.ncols;
    t.values = state.current_row();
    t.labels = std::span<const std::string>(f.labels.data(), n);
    t.prefixes = std::span<const std::string>(f.prefixes.data(), n);
    t.suffixes = std::span<const std::string>(f.suffixes.data(), n);
    t.data_kinds = std::span<const int>(f.data_kinds.data(), n);
    t.alignments = std::span<const int>(f.alignments.data(), n);
    t.precisions = std::span<const int>(f.precisions.data(), n);
    t.scales = std::span<const int16_t>(f.scales.data(), n);
    t.widths = std::span<const int>(f.widths.data(), n);
    t.formats = f.formats;
    return t;
}

std::string drill_function_label(INPUT* pinput, const BreakFunction& f, const std::string& column_label) {
    // A label beginning with null counts as none: a function named Sum on column Amount gives "Sum
    // of Amount". With the option bit set, the label Total gives "Total Amount", otherwise just
    // "Total".
    if (f.label.rfind("null", 0) == 0) return std::string(f.name) + " of " + column_label;
    if ((pinput->rpt_compatibility & COMPAT_LABEL_WITH_COLUMN) != 0) return f.label + " " + column_label;
    return f.label;
}

int drill_column_header(INPUT* pinput, int level, std::span<const int> level_counts,
                        std::span<const int> header_alignments, std::span<const std::string> labels,
                        std::span<const BreakFunction> functions, int function_count,
                        std::span<const FormulaColumn> formulas, int formula_count, std::string& out) {
    // The level's columns start after those of the levels above: with counts 2, 1, 3, level 3
    // starts at index 3 and takes three columns. A level beyond the list has no break columns and
    // gets function and formula cells only.
    out.clear();
    int first = 0;
    for (int l = 1; l < level && static_cast<std::size_t>(l - 1) < level_counts.size(); ++l)
        first += level_counts[static_cast<std::size_t>(l - 1)];
    const int count = static_cast<std::size_t>(level - 1) < level_counts.size() ? level_counts[static_cast<std::size_t>(level - 1)] : 0;
    int cells = 0;
    std::string cell;
    for (int c = first; c < first + count && static_cast<std::size_t>(c) < labels.size(); ++c) {
        get_html_bold_col(labels[static_cast<std::size_t>(c)], cell, "", "", header_alignments[static_cast<std::size_t>(c)],
                          pinput, c);
        out += cell;
        ++cells;
    }
    for (int i = 0; i < function_count && static_cast<std::size_t>(i) < functions.size(); ++i) {
        const BreakFunction& f = functions[static_cast<std::size_t>(i)];
        if (f.level != level || f.hidden != 0) continue;
        const std::string text = drill_function_label(pinput, f, labels[static_cast<std::size_t>(f.column - 1)]);
        get_SF_Sum_Label(pinput, &cell, f.format, 0, text.c_str(), nullptr, nullptr, nullptr, "3");
        out += cell;
        ++cells;
    }
    for (int i = 0; i < formula_count && static_cast<std::size_t>(i) < formulas.size(); ++i) {
        const FormulaColumn& f = formulas[static_cast<std::size_t>(i)];
        if (f.level != level) continue;
        const std::string text = f.label.rfind("null", 0) == 0 ? labels[static_cast<std::size_t>(f.column - 1)] : f.label;
        get_SF_Sum_Label(pinput, &cell, f.format, 0, text.c_str(), nullptr, nullptr, nullptr, "3");
        out += cell;
        ++cells;
    }
    return cells;
}
