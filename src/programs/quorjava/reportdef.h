// What the report-file generator reads from a report definition file: the title, the column
// labels, the column widths of the "collen=" line and the number and date formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct NumberFormat {
    int column = 0;  // 1-based
    int precision = 0;
    int grouping = 0;  // 1 "1,234.5", 2 "1.234,5", other none
    int currency = 0;  // 1..6, other none
};

struct DateFormat {
    int column = 0;  // 1-based
    int code = 0;
};

// One summary function of "startfun=" (with its "slabel=" label).
struct SummaryFunction {
    int column = 0;       // 1-based
    int level = 0;        // break level from 1; 0 the whole report
    int function = 0;     // 10 sum, 11 average, 12 maximum, 13 minimum, 14 count, 101 distinct count
    std::string label;    // "null" when none was given
    std::string formula;  // a formula's expression (its function: the first function word in it)
    bool hidden = false;  // added only to feed a formula
};

inline constexpr int SUMMARY_SUM = 10;
inline constexpr int SUMMARY_AVERAGE = 11;
inline constexpr int SUMMARY_MAXIMUM = 12;
inline constexpr int SUMMARY_MINIMUM = 13;
inline constexpr int SUMMARY_COUNT = 14;
inline constexpr int SUMMARY_DISTINCT_COUNT = 101;

struct ReportDefinition {
    std::string title;
    std::vector<std::string> labels;       // from startcol=, else from the select list
    std::vector<int> widths;               // from the last collen= line, in characters
    std::vector<NumberFormat> numbers;
    std::vector<DateFormat> dates;
    std::string language;                  // for date month words
    // A cross-tab's cache starts with its column-header rows; its cells come formatted.
    int header_rows = 0;
    std::vector<int> break_levels;            // "startbrk=": the columns of each break level
    std::vector<SummaryFunction> functions;   // "startfun=", formulas' hidden inputs after them
    // Per column the decimals the engine's pages show its numbers with, -1 for a column that is
    // not a number; empty when the engine did not say.
    std::vector<int> scales;
};

// Reads the definition file. 0, or -1 with the reason in error.
int read_report_definition(const std::string& path, ReportDefinition& def, std::string& error);

// The same from the file's text (lines ended by "\n").
void parse_report_definition(std::string_view text, ReportDefinition& def);

// Output column names of a SELECT as the database would give them: an alias, else the last
// name of a plain column reference, else the item's text in upper case.
std::vector<std::string> select_list_names(std::string_view sql);
