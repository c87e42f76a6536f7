#include "site.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cgi.h"
#include "core/cookie.h"
#include "core/init.h"
#include "core/input.h"
#include "core/stdout_reply.h"

namespace web {
namespace {

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return "";
    return buffer;
}

// A configured folder without the slashes at its end.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The alias as a path below the web root: no slash at either end.
std::string alias_of(std::string text) {
    while (!text.empty() && text.front() == '/') text.erase(0, 1);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text.empty() ? "quorvmb" : text;
}

// The program's standard output while the configuration reader speaks to standard error.
int reply_fd = -1;

// A broken configuration ends the process inside the reader: the request still gets its answer.
void configuration_ended(int) {
    std::fflush(stdout);
    if (reply_fd >= 0) ::dup2(reply_fd, STDOUT_FILENO);
    reply_error(500, "The web tier is not configured.");
}

// Reads the configuration through the engine's own reader. That reader reports a broken
// file on standard output and ends the process; standard output is the reply here, so it
// speaks to standard error meanwhile.
void read_configuration(INPUT& input) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    reply_fd = saved;
    set_process_end_hook(configuration_ended);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    init_param(&input);
    std::fflush(stdout);
    set_process_end_hook(nullptr);
    reply_fd = -1;
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
}

}  // namespace

int load_site(Site& site, const char* argv0, std::string& why) {
    const char* env_home = std::getenv("QUORHOME");
    std::string home = env_home && *env_home ? env_home : "";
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
    if (::stat((site.home + "/drovenix/admin/vembsql.cfg").c_str(), &st) != 0) {
        why = "the install home has no configuration";
        return -1;
    }
    auto input = std::make_unique<INPUT>();
    input->home = site.home;
    read_configuration(*input);
    site.home_named = trimmed(home);
    site.dochome_named = input->dochome.empty() ? site.home_named : trimmed(input->dochome);
    site.dochome = real_path(input->dochome.empty() ? site.home : input->dochome);
    if (site.dochome.empty()) site.dochome = site.home;
    site.alias = alias_of(input->vembsql_home);
    site.cgipath = input->cgipath;
    site.http_path = input->http_path;
    if (cookie_init(&site.key, site.home, &why) != 0) return -1;
    return 0;
}

}  // namespace web
