// What drill pages carry besides plain cells: the drill-up rows that lead back to the upper
// levels, the header row of a drill page, and the master blocks of master-detail pages and
// cross-tabs. The sub-style cell writers of drill-to-style pages are in drill_substyle.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/extfmt_types.h"
#include "output/format.h"

struct INPUT;

// The page tree of one drill run as the writers see it. Levels count from 1 (the top page);
// stream and counter slot 0 is the detail page. Column arrays are indexed by 0-based column.
struct DrillTree {
    std::span<std::FILE*> streams;
    std::span<int> sequences;
    std::span<int> row_counts;
    std::span<const int> level_counts;  // [level - 1]: break columns of the level
    int levels = 0;                     // break levels
    int member = 0;                     // part index in a presentation
    int column_count = 0;
    const char* const* values = nullptr;  // the current row
    std::span<const std::string> labels;
    std::span<const std::string> prefixes;
    std::span<const std::string> suffixes;
    std::span<const int> data_kinds;
    std::span<const int> alignments;  // data cell alignment
    std::span<const int> precisions;
    std::span<const int16_t> scales;
    std::span<const int> widths;
    std::span<const ColumnFormat> formats;

    // First (0-based) column of a level.
    int first_column(int level) const;
    std::FILE* stream(int level) const;
};

// The name of the top page as links name it: "<repname>.xls", ".htm" in frame mode, else ".html".
std::string drill_top_page_name(INPUT* pinput);

// Drill-up rows at the top of the page of level c (0: the detail page of a level-n group);
// span is the header width of the page, n the deepest break level (the sub-style level of a
// drill-to-style report). 0; -1 with SQ0780 for c = 1.
int write_drill_up_label(INPUT* pinput, const DrillTree& tree, int c, int span, int n);

// Cross-tab drill-up rows of dimensions 1 .. c into stream c. 0, or -1 when a page name cannot
// be registered.
int write_xtab_drill_up_label(INPUT* pinput, std::span<std::FILE*> streams, int c, int member,
                              std::span<const int> sequences, std::span<const std::string> labels,
                              std::span<const std::vector<std::string>> value_lists, std::span<const int> indexes,
                              int ntier_bound);

// The master block of a cross-tab: label and current value of each master dimension.
int master_xtab_label(INPUT* pinput, std::FILE* stream, std::span<const std::string> labels,
                      std::span<const std::vector<std::string>> value_lists, std::span<const int> indexes, int count);
