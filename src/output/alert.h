// Data alerts: the alert page of each fired alert id beside the report, and at the end of the
// run the mail and pager messages that name the condition met.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/outstage.h"
#include "output/conditions.h"

struct INPUT;


// The file-name form of an alert id: every byte other than a letter, digit, "_" or "-"
// becomes "_", so no id reaches outside the html folder or changes the page's name.
std::string& alert_file_id(std::string_view id, std::string& out);
// "<dochome>/drovenix/user/<user>/html/<repname>__alert_<file id>.html" into out.
std::string& alert_page_path(INPUT* pinput, std::string_view id, std::string& out);
// Appends one row (id, value linked to the report's page) to an alert page, starting the page
// when it is new. 0, or -1 when the page cannot be opened.
int create_alert_file(std::string_view path, std::string_view value, std::string_view bg, std::string_view font,
                      INPUT* pinput, std::string_view alert_id);
// Completes the alert pages of the run and mails every fired id to the column's recipients. 0.
int alert_user(INPUT* pinput, std::span<const ColumnConditions> conditions, int columns);
// 1 when path exists and is longer than 0 bytes, else 0.
int file_exists_with_content(std::string_view path);
