// The CGI side of the web programs: reading a request from the environment and standard
// input, and writing the few kinds of reply they give. Every reply header is one of ours;
// texts from the request never reach a header line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// Bodies above this are refused: forms carry a few dozen short fields.
inline constexpr std::size_t MAX_BODY = 1 << 20;

struct Field {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;        // REQUEST_METHOD
    std::string query;         // QUERY_STRING, as sent
    std::vector<Field> fields; // form fields of the query string, then of a posted body
};

// %XX and (with plus_space) "+" decoded. false for a broken escape or a NUL byte.
bool url_decode(std::string_view text, std::string& out, bool plus_space);
// name=value pairs separated by "&"; pairs that do not decode are dropped.
std::vector<Field> parse_form(std::string_view text);
// Reads the request. 0, or -1 with the reason in why (a body too large or cut short).
int read_request(Request& req, std::string& why);
// The first field of that name, or nullptr.
const std::string* field(const Request& req, std::string_view name);

std::string html_escape(std::string_view text);

// The replies. Each writes the whole answer to standard output and flushes it.
// An HTML page, the message escaped; with a link to error_page when one is given (a location
// the caller checked the web serves).
void reply_error(int status, std::string_view message, std::string_view error_page = "");
void reply_forbidden();                                     // 403, no detail
void reply_redirect(std::string_view location);             // 303 to a checked location
void reply_html(std::string_view page);                     // 200 with a page we wrote
// 200 with the content of an open file (read from its start).
void reply_file(int fd, std::string_view content_type);

// Whether a reply has begun: a second one would only add to it.
bool reply_started();

// A location we may send: a path on this server ("/..."), or under an allowed prefix
// (the configured HTTP_PATH); printable ASCII without blanks only.
bool safe_location(std::string_view location, std::string_view allowed_prefix);

}  // namespace web
