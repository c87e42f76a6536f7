// Report parameter forms and stored-procedure forms: the runtime record the command
// interpreter fills while a "p-start" or "frm-start;" block is read, and the builders.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

// Parameter entries of one form.
inline constexpr int FORM_PARAM_ENTRIES = 128;

struct HtmlRuntime {
    std::string deflist;        // definition list of a "frm-start;" block
    std::string layout;         // "playout="
    std::string template_;      // page template
    std::string title;
    std::string description;
    std::array<std::string, FORM_PARAM_ENTRIES> params;  // "param="
    int param_count = 0;
    std::vector<std::string> groups;  // "parpos="
    int group_length = 0;             // running length of the group texts
    int table_border = 1;
    int report_date = 1;
    int need_description = 0;
    int password_field = 1;
};

// Resets a runtime: layout 0, no template, table border and report date on, empty title and
// description, empty parameter entries, no group entries.
void init_html_runtime(HtmlRuntime* runtime);
// Builds a report parameter form from the runtime (mode 0) or the named definition files
// (mode 1). Prints its own failures; -1 then.
int build_html_runtime_form(INPUT* pinput, std::string_view deflist, std::string_view login, int member, int mode);
// Writes the stored-procedure form page of a definition.
int process_procedure(INPUT* pinput, std::string_view name, int password_field, std::string_view login, int member);
// Reads a stored-procedure definition ("p-start" to "p-end") and runs process_procedure.
int parse_sp(INPUT* pinput, std::string_view path, std::string_view login, int member);
