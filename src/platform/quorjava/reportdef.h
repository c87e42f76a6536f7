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

struct ReportDefinition {
    std::string title;
    std::vector<std::string> labels;       // from startcol=, else from the select list
    std::vector<int> widths;               // from the last collen= line, in characters
    std::vector<NumberFormat> numbers;
    std::vector<DateFormat> dates;
    std::string language;                  // for date month words
    // A cross-tab's cache starts with its column-header rows; its cells come formatted.
    int header_rows = 0;
};

// Reads the definition file. 0, or -1 with the reason in error.
int read_report_definition(const std::string& path, ReportDefinition& def, std::string& error);

// The same from the file's text (lines ended by "\n").
void parse_report_definition(std::string_view text, ReportDefinition& def);

// Output column names of a SELECT as the database would give them: an alias, else the last
// name of a plain column reference, else the item's text in upper case.
std::vector<std::string> select_list_names(std::string_view sql);
