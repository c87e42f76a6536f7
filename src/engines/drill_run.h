// What the drill-down and drill-to-style engines share: the run record with its page tree
// (one open page per level, sequence numbers and row counters), the column set-up after the
// engine frame, the top page's header cells and summary slots, and the summary value of a
// finished group.
#pragma once

#include <array>
#include <cassert>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/break_state.h"
#include "engines/brkfun.h"
#include "engines/drill_summary.h"
#include "engines/skeleton.h"
#include "output/drill_label.h"
#include "core/file.h"

// Break levels a drill report may have.
inline constexpr int MAX_DRILL_LEVELS = 30;
// Page slots: the detail page (0), the levels 1 .. 30 and the detail level of a drill sub-style.
inline constexpr int DRILL_PAGE_SLOTS = MAX_DRILL_LEVELS + 2;
// The first column of a drill page is at least this wide (pixels).
inline constexpr int DRILL_FIRST_COLUMN_WIDTH = 300;

// A summary cell of the top page's header row.
struct HeaderSlot {
    int column = 0;  // 1-based
    int level = 0;
    int function = 0;
    int position = 0;  // 1-based place in the header row
};

// The run settings a drill run changes for itself; put back when the run ends, so the next
// member of a presentation starts from its own settings.
class DrillSettingsGuard {
public:
    explicit DrillSettingsGuard(INPUT* p) : p_(p), onepage_(p->onepage), pagenum_(p->pagenum), detail_(p->detail) {}
    ~DrillSettingsGuard() {
        p_->onepage = onepage_;
        p_->pagenum = pagenum_;
        p_->detail = detail_;
    }
    DrillSettingsGuard(const DrillSettingsGuard&) = delete;
    DrillSettingsGuard& operator=(const DrillSettingsGuard&) = delete;

private:
    INPUT* p_;
    int onepage_, pagenum_, detail_;
};

// One drill run.
class DrillRun {
public:
    DrillRun(INPUT* pinput, int member);
    ~DrillRun();
    DrillRun(const DrillRun&) = delete;
    DrillRun& operator=(const DrillRun&) = delete;

    // Refuses more break levels than the page tree holds, before any file is opened. 0, or -1
    // with the message set.
    int check_levels();
    // The steps after the frame's begin up to the first row.
    StepExit prepare();
    // Header cells of the top page (level-1 break columns, level-1 function and formula
    // labels) into out; fills slots and the header positions of the report summaries.
    // Returns the number of cells.
    int top_header(std::string& out);
    // Whether the report summaries go below the top table as aligned rows.
    bool drill_summaries() const;

    // Opens the page of level at path (replacing the one open). 0, or -1 (errno kept).
    int open_page(int level, const std::string& path);
    // Closes the page of level. 0, or -1 with the close judged by check_error.
    int close_page(int level);
    // Closes every page of levels 0 and 2 .. slots without footers (the failure paths).
    void close_all();
    std::FILE* stream(int level) const {
        assert(level >= 0 && level < DRILL_PAGE_SLOTS);
        return streams[static_cast<std::size_t>(level)];
    }

    // The value text of the group that just ended for function i (accumulators restart). 0.
    int summary_value(int i, std::string& out);
    // Keeps the number for the formulas of the function's break summary record.
    void keep_formula_number(int i, const std::string& text);
    // The writers' view of the tree.
    DrillTree tree();

    INPUT* p;
    int member;
    EngineFrame f;
    BreakState state;
    SummarySet set;
    DrillSummaryStore store;
    std::vector<HeaderSlot> slots;
    std::vector<int> header_alignments;
    std::array<std::FILE*, DRILL_PAGE_SLOTS> streams{};
    std::array<int, DRILL_PAGE_SLOTS> sequences{};
    std::array<int, DRILL_PAGE_SLOTS> row_counts{};
    std::array<std::string, DRILL_PAGE_SLOTS> paths;

private:
    std::array<File, DRILL_PAGE_SLOTS> files_;
    std::string page_name_;  // cur_page points into it
};

// Header cells of a drill page of level into out: the level's break columns, then a label cell
// per shown function and per formula of the level. Returns the number of cells.
int drill_column_header(INPUT* pinput, int level, std::span<const int> level_counts,
                        std::span<const int> header_alignments, std::span<const std::string> labels,
                        std::span<const BreakFunction> functions, int function_count,
                        std::span<const FormulaColumn> formulas, int formula_count, std::string& out);

// The label text of a summary function's header cell.
std::string drill_function_label(INPUT* pinput, const BreakFunction& function, const std::string& column_label);
