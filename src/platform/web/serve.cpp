#include "serve.h"

#include <algorithm>

#include "core/cookie.h"
#include "core/safe_name.h"

namespace web {
namespace {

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
    for (std::string_view script : {"quorhtml61?", "quorcsv61?", "quorxls61?", "quorcont61?"}) {
        const std::string prefix = site.cgipath + "/" + std::string(script);
        if (link.rfind(prefix, 0) == 0) {
            const std::string arg = link.substr(prefix.size());
            std::string bare = arg;
            for (std::string_view suffix : {".csv", ".xls"})
                if (ends_with(bare, suffix)) bare.resize(bare.size() - suffix.size());
            if (!is_codec_text(bare)) return "";
            return safe_location(link, site.http_path) ? link : "";
        }
    }
    return "";
}

}  // namespace

int decode_file_argument(const Site& site, std::string_view script, std::string_view argument, ServedTarget& out) {
    out = {};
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
        if (first == std::string::npos) return -1;
        const std::string rest = plain.substr(first + 1);
        const std::size_t second = rest.find(';');
        const std::string dochome = plain.substr(0, first);
        if (second == std::string::npos) {
            if (!safe_relative_path(rest)) return -1;
            out.path = dochome + "/drovenix/tmp/" + rest;
        } else {
            const std::string user = rest.substr(0, second), name = rest.substr(second + 1);
            if (!safe_name(user) || !safe_relative_path(name)) return -1;
            out.path = dochome + "/drovenix/user/" + user + "/html/" + name;
        }
        return 0;
    }
    if (plain[0] != '/') {
        // "<mime type>;<path>" names the content type the link wants.
        const std::size_t semi = plain.find(';');
        if (semi == std::string::npos) return -1;
        out.content_type = checked_mime_type(plain.substr(0, semi));
        plain = plain.substr(semi + 1);
    }
    out.path = plain;
    return 0;
}

int serve_file_request(const Site& site, std::string_view script, const Request& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        reply_error(405, "Only GET is served here.");
        return 1;
    }
    // The argument is the whole query string; a link may also carry it percent-encoded.
    std::string argument;
    if (!url_decode(req.query, argument, false)) {
        reply_forbidden();
        return 1;
    }
    const std::string link = coded_link_target(site, argument);
    if (!link.empty()) {
        reply_redirect(link);
        return 0;
    }
    ServedTarget target;
    std::string real;
    if (decode_file_argument(site, script, argument, target) != 0 || check_served_path(site, target.path, real) != 0) {
        reply_forbidden();
        return 1;
    }
    const std::string type = target.content_type.empty() ? content_type_for(real) : target.content_type;
    if (reply_file(real, type) != 0) {
        reply_forbidden();
        return 1;
    }
    return 0;
}

}  // namespace web
