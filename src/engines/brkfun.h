// Summary functions of report columns ("startfun=", "slabel="), at a break level or over the
// whole report, the formula columns computed from them, and the summary texts written when
// a group ends (break summaries) and at the end of the report (grand summaries).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "core/extfmt_types.h"
#include "output/format.h"

// Limits of one run (the records are sized by the definition, up to these).
inline constexpr int MAX_BREAK_FUNCTIONS = 256;
inline constexpr int MAX_FUNCTION_ITEMS = 400;  // items read from "startfun="
inline constexpr int MAX_FORMULA_COLUMNS = 50;
inline constexpr int MAX_REPORT_SUMMARIES = 100;
inline constexpr int MAX_BREAK_SUMMARIES = 100;
// Longest formula text, before and after the values are put in.
inline constexpr std::size_t FORMULA_TEXT_MAX = 1024;
// Texts of one summary.
inline constexpr std::size_t SUMMARY_TEXT_SIZE = 256;
inline constexpr std::size_t SUMMARY_LABEL_SIZE = 260;

// One summary function of one column.
struct BreakFunction {
    int column = 0;    // 1-based select-list position
    int level = 0;     // 1 the outermost break; 0 the whole report
    int function = 0;  // SUMFUN_SUM .. SUMFUN_COUNT, SUMFUN_DISTINCT_COUNT
    int hidden = 0;    // 1: only feeds a formula
    const char* name = "";
    std::string label = "null";
    const SummaryFormat* format = nullptr;
    int count = 0;
    double total = 0;
    double maximum = 0;
    double minimum = 0;
};

// One "r_formula=" request.
struct FormulaColumn {
    int column = 0;
    int level = 0;
    int function = 0;  // the row it shows on: the code of the first function word in the expression
    std::string expression;
    const char* name = "Formula";
    std::string label = "null";
    const SummaryFormat* format = nullptr;
};

// One grand summary as written.
struct ReportSummary {
    int index = 0;
    int column = 0;
    int function = 0;
    int level = 0;
    int hidden = 0;
    std::string label;
    std::string cell;     // a finished header cell
    std::string display;  // the formatted value alone, for a label that carries it
    std::string number;   // the value for formulas
    const SummaryFormat* format = nullptr;
};

// One break summary as written.
struct BreakSummary {
    int index = 0;
    int column = 0;
    int function = 0;
    int level = 0;
    int hidden = 0;
    std::string label;
    std::string display;
    std::string number;
    const SummaryFormat* format = nullptr;
};

// The functions, formulas and summaries of one run, sized by the definition when it is read
// (a report with a few functions touches a few records, not room for the largest one). The
// summary records are made once there, so pointers into them hold for the run.
struct SummarySet {
    std::vector<BreakFunction> functions;
    int function_count = 0;
    std::vector<FormulaColumn> formulas;
    int formula_count = 0;
    std::vector<ReportSummary> grand;
    int grand_count = 0;
    std::vector<BreakSummary> breaks;
    int break_count = 0;       // summaries of the functions
    int break_filled = 0;      // with the formula results of the last break behind them
    std::string label_spec;    // the "shfmt=" and "sdfmt=" texts the summary formats point into
    std::string value_spec;
};

// Refuses a "startfun=" item whose level is not 0 (the whole report) or one of the break
// levels of "startbrk=": no group would ever hold its value. Checked before any output is
// opened. 0 (also when the break list itself is broken: the engine reports that), or -1
// with the message set.
int check_function_levels(INPUT* pinput);

// Parses startfun and slabel; every column named must be one of the select_items. 0, or -1
// with the message set.
int get_formula_function_info(INPUT* pinput, SummarySet& set, int break_columns, int select_items);
// The drill-chart variant: no formulas, no regrouping, no sorting. 0, or -1.
int get_function_info(INPUT* pinput, std::vector<BreakFunction>& functions, int& count, int break_columns,
                      int select_items);
// Splits the functions into grand and break summaries. 0, or -1 with SQ1653 / SQ1654.
int get_sumfun_info(INPUT* pinput, SummarySet& set);
// Orders by level, deepest first, keeping the order within a level.
int brkfun_straight_sort(std::span<BreakFunction> functions, int count);
// Reverses each run of items with the same level (drill styles), stopping at level 0.
int rearrange_fun(std::vector<std::string>& items, std::vector<std::string>& labels, int triples);

