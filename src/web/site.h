// What the web programs know of their install home.
#pragma once

#include <string>
#include <string_view>

namespace web {

struct Site {
    std::string home;     // install home: the programs' own configuration, never the request's
    std::string dochome;  // the folder that holds "drovenix" (DOCHOME, else the home)
    // The same two as the configuration spells them, which is how the engine writes them into
    // links; the resolved paths above are the ones opened.
    std::string home_named;
    std::string dochome_named;
    std::string alias;    // web alias of the document tree (VEMBSQL_HOME, default "quorvmb")
    std::string cgipath;  // CGIPATH
    std::string http_path;  // HTTP_PATH, may be empty
    int key = 0;          // credential codec handle
};

// The home comes from QUORHOME (set by the server configuration that scripts/serve writes),
// else from the program's own place, <home>/cgi-bin/<name>. Reads the configuration and the
// key. 0, or -1 with the reason in why.
int load_site(Site& site, const char* argv0, std::string& why);

}  // namespace web
