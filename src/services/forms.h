// Report parameter forms and stored-procedure forms: the form state record the command
// interpreter fills while a "p-start" or "frm-start;" block is read (or the builders fill
// from a definition file), the field and button descriptors, and the builders of the plain
// HTML form, the application-server templates and the procedure form.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/codes.h"
#include "core/input.h"

// Room of the record: "param=" entries, "parpos=" groups, the layout text and the names.
inline constexpr int FORM_PARAM_ENTRIES = 128;
inline constexpr int FORM_GROUP_ENTRIES = 30;
inline constexpr std::size_t PLAYOUT_CAP = 2048;
inline constexpr std::size_t FORM_NAME_CAP = 512;
// Fields of one "param=" entry; descriptors used of one group; entries of a descriptor spec.
inline constexpr int PARAM_FIELDS = 20;
inline constexpr int GROUP_FIELDS_USED = 30;
inline constexpr int UI_SPEC_ENTRIES = 256;
// Value lists: rows per array fetch, bytes per value, rows shown at most.
inline constexpr int VALUE_LIST_ARRAY = 200;
inline constexpr int VALUE_LIST_WIDTH = 256;
inline constexpr int VALUE_LIST_MAX = 1000;
// Names, labels, sources and sizes of a procedure form.
inline constexpr int PROCEDURE_FIELDS = 256;

// Block codes of the two form kinds.
inline constexpr BlockCode FORM_STATE_PARAMETER = STATE_PARAMETER_FORM;
inline constexpr BlockCode FORM_STATE_PROCEDURE = STATE_PROCEDURE_FORM;

// Where the forms post: the report script starts a run with the chosen values, the
// procedure script runs the procedure.
inline constexpr const char* REPORT_FORM_ACTION = "/cgi-bin/quorerep";
inline constexpr const char* PROCEDURE_FORM_ACTION = "/cgi-bin/quorproc";

struct HtmlRuntime {
    int layout = 0;              // 0 one table, 1 a table per parameter, 2 a table per group
    std::string template_;       // page template
    int taborder = 0;            // border of the field tables
    int repdate = 1;             // report date table above the form
    int needesc = 1;             // description block under the form
    std::string description;
    std::string title;
    std::string base_name;       // definition name without its folder (application-server form)
    std::string playout;         // the "playout=" text
    std::array<std::string, FORM_PARAM_ENTRIES> params;  // "param=" entries in file order
    int param_count = 0;
    std::vector<std::string> parpos;  // "parpos=" groups
    int parpos_count = 0;
    int parpos_length = 0;       // sum of the group lengths plus 2 each
    int enpwd = 1;               // 1: the login travels coded; 0: the form asks for it
    std::string def_name;        // the definition name the form was asked for
};

// One form field (spec kind 4) or button (spec kind 3) descriptor.
struct HtmlUiDesc {
    int kind = -1;               // fields: 0 list, 1 radio, 2 check, 3 text, -1 none; buttons: 4
    std::string name;
    std::string size;
    std::string width;
    std::string height;
    std::string extra;           // kept, read by no operation
    int label_pos = 0;           // 0 left, 1 right, 2 above, 3 below
    std::string button_label;
    int image = 0;
    std::string image_src;
    int shown = 1;
};

// The template command of one application-server form build.
struct as_cmd {
    std::string sqlstr;          // "SQL=" attribute of the tag being written
    std::string attrs;           // " RAW DB=Oracle"
    std::string conn;            // "DS=...", "CS_EN=..."
    std::string pt;              // "PT=" of a drop-down
    std::string tag;             // the step-2 tag
    std::string er;              // "ER=" of radio buttons and check boxes
};

// ---- definitions and runtime ----
int init_html_runtime(HtmlRuntime* runtime);
int parse_def_for_html_runtime(INPUT* pinput, HtmlRuntime* runtime, std::string_view name, int sequence,
                               int form_output);