// Adds the value of column (0-based) to its functions; row 1 is the first row. 0.
int calc_break_function(int column, int row, int count, const char* const* values, char* const* previous,
                        std::span<BreakFunction> functions);
// Keeps the current value as the previous one when a distinct count uses the column.
int backup_distinct_count_data(int column, int count, std::span<const BreakFunction> functions,
                               const char* const* values, char* const* previous);
// Forgets the kept value of every distinct-count column numbered first (1-based) or later.
int reset_distinct_count_col(int count, std::span<const BreakFunction> functions, char* const* previous,
                             int first);

// Evaluates a formula with the numbers of the break summaries of level. 0 with the value, 2
// when undefined, -1 with the message set.
int compute_formula(INPUT* pinput, std::string_view expression, int level, std::span<const BreakSummary> summaries,
                    double& value);

// What the formula texts of a level need about the columns.
struct FormulaContext {
    std::span<const std::string> prefixes;
    std::span<const std::string> suffixes;
    std::span<const ColumnFormat> formats;
    std::span<const std::string> level_labels;  // [level] the label of the level's first column
    std::span<const std::string> break_values;  // [level] the group's formatted value
};

// Appends the formula results of one level behind the break summaries. 0, or -1.
int calc_formula(INPUT* pinput, SummarySet& set, int level, const FormulaContext& ctx);
// The grand formula results. 0, or -1.
int calc_summary_formula(INPUT* pinput, SummarySet& set, const FormulaContext& ctx);
// One formula result as text: "%s%.2f%s" or "Undefined". 0, or -1.
int calc_formula_out_str(INPUT* pinput, const FormulaColumn& formula, int level,
                         std::span<const BreakSummary> summaries, std::string_view prefix, std::string_view suffix,
                         std::string& out);
// Writes each formula result of the level as a header cell. 0, or -1.
int calc_formula_value(INPUT* pinput, const SummarySet& set, int level, std::span<const std::string> prefixes,
                       std::span<const std::string> suffixes, std::FILE* stream);

// What the summary texts need about the columns.
struct SummaryColumns {
    std::span<const int> precisions;
    std::span<const int16_t> scales;
    std::span<const std::string> prefixes;
    std::span<const std::string> suffixes;
    std::span<const ColumnFormat> formats;
    std::span<const int> data_kinds;
    const char* const* current = nullptr;       // the row that ended the group (restart values)
    std::span<const std::string> level_labels;  // [level]
    std::span<const std::string> break_values;  // [level] the group's formatted value
};
// The value text of function index's finished group at level (0: the whole report), by the
// column's number format unless it counts; the raw text goes to number when formulas need it.
void group_summary_value(INPUT* pinput, SummarySet& set, int index, int level, const SummaryColumns& columns,
                         std::string& text, std::string* number);
// The texts of every break summary of level or deeper (accumulators restart). 0.
int fill_break_summaries(INPUT* pinput, SummarySet& set, int level, const SummaryColumns& columns);
// The cell texts of every grand summary. 0.
int fill_grand_summaries(INPUT* pinput, SummarySet& set, const SummaryColumns& columns);

// Summary rows (the break report, master-detail and drill-to-style pages).
int output_brk_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries, int deepest,
                       int shallowest, int leading, int column_count);
int output_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> summaries, int leading,
                   int column_count);

// (summary index, column) pairs of one row.
struct SummaryPair {
    int index = 0;
    int column = 0;
};
int straight_sort(std::span<SummaryPair> pairs);
int output_brk_sum_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries,
                           int column_count, int leading, std::span<SummaryPair> pairs);
int output_brk_other_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries,
                             int column_count, int leading, std::span<SummaryPair> pairs);
int output_one_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> summaries, int leading,
                       int column_count, std::span<SummaryPair> pairs);

// An 80-character name with a location.
struct NamedLocation {
    char name[81] = {};
    int location = 0;
};
// The location of the first record whose name begins the text; -1 when none.
int search_loc(std::span<const NamedLocation> records, std::string_view text);
