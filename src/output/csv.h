// CSV files of a run (the file beside the pages, its header line and rows, delimiter and
// quoting), the spreadsheet URL of a page, the link row at the top of a page, and the two
// quoting helpers other units use for the same conventions.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/textroom.h"

struct INPUT;

// Longest side-file path.
inline constexpr std::size_t SIDE_FILE_PATH_MAX = 1023;

// Opens the run's CSV file as csv_out (nothing for output types without one). 0, or -1 with
// errmsg set. The file is closed only through close_csvfile.
int open_csvfile(INPUT* pinput);
// The header line of the column names (output types 1, 3, 8 with the header on, outside a compound). 0.
int csv_header(INPUT* pinput, std::span<const std::string> names);
// One row (output types 1, 3, 7, 8, outside a compound). 0, or negative on a failed write.
int write_csv_row(INPUT* pinput, std::span<const std::string> values);
// One row already put together as a CsvLine, its line end included, under the same
// conditions as write_csv_row. 0, or negative on a failed write.
int write_csv_line(INPUT* pinput, std::string_view line);
// One CSV line put together field by field, in a text kept from line to line: once it has
// grown to the longest line, a line costs no heap allocation.
class CsvLine {
public:
    void clear() { line_.clear(); }
    // Appends prefix and then value in CSV form, as csv_Delimiter_Out_File writes them.
    void add(std::string_view prefix, std::string_view delimiter, std::string_view value, int quote_all);
    // Appends the line end.
    void end() { line_.append(1, '\n'); }
    std::string_view text() const { return line_.text(); }

private:
    TextRoom line_;
};
// Writes prefix and then value in CSV form. The result of the write, or -1 for no value.
int csv_Delimiter_Out_File(std::FILE* stream, std::string_view prefix, std::string_view delimiter,
                           std::optional<std::string_view> value, int quote_all);
// Resets the delimiter to "," and closes the CSV file. 0, or -1 with errmsg set when the file
// could not be written out completely.
int close_csvfile(INPUT* pinput);
// The path of a side file of the run with the extension ext.
std::string& getCSVRPTFileName(INPUT* pinput, std::string& out, std::string_view ext);
// The spreadsheet URL of a page file of the run. 0.
int build_xls_path(INPUT* pinput, std::string_view name, std::string& out);
// The CSV, spreadsheet and PDF link row of a page. 0, or negative on a failed write.
int csv_xls_link(INPUT* pinput, std::FILE* stream, int page, int level, int number, std::string_view path);
// text with escape written before every occurrence of the one-character pattern.
std::string& delimitSpecialChar(std::string_view text, std::string& out, char pattern, std::string_view escape);
