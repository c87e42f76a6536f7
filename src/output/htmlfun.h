// Page head, foot and templates: the furniture every generated page opens and closes with
// (head with character set and scripts, site template, report date, run parameters, title,
// description, the template's foot), and the frame template of frame presentations.
//
// Writers take the run context and a stream and return 0, or a negative value on a failed
// write. Template and script files are read once per run: later pages reuse the text as long
// as the file is unchanged on disk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

struct INPUT;

// Divides a page template into head and foot part.
inline constexpr const char* TEMPLATE_MARKER = "<!--##MARLOVENT-->";
// Stands for the "List of Reports:" text in a frame template.
inline constexpr const char* FRAME_PLACEHOLDER = "%Template MSG1001%";
// Template lines are read in pieces of at most this many characters.
inline constexpr std::size_t TEMPLATE_LINE_MAX = 98303;
// RenderLite.js is read in pieces of at most this many characters.
inline constexpr std::size_t SCRIPT_LINE_MAX = 2047;
// The report date text is formatted into this many bytes.
inline constexpr std::size_t DATE_TEXT_SIZE = 60;
// Most run parameters shown in the parameter table.
inline constexpr int MAX_RUN_PARAMS = 128;
// rpt_compatibility option: no script tags at all.
inline constexpr int COMPAT_NO_SCRIPTS = 4;

inline constexpr const char* TEMPLATES_FOLDER = "drovenix/templates";
inline constexpr const char* FRAME_TEMPLATES_FOLDER = "drovenix/frame_template";
inline constexpr const char* RENDERLITE_PATH = "scripts/util/RenderLite.js";

int html_page_header(INPUT* pinput, std::FILE* stream);
int html_page_footer(INPUT* pinput, std::FILE* stream);
int html_add_script(INPUT* pinput, std::FILE* stream);
int html_add_body_script(INPUT* pinput, std::FILE* stream);
int get_templatefile(INPUT* pinput, std::FILE* stream);
int get_footer(INPUT* pinput, std::FILE* stream);
// Copies the frame template into compound_out.
int get_frame_template(INPUT* pinput);
int get_time(INPUT* pinput, std::FILE* stream);
// The date line for a given local time.
int get_time(INPUT* pinput, std::FILE* stream, const std::tm& when);
int write_description(INPUT* pinput, std::FILE* stream);
int html_report_title(INPUT* pinput, std::FILE* stream, int unused, std::string_view color, std::string_view title);
int html_report_title_20(INPUT* pinput, std::FILE* stream, int span, std::string_view title);
int html_display_param(INPUT* pinput, std::FILE* stream);
int html_row_color(INPUT* pinput, int row, std::FILE* stream);
std::string& get_html_row_color(INPUT* pinput, int row, std::string& out);

// text with every current-user macro ("%CURR_USER%", "$CURR_USER$", "$curr_user$") replaced by user.
std::string replace_user_macro(std::string_view text, std::string_view user);

// Path of a page or frame template, or empty when the name is not a plain file name.
std::string template_path(INPUT* pinput, std::string_view folder, std::string_view name);
// Forgets the texts read so far (a test changes files between runs).
void clear_page_file_cache();
// Templates and scripts read into pages are looked at on disk again from now on (a new page
// set starts; until the next one, each is looked at once).
void recheck_page_files();
