// What the web programs know of their install home, and the rule for which files they serve.
#pragma once

#include <string>
#include <string_view>

namespace web {

struct Site {
    std::string home;     // install home: the programs' own configuration, never the request's
    std::string dochome;  // the folder that holds "drovenix" (DOCHOME, else the home)
    std::string alias;    // web alias of the document tree (VEMBSQL_HOME, default "quorvmb")
    std::string cgipath;  // CGIPATH
    std::string http_path;  // HTTP_PATH, may be empty
    int key = 0;          // credential codec handle
};

// The home comes from QUORHOME (set by the server configuration that scripts/serve writes),
// else from the program's own place, <home>/cgi-bin/<name>. Reads the configuration and the
// key. 0, or -1 with the reason in why.
int load_site(Site& site, const char* argv0, std::string& why);

// Served-file check: plain is the decoded absolute path a link names. It is resolved
// (symbolic links and "..") and must be a regular file inside <dochome>/drovenix/user or
// <dochome>/drovenix/tmp, and not a drill-across file (".mat", which holds a coded login),
// a script (".sh") or a stored login or key. 0 with the resolved path in real, else -1.
int check_served_path(const Site& site, std::string_view plain, std::string& real);

// Content type of a served file by its name.
std::string content_type_for(std::string_view path);
// A MIME type named inside a coded link, when it has the plain type/subtype form; else "".
std::string checked_mime_type(std::string_view text);

}  // namespace web
