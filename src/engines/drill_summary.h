// The break summaries of a drill run: every group's summary is kept by (level, function,
// column) so that the pages below the group can show it again in their summary rows, and the
// report-level summaries of the top page.
#pragma once

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "engines/brkfun.h"

// Entries of the store; the function limits keep a run well below it.
inline constexpr int MAX_DRILL_SUMMARIES = 256;
// Longest stored summary text.
inline constexpr std::size_t DRILL_SUMMARY_TEXT_MAX = 255;

struct DrillSummaryEntry {
    int column = 0;  // 1-based
    int level = 0;
    int function = 0;
    std::string text;
    const SummaryFormat* format = nullptr;
};

struct DrillSummaryStore {
    std::array<DrillSummaryEntry, MAX_DRILL_SUMMARIES> entries;
    int count = 0;
};

// Stores (or replaces) the value of a group's summary. 0.
int store_drill_summary(std::string_view text, int level, int function, int column, const SummaryFormat* format,
                        DrillSummaryStore& store);

// What the summary rows need about the columns.
struct DrillSummaryColumns {
    std::span<const int> level_counts;         // [level - 1]
    const char* const* previous = nullptr;     // the previous row's values
    std::span<const std::string> prefixes;
    std::span<const std::string> suffixes;
};

// The summary row of a level page: the parent group's summaries under the level's summary
// columns. 0.
int write_drill_summary(INPUT* pinput, std::FILE* stream, int level, const DrillSummaryColumns& columns,
                        const DrillSummaryStore& store, std::span<const BreakFunction> functions, int function_count);
// The summaries of the deepest group at the end of its detail page. 0.
int write_drill_detail_summary(INPUT* pinput, std::FILE* stream, int levels, std::span<const int> level_counts,
                               const DrillSummaryStore& store, std::span<const BreakFunction> functions,
                               int function_count, int column_count);
// The report-level summaries on the top page: rows aligned under their header cells, then a
// table of those without one. level of each record holds its header position. 0.
int output_drill_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> records, int label_span,
                         int row_width);
// One aligned row of the records in group (index, header position). 0.
int output_drill_one_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> records,
                             int label_span, int row_width, std::span<SummaryPair> group);
