/*
 * Turns the environment and standard input a web server hands a CGI program into a Request, and
 * writes replies to standard output as a "Status:" header block followed by a body. Query string
 * and posted body go through the same parser, which relies on the decoder to reject bad escapes.
 * Each reply sends its header through one writer that also sets a process-wide flag, so a caller
 * can ask whether an answer has begun before sending another. The request must be read once, since
 * standard input is consumed by it.
 */
#include "cgi.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/escape.h"

namespace web {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool started = false;

// Sets the flag before writing, so that even a partly written reply counts as begun and the fault
// handler in main adds no second header.
void put(std::string_view text) {
    started = true;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Internal Server Error";
    }
}

// The empty line at the end closes the header block; what is put next is body. content_type goes
// in as given, so callers must pass text without line breaks.
void head(int status, std::string_view content_type) {
    std::string h = "Status: " + std::to_string(status) + " " + reason(status) + "\r\n";
    h += "Content-Type: ";
    h += content_type;
    h += "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    put(h);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// "%2F" gives 2 * 16 + 15 = 47, a "/". On false, out may hold the part decoded so far.
bool url_decode(std::string_view text, std::string& out, bool plus_space) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end is refused here, before text[i
            // + 2] is read.
            if (i + 2 >= text.size()) return false;
            const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_space) {
            c = ' ';
        }
        // Tested after decoding, so "%00" is caught like a raw NUL; either would cut the text
        // short once it is used as a C string.
        if (c == '\0') return false;
        out += c;
    }
    return true;
}

// Order and duplicates are kept. "a=1&&b" gives a with "1" and b with an empty value; the empty
// pair between is skipped, and so is a pair without a name.
std::vector<Field> parse_form(std::string_view text) {
    std::vector<Field> fields;
    std::size_t start = 0;
    // With "<=", a trailing "&" leaves start at text.size(), where substr still yields an empty
    // view; the next step goes past the end and stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            Field f;
            const bool ok = url_decode(pair.substr(0, eq), f.name, true) &&
                            url_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                                       f.value, true);
            if (ok && !f.name.empty()) fields.push_back(std::move(f));
        }
        start = end + 1;
    }
    return fields;
}

int read_request(Request& req, std::string& why) {
    req.method = env("REQUEST_METHOD");
    req.query = env("QUERY_STRING");
    // Query fields come first, so field() finds them ahead of posted fields of the same name.
    req.fields = parse_form(req.query);
    if (req.method != "POST") return 0;
    const std::string length_text = env("CONTENT_LENGTH");
    char* end = nullptr;
    errno = 0;
    const unsigned long long length = std::strtoull(length_text.c_str(), &end, 10);
    if (length_text.empty() || *end != '\0' || errno != 0) {
        why = "the request has no valid length";
        return -1;
    }
    // Checked before the body is allocated. A length of "-1" also ends here, because strtoull
    // wraps it to a huge number without setting errno.
    if (length > MAX_BODY) {
        why = "the request is too large";
        return -1;
    }
    std::string body(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    // One read may return less than asked for, as on a pipe, so the loop goes on until the
    // announced length is there or the input ends.
    while (got < body.size()) {
        const ssize_t n = ::read(STDIN_FILENO, body.data() + got, body.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != body.size()) {
        why = "the request body was cut short";
        return -1;
    }
    const std::string type = env("CONTENT_TYPE");
    // A body of another type is read but adds no fields; a missing type counts as a form.
    if (type.empty() || type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        std::vector<Field> posted = parse_form(body);
        req.fields.insert(req.fields.end(), posted.begin(), posted.end());
    }
    return 0;
}

bool reply_started() { return started; }

const std::string* field(const Request& req, std::string_view name) {
    for (const Field& f : req.fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

std::string html_escape(std::string_view text) { return html_attribute(text); }

void reply_error(int status, std::string_view message, std::string_view error_page) {
    head(status, "text/html; charset=UTF-8");
    std::string link;
    if (!error_page.empty())
        link = "<P><A HREF=\"" + html_escape(error_page) + "\">The error page of the run</A></P>\n";
    put("<HTML>\n<HEAD><TITLE>" + std::to_string(status) + " " + reason(status) +
        "</TITLE></HEAD>\n<BODY>\n<H3>The request could not be completed</H3>\n<PRE>" + html_escape(message) +
        "</PRE>\n" + link + "</BODY>\n</HTML>\n");
    std::fflush(stdout);
}

void reply_forbidden() {
    head(403, "text/plain; charset=UTF-8");
    put("Forbidden\n");
    std::fflush(stdout);
}

void reply_redirect(std::string_view location) {
    // A line break in the location would start a new header line, so this is checked before any
    // output, while an error page can still be sent instead.
    bool printable = !location.empty();
    for (char c : location)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) printable = false;
    if (!printable) {
        reply_error(500, "The result address could not be sent.");
        return;
    }
    std::string h = "Status: 303 See Other\r\nLocation: ";
    h += location;
    h += "\r\nContent-Type: text/plain; charset=UTF-8\r\nCache-Control: no-store\r\n\r\n";
    put(h);
    std::fflush(stdout);
}

void reply_html(std::string_view page) {
    head(200, "text/html; charset=UTF-8");
    put(page);
    std::fflush(stdout);
}

void reply_file(int fd, std::string_view content_type) {
    head(200, content_type);
    std::fflush(stdout);
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread takes its own offset, so the file is sent from its start wherever the descriptor
        // stands, and that position is left unchanged. The descriptor stays open for the caller.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
        at += n;
    }
    std::fflush(stdout);
}

bool safe_location(std::string_view location, std::string_view allowed_prefix) {
    if (location.empty()) return false;
    for (char c : location)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    // Browsers read "//host" and "/\host" as another server's address, so the second character
    // decides; "/" alone passes.
    if (location[0] == '/') return location.size() < 2 || (location[1] != '/' && location[1] != '\\');
    return !allowed_prefix.empty() && location.substr(0, allowed_prefix.size()) == allowed_prefix;
}

}  // namespace web
