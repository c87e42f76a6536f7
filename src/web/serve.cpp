#include "serve.h"

#include <algorithm>

#include "access.h"
#include "core/cookie.h"
#include "core/doctree.h"
#include "core/safe_name.h"

namespace web {
namespace {

constexpr const char* FILE_SCRIPTS[] = {"quorhtml61", "quorcsv61", "quorxls61", "quorcont61"};

// The spreadsheet script's answer opens in the spreadsheet program, whatever the page is.
constexpr const char* SPREADSHEET_TYPE = "application/vnd.ms-excel";

bool is_codec_text(std::string_view text) {
    return !text.empty() && text.size() % 16 == 0 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The codec pads with blanks up to its block size.
std::string decoded(const Site& site, std::string_view coded) {
    std::string plain = decode(site.key, coded);
    while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\0')) plain.pop_back();
    return plain;
}

// A script's argument: the text up to the first "&", percent-decoded ("" when it does not
// decode). The "&name=value" pairs after it say how to answer, not what.
std::string argument_of(std::string_view query) {
    std::string argument;
    if (!url_decode(query.substr(0, query.find('&')), argument, false)) return "";
    return argument;
}

// The script a link of ours names, and its argument ("" when it names none).
std::string_view script_of(const Site& site, std::string_view link, std::string_view& argument) {
    for (std::string_view script : FILE_SCRIPTS) {
        const std::string prefix = site.cgipath + "/" + std::string(script) + "?";
        if (link.substr(0, prefix.size()) == prefix) {
            argument = link.substr(prefix.size());
            return script;
        }
    }
    return "";
}

// The file a file script's query names, when the table serves it.
int open_script_file(const Site& site, std::string_view script, std::string_view query, AllowedFile& file) {
    std::string path;
    if (decode_file_argument(site, script, argument_of(query), path) != 0) return -1;
    return open_allowed(site, path, Use::serve, file);
}

// A link the pages carry in coded form (ENCODE_URL): the codec text of a whole script link,
// or, for "quorcont61", of the link up to its "?" followed by "$" and the coded argument. The
// result is the link itself, for a redirect, when it names one of our file scripts.
std::string coded_link_target(const Site& site, std::string_view argument) {
    const std::size_t dollar = argument.find('$');
    const std::string_view head = argument.substr(0, dollar);
    if (!is_codec_text(head)) return "";
    std::string link = decoded(site, head);
    if (dollar != std::string_view::npos) {
        const std::string_view rest = argument.substr(dollar + 1);
        if (!is_codec_text(rest)) return "";
        link += std::string(rest);
    }
    std::string_view inner;
    if (script_of(site, link, inner).empty()) return "";
    return safe_location(link, site.http_path) ? link : "";
}

}  // namespace

int decode_file_argument(const Site& site, std::string_view script, std::string_view argument, std::string& path) {
    path.clear();
    std::string arg(argument);
    // Some links put the file's kind after the codec text.
    for (std::string_view suffix : {".csv", ".xls"})
        if (ends_with(arg, suffix)) arg.resize(arg.size() - suffix.size());
    if (!is_codec_text(arg)) return -1;
    std::string plain = decoded(site, arg);
    if (plain.empty()) return -1;
    if (script == "quorxls61" && plain.find(';') != std::string::npos) {
        // <dochome>;<user>;<name> for a user's spreadsheet, <dochome>;<name> for a temporary one.
        const std::size_t first = plain.find(';');
        const std::string rest = plain.substr(first + 1);
        const std::size_t second = rest.find(';');
        const std::string dochome = plain.substr(0, first);
        if (second == std::string::npos) {
            if (!safe_relative_path(rest)) return -1;
            path = tmp_folder(dochome) + "/" + rest;
        } else {
            const std::string user = rest.substr(0, second), name = rest.substr(second + 1);
            if (!safe_name(user) || !safe_relative_path(name)) return -1;
            path = user_folder(dochome, user, OutputKind::Html) + "/" + name;
        }
        return 0;
    }
    if (plain[0] != '/') {
        // "<mime type>;<path>": the type the link asks for. The table's type for the file's
        // kind is sent instead, so no link can make data a page.
        const std::size_t semi = plain.find(';');
        if (semi == std::string::npos) return -1;
        plain = plain.substr(semi + 1);
    }
    path = plain;
    return 0;
}

int serve_file_request(const Site& site, std::string_view script, const Request& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        reply_error(405, "Only GET is served here.");
        return 1;
    }
    const std::string link = coded_link_target(site, argument_of(req.query));
    if (!link.empty()) {
        if (!served_location(site, link)) {
            reply_forbidden();
            return 1;
        }
        reply_redirect(link);
        return 0;
    }
    AllowedFile file;
    if (open_script_file(site, script, req.query, file) != 0) {
        reply_forbidden();
        return 1;
    }
    reply_file(file.fd(), script == "quorxls61" ? SPREADSHEET_TYPE : file.content_type());
    return 0;
}

bool served_location(const Site& site, std::string_view location) {
    if (!safe_location(location, site.http_path)) return false;
    std::string_view rest = location;
    if (!site.http_path.empty() && rest.substr(0, site.http_path.size()) == site.http_path)
        rest = rest.substr(site.http_path.size());
    AllowedFile file;
    std::string_view argument;
    const std::string_view script = script_of(site, rest, argument);
    if (!script.empty()) return open_script_file(site, script, argument, file) == 0;
    std::string path;
    if (!url_decode(rest.substr(0, rest.find_first_of("?#")), path, false)) return false;
    const std::string name = alias_file(site, path);
    return !name.empty() && open_allowed(site, name, Use::serve, file) == 0;
}

}  // namespace web
