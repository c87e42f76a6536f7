// The file scripts: "quorhtml61", "quorcsv61", "quorxls61" and "quorcont61" each take one
// argument, the codec text of the file they serve, optionally followed by "&name=value" pairs
// (the spreadsheet link adds "&text=1"), and answer with the file.
#pragma once

#include <string>
#include <string_view>

#include "cgi.h"
#include "site.h"

namespace web {

// Decodes the argument of one of the file scripts (the codec text, without the "&..." pairs)
// into the absolute path it names. -1 when the argument is not a codec text of ours. The path
// is not checked here: open_allowed decides.
int decode_file_argument(const Site& site, std::string_view script, std::string_view argument, std::string& path);

// Answers a file script's request: the file, or 403 for anything the table does not serve.
int serve_file_request(const Site& site, std::string_view script, const Request& req);

// Whether an address of this server leads to a file the table serves, and the file exists:
// the static alias ("/<alias>/..."), or a file script with its argument; HTTP_PATH may come
// before either. Redirects are sent only to such addresses.
bool served_location(const Site& site, std::string_view location);

}  // namespace web
