/*
 * Loads the install's settings into a Site and decides which files may be served and under which
 * content type. load_site has to run first, because check_served_path builds its two permitted
 * roots from the dochome found there. The content type functions use no Site and look only at the
 * text they are given.
 */
#include "site.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/cookie.h"
#include "core/init.h"
#include "core/input.h"

namespace web {
namespace {

// An empty result stands for every failure, a path that does not exist among them, so callers test
// for "" alone.
std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return "";
    return buffer;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Reads the configuration through the engine's own reader. That reader reports a broken
// file on standard output and ends the process; standard output is the reply here, so it
// speaks to standard error meanwhile.
void read_configuration(INPUT& input) {
    // Reply text still in the buffer has to leave before the descriptor is switched, or it would
    // end up on standard error.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    init_param(&input);
    // The reader's own output may still be buffered; flushed after the switch back, it would land
    // in the reply.
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
}

}  // namespace

int load_site(Site& site, const char* argv0, std::string& why) {
    const char* env_home = std::getenv("QUORHOME");
    std::string home = env_home && *env_home ? env_home : "";
    // Only an absolute program path can give the home: /opt/q/cgi-bin/prog is cut to
    // /opt/q/cgi-bin, then to /opt/q.
    if (home.empty() && argv0 != nullptr && argv0[0] == '/') {
        std::string self = argv0;
        self = self.substr(0, self.rfind('/'));      // <home>/cgi-bin
        home = self.substr(0, self.rfind('/'));      // <home>
    }
    if (home.empty()) {
        why = "the install home is not configured";
        return -1;
    }
    site.home = real_path(home);
    if (site.home.empty()) {
        why = "the install home does not exist";
        return -1;
    }
    struct stat st {};
    // Tested before the reader runs, since that may end the process, while a missing file can
    // still be returned as a reason.
    if (::stat((site.home + "/drovenix/admin/vembsql.cfg").c_str(), &st) != 0) {
        why = "the install home has no configuration";
        return -1;
    }
    auto input = std::make_unique<INPUT>();
    input->home = site.home;
    read_configuration(*input);
    // Stored resolved because check_served_path compares resolved paths with it by prefix; a
    // symbolic link left in here would make every file look outside.
    site.dochome = real_path(input->dochome.empty() ? site.home : input->dochome);
    if (site.dochome.empty()) site.dochome = site.home;
    site.alias = input->vembsql_home.empty() ? "quorvmb" : input->vembsql_home;
    site.cgipath = input->cgipath;
    site.http_path = input->http_path;
    if (cookie_init(&site.key, site.home, &why) != 0) return -1;
    return 0;
}

int check_served_path(const Site& site, std::string_view plain, std::string& real) {
    real.clear();
    if (plain.empty() || plain[0] != '/') return -1;
    // realpath takes a C string and would stop at a NUL, so the path checked would be shorter than
    // the one named.
    if (plain.find('\0') != std::string_view::npos) return -1;
    const std::string resolved = real_path(std::string(plain));
    if (resolved.empty()) return -1;
    // The closing slash keeps out sibling folders that merely begin alike, such as drovenix/user2.
    const std::string user_root = site.dochome + "/drovenix/user/";
    const std::string tmp_root = site.dochome + "/drovenix/tmp/";
    if (resolved.rfind(user_root, 0) != 0 && resolved.rfind(tmp_root, 0) != 0) return -1;
    // The name comes from the resolved path, so a link called a.html that points to X.MAT is
    // judged as ".mat".
    const std::string name = lower(resolved.substr(resolved.rfind('/') + 1));
    if (ends_with(name, ".mat") || ends_with(name, ".sh") || name == "quorkey" || name == "quorpw" ||
        name == "demo-login")
        return -1;
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    real = resolved;
    return 0;
}

std::string content_type_for(std::string_view path) {
    const std::string name = lower(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    struct Entry {
        const char* ext;
        const char* type;
    };
    static constexpr Entry types[] = {
        {".html", "text/html"},         {".htm", "text/html"},       {".csv", "text/csv; charset=UTF-8"},
        {".xls", "application/vnd.ms-excel"}, {".pdf", "application/pdf"}, {".xml", "text/xml"},
        {".gif", "image/gif"},          {".png", "image/png"},       {".jpg", "image/jpeg"},
        {".txt", "text/plain; charset=UTF-8"}, {".dsc", "text/plain; charset=UTF-8"},
    };
    for (const Entry& e : types)
        if (ends_with(name, e.ext)) return e.type;
    return "application/octet-stream";
}

std::string checked_mime_type(std::string_view text) {
    // Each half takes 1 to 100 of these characters. Blanks, ";" and line ends are not among them,
    // so "text/html; charset=x" gives "", and so does a second slash.
    auto token = [](std::string_view t) {
        if (t.empty() || t.size() > 100) return false;
        return std::all_of(t.begin(), t.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '+' || c == '-' || c == '_';
        });
    };
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || !token(text.substr(0, slash)) || !token(text.substr(slash + 1))) return "";
    return std::string(text);
}

}  // namespace web