int get_html_runtime_args(HtmlRuntime* runtime, INPUT* pinput);
int reset_pinput_with_html_runtime(INPUT* pinput, HtmlRuntime* runtime);
int free_html_runtime(HtmlRuntime* runtime);
int init_html_ui(std::vector<HtmlUiDesc>& descriptors, int count);
int get_html_ui_args(int kind, std::string_view spec, std::vector<HtmlUiDesc>& descriptors, int* count);
// Index of the first of count entries that begins with name (from its first "&" on); -1.
int get_param_pos(const std::string* params, const char* name, int count);
int get_param_ui(const std::vector<HtmlUiDesc>& descriptors, std::string_view name, int count);
// Chooses the plain form (kind "0") or the application-server templates and builds it.
// Prints its own failures; 0, or -1.
int build_html_runtime_form(INPUT* pinput, std::string_view spec, std::string_view login, int sequence, int load);
int fill_param_val(INPUT* pinput, std::string_view name);
std::string& get_base_name(std::string& text);
std::string removeHttpath(std::string_view url);
// The path of a definition the login user may use for a form: get_filepath's path when it
// lies in the user's own folders. 0, or -1 with the refusal in errmsg and error set.
int form_definition_path(INPUT* pinput, std::string_view name, std::string& path);

// ---- plain HTML form ----
int build_parm_form(INPUT* pinput, std::string_view name, std::string_view login, int sequence, int load);
int build_html_ui(int count, std::FILE* stream, std::vector<std::string>* fields, INPUT* pinput, int row,
                  const HtmlUiDesc* descriptor, as_cmd* command);
int build_select_list(INPUT* pinput, std::FILE* stream, std::string_view sql, std::string_view label,
                      std::string_view name, int quoted, int multiple, int other, int cell);
int build_form_text(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name, int quoted,
                    int row, int template_mode, const HtmlUiDesc* descriptor, as_cmd* command);
int build_form_date(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name, int quoted,
                    int row, int template_mode, const HtmlUiDesc* descriptor, as_cmd* command);
int build_form_datalist(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name,
                        std::string_view list, int quoted, int multiple, int other, char separator, int row,
                        int template_mode, const HtmlUiDesc* descriptor, as_cmd* command);
// The distinct-values SELECT of owner.table.column; -1 when the text is not such a name.
int build_sql(std::string_view column_spec, std::string& out);
int set_quorerep_login_section(INPUT* pinput, std::FILE* stream, int enpwd, std::string_view coded_login,
                               std::string_view name);
int set_submit_button(INPUT* pinput, std::FILE* stream, const HtmlUiDesc* descriptor, int cell);
int set_reset_button(INPUT* pinput, std::FILE* stream, const HtmlUiDesc* descriptor, int cell);
int set_javascript_reset_function(INPUT* pinput, std::FILE* stream, std::string_view form, std::string_view function);
// The years the date widget offers: FORM_FIRST_YEAR to the current year plus FORM_YEARS_AHEAD.
void form_year_range(INPUT* pinput, int& first, int& last);

// ---- application-server templates ----
int build_appsrv_parm_form(INPUT* pinput, const std::vector<std::string>& spec, std::string_view login, int sequence,
                           int load);
int build_appsrv_html_ui(int count, std::FILE* stream, std::vector<std::string>* fields, INPUT* pinput, int row,
                         const HtmlUiDesc* descriptor, as_cmd* command);
int build_appsrv_select_list(INPUT* pinput, std::FILE* stream, std::string_view sql, std::string_view label,
                             std::string_view name, int quoted, int multiple, int other, int cell, int template_mode,
                             const HtmlUiDesc* descriptor, as_cmd* command);
int send_AS_file(INPUT* pinput, int direct, std::string_view name, std::string_view session);
int set_AS_SQL(as_cmd* command, std::string_view text);
const char* set_AS_SQL_comma_list(as_cmd* command, std::string_view list);
int get_AS_PT_string(as_cmd* command, const HtmlUiDesc* descriptor, int multiple);
int get_AS_ER_string(as_cmd* command, const HtmlUiDesc* descriptor);
int init_as_cmd(as_cmd* command);
int free_as_cmd(as_cmd* command);

// ---- stored-procedure forms ----
int parse_sp(INPUT* pinput, std::string_view name, std::string_view login, int sequence);
int process_procedure(INPUT* pinput, std::string_view name, int enpwd, std::string_view login, int sequence);
// multiple 1 makes a value list a multiple choice (an argument that takes an array).
int write_form_list(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name,
                    std::string_view size, std::string_view source, int cell, int multiple = 0);
// The procedure a procedure form runs, from its definition name: the file name without its
// extension read as owner.[package.]procedure. 0, or -1 with the refusal in errmsg.
int procedure_of_definition(INPUT* pinput, std::string_view name, std::string& procedure);
