// quorweb: the CGI programs of the web tier, one program installed under each script name
// the pages use (<home>/cgi-bin/<name>); the name it is started by picks the script.
// Started outside a web server with the single argument "--lighttpd-rules" it prints the
// static alias's configuration for its home instead (scripts/serve includes it).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "access.h"
#include "callbacks.h"
#include "cgi.h"
#include "run.h"
#include "serve.h"
#include "site.h"

namespace {

int answer(int argc, char** argv) {
    const char* self = argv[0] ? argv[0] : "";
    const char* slash = std::strrchr(self, '/');
    const std::string script = slash ? slash + 1 : self;

    web::Site site;
    std::string why;
    if (web::load_site(site, argv[0], why) != 0) {
        std::fprintf(stderr, "error: %s\n", why.c_str());
        web::reply_error(500, "The web tier is not configured.");
        return 1;
    }
    // A web server always sets GATEWAY_INTERFACE: a request can never ask for the rules.
    if (argc == 2 && std::strcmp(argv[1], "--lighttpd-rules") == 0 && std::getenv("GATEWAY_INTERFACE") == nullptr) {
        std::string rules;
        if (web::lighttpd_rules(site, rules, why) != 0) {
            std::fprintf(stderr, "error: %s\n", why.c_str());
            return 1;
        }
        std::fputs(rules.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    web::Request req;
    if (web::read_request(req, why) != 0) {
        web::reply_error(400, why);
        return 1;
    }
    if (script == "quorhtml61" || script == "quorcsv61" || script == "quorxls61" || script == "quorcont61")
        return web::serve_file_request(site, script, req);
    if (script == "quorerep") return web::report_request(site, req);
    if (script == "quorproc") return web::procedure_request(site, req);
    if (script == "detail" || script == "detail61") return web::detail_request(site, req);
    if (script == "dacross_orcl") return web::drill_across_request(site, req);
    if (script == "ascgi.bat") return web::appserver_request(site, req);
    web::reply_error(404, "No such script.");
    return 1;
}

// A fault that escapes a script still gets an answer: the server would otherwise send a bare
// error for a program that died without one.
int fault_reply(const char* what) {
    std::fprintf(stderr, "error: %s\n", what);
    std::fflush(stderr);
    if (!web::reply_started()) web::reply_error(500, "The request could not be completed.");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Started with SIGCHLD ignored (a server's own setting is inherited), the programs the
    // engine starts (generators, image scripts) could not be waited for and their status would
    // be lost.
    std::signal(SIGCHLD, SIG_DFL);
    try {
        return answer(argc, argv);
    } catch (const std::exception& e) {
        return fault_reply(e.what());
    } catch (...) {
        return fault_reply("an unknown fault");
    }
}
