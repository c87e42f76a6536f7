// The file scripts: "quorhtml61", "quorcsv61", "quorxls61" and "quorcont61" each take one
// argument, the codec text of the file they serve, and answer with the file.
#pragma once

#include <string>
#include <string_view>

#include "cgi.h"
#include "site.h"

namespace web {

struct ServedTarget {
    std::string path;          // absolute path as the link names it (not yet checked)
    std::string content_type;  // empty: by the file's name
};

// Decodes the argument of one of the file scripts into the file it names. -1 when the
// argument is not a codec text of ours.
int decode_file_argument(const Site& site, std::string_view script, std::string_view argument, ServedTarget& out);

// Answers a file script's request: the file, or 403 for anything outside the served folders.
int serve_file_request(const Site& site, std::string_view script, const Request& req);

}  // namespace web
