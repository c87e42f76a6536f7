// Cell texts of the report-file generator: valid UTF-8 for the PDF and XML writers, number
// recognition and the definition's number and date formats.
#pragma once

#include <string>
#include <string_view>

#include "reportdef.h"

// Appends text to out as valid UTF-8: valid sequences stay, any other byte is taken as a
// Latin-1 character (0x80 as the euro sign, which the currency formats write).
void append_utf8(std::string_view text, std::string& out);

// true when text (blanks around it allowed) is a whole decimal number.
bool is_number_text(std::string_view text, double* value = nullptr);

// The value by a number format: currency sign, grouping and decimals. false when text is not
// a number (out is then the text unchanged).
bool format_number_text(std::string_view text, const NumberFormat& format, std::string& out);

// The displayed text of a cell of 0-based column by the definition's formats (as fetched
// when the column has none or the value does not fit the format).
void display_text(const ReportDefinition& def, int column, std::string_view value, std::string& out);
