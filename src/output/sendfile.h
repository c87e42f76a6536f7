// Result delivery and links: the "htmlfile=" result line, every URL form that points into the
// document tree (direct web path, coded link behind one of the four CGI scripts, spreadsheet
// link), the rewriting of finished links into coded links with a click handler, and the name
// of the page being written.
//
// URL builders replace out's content and return it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "output/delivery.h"

struct INPUT;

// The four CGI scripts of the web tier that serve outputs.
inline constexpr const char* SCRIPT_HTML = "quorhtml61";
inline constexpr const char* SCRIPT_CSV = "quorcsv61";
inline constexpr const char* SCRIPT_XLS = "quorxls61";
inline constexpr const char* SCRIPT_CONT = "quorcont61";

// rpt_compatibility options read here.
inline constexpr int COMPAT_LITERAL_LINKS = 4;    // links stay literal, no click handler
inline constexpr int COMPAT_XLS_ROUTING = 0x10;   // spreadsheet outputs go through quorxls61
// Longest head of a "quorcont61" link that is coded as a whole.
inline constexpr std::size_t CONT_LINK_HEAD_MAX = 511;

inline constexpr const char* HANDLER_FRAME = "onClick=tmodHREF(this)";
inline constexpr const char* HANDLER_PAGE = "onClick=tmodHREF_613(this)";


// Names the run's main output, prints "\nhtmlfile=%s\n" and registers the output. 0.
int sendfile(INPUT* pinput);
// The main output's file name as the result line names it (<repname>.html, .csv, ...).
std::string result_file_name(INPUT* pinput);

std::string& encode_cgipath(INPUT* pinput, std::string_view name, std::string& out);
std::string& build_href_path(INPUT* pinput, std::string_view name, std::string& out);
std::string& office97_cgipath(INPUT* pinput, std::string_view name, std::string& out);
std::string& encode_cgipath_always(INPUT* pinput, std::string_view name, std::string& out);
std::string& mail_cgipath(INPUT* pinput, std::string& out);

// "htmlfile=%s\n" for a document path relative to <dochome>/drovenix/user/. 0, or -1 with
// errmsg set when the path leaves that folder (nothing printed).
int sendurl(INPUT* pinput, std::string_view path);
// The FILETYPE form of sendurl: 0 when a line was printed, -1 when no entry matches.
int process_mimetype(INPUT* pinput, std::string_view path);
// Kinds of build_link_path.
inline constexpr int LINK_CSV = 1;
inline constexpr int LINK_XLS = 2;
inline constexpr int LINK_CONTENT = 3;
inline constexpr int LINK_NTIER = 4;
// URL of a row of the file-listing page. 0.
int build_link_path(INPUT* pinput, std::string_view name, int kind, std::string_view owner, std::string& out);

// Rewrites a finished link in place into its coded form and puts the click-handler attribute
// into *handler (emptied first; nothing is done when handler is nullptr). 0.
int getAssignedCGIScript(INPUT* pinput, std::string& link, std::string* handler);

// out = name (with ".html" appended unless it holds ".htm"), cut to size - 1 characters;
// cur_page points to its file-name part. out must not change while that page is written. 0.
int set_cur_page(INPUT* pinput, std::string_view name, std::string& out, std::size_t size);
