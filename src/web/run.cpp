#include "run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include "app/quorci.h"
#include "command/params.h"
#include "core/cookie.h"
#include "core/safe_name.h"
#include "core/stdout_reply.h"
#include "serve.h"

extern char** environ;

namespace web {
namespace {

// What an engine run may print before the rest is dropped.
constexpr std::size_t MAX_ENGINE_OUTPUT = 1 << 20;

bool has_control(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Parameter names as definitions write them: "&" and a word.
bool parameter_name(std::string_view name) {
    if (name.size() < 2 || name.size() > 64 || name[0] != '&') return false;
    for (char c : name.substr(1))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
              c == '#'))
            return false;
    return true;
}

// The fields the login section and the buttons bring along.
bool form_control(std::string_view name) {
    return name == "userid" || name == "passwd" || name == "procdef" || name == "ihome" || name == "loc";
}

// The engine copies its environment into the scripts it writes: the request's own variables
// go once the request is read.
void drop_request_environment() {
    static constexpr const char* request_variables[] = {
        "QUERY_STRING", "REQUEST_METHOD", "REQUEST_URI", "CONTENT_LENGTH", "CONTENT_TYPE", "PATH_INFO",
        "PATH_TRANSLATED", "SCRIPT_NAME", "SCRIPT_FILENAME", "REMOTE_ADDR", "REMOTE_PORT", "REMOTE_USER",
        "REMOTE_HOST", "AUTH_TYPE", "REDIRECT_STATUS", "REDIRECT_URI"};
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool drop = name.rfind("HTTP_", 0) == 0;
        for (const char* v : request_variables)
            if (name == v) drop = true;
        if (drop) names.emplace_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

// The engine runs inside this process, its standard output and error kept in memory files
// while it runs: a second program start costs more than all the CGI's own work.
struct EngineCapture {
    const Site* site = nullptr;
    int saved[2] = {-1, -1};  // this program's standard output and error
    int files[2] = {-1, -1};  // what the engine writes there
    bool active = false;      // the memory files stand in for standard output and error

    EngineCapture() = default;
    EngineCapture(const EngineCapture&) = delete;
    EngineCapture& operator=(const EngineCapture&) = delete;
    ~EngineCapture();
};

// The run in progress, for an engine that ends the process before it returns.
EngineCapture* running = nullptr;

// A fault thrown out of the engine leaves by here: the program's own standard output comes
// back for its answer, and no later end of the process answers for a run that is gone.
EngineCapture::~EngineCapture() {
    if (running == this) {
        set_process_end_hook(nullptr);
        running = nullptr;
    }
    if (active) {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) ::dup2(saved[i], STDOUT_FILENO + i);
    }
    for (int* fd : {&saved[0], &saved[1], &files[0], &files[1]})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

// Puts the memory files in place of standard output and error: 0, or -1 with both as before.
int begin_capture(EngineCapture& c) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        c.files[i] = ::memfd_create(i == 0 ? "engine-out" : "engine-err", MFD_CLOEXEC);
        c.saved[i] = ::fcntl(STDOUT_FILENO + i, F_DUPFD_CLOEXEC, 3);
        if (c.files[i] < 0 || c.saved[i] < 0) return -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (::dup2(c.files[i], STDOUT_FILENO + i) < 0) {
            for (int j = 0; j < i; ++j) ::dup2(c.saved[j], STDOUT_FILENO + j);
            return -1;
        }
    }
    c.active = true;
    return 0;
}

std::string read_back(int fd) {
    std::string text;
    char buffer[8192];
    off_t at = 0;
    while (text.size() < MAX_ENGINE_OUTPUT) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::min(static_cast<std::size_t>(n), MAX_ENGINE_OUTPUT - text.size()));
        at += n;
    }
    return text;
}

// Gives standard output and error back and reads what the engine wrote.
void end_capture(EngineCapture& c, EngineRun& run) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) ::dup2(c.saved[i], STDOUT_FILENO + i);
    c.active = false;
    run.out = read_back(c.files[0]);
    run.err = read_back(c.files[1]);
}

// An engine that ends the process early (a failure deep inside it) still gets its answer.
void engine_ended(int status) {
    EngineCapture* c = std::exchange(running, nullptr);
    if (c == nullptr) return;
    EngineRun run;
    end_capture(*c, run);
    run.status = status;
    reply_with_result(*c->site, run);
    std::fflush(stdout);
}

}  // namespace

int form_login(const Site& site, const Request& req, std::string& login, std::string& user, std::string& why) {
    const std::string* userid = field(req, "userid");
    const std::string* passwd = field(req, "passwd");
    if (userid == nullptr || userid->empty()) {
        why = "The form carries no login.";
        return -1;
    }
    if (passwd != nullptr && *passwd == "1") {
        const bool codec_text = userid->size() % 16 == 0 && userid->find_first_not_of("0123456789ABCDEF") == std::string::npos;
        if (!codec_text) {
            why = "The login of the form is not valid.";
            return -1;
        }
        login = decode(site.key, *userid);
        while (!login.empty() && (login.back() == ' ' || login.back() == '\0')) login.pop_back();
    } else {
        if (passwd == nullptr || passwd->empty()) {
            why = "User name and password are required.";
            return -1;
        }
        login = *userid + "/" + *passwd;
    }
    const std::size_t slash = login.find('/');
    const std::string name = slash == std::string::npos ? "" : login.substr(0, slash);
    if (slash == std::string::npos || has_control(login) || !safe_name(name) || name.find('@') != std::string::npos) {
        login.clear();
        why = "The login of the form is not valid.";
        return -1;
    }
    user = lower(name);
    return 0;
}

int form_run_values(const Request& req, std::string& list, std::string& why) {
    list.clear();
    std::vector<std::string> order;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> parts;  // fields of the request by name, for sub-parameters
    for (const Field& f : req.fields) parts.emplace(f.name, f.value);
    for (const Field& f : req.fields) {
        if (form_control(f.name) || !parameter_name(f.name)) continue;
        if (has_control(f.value)) {
            why = "The value of " + f.name + " holds control characters.";
            return -1;
        }
        std::string value = f.value;
        if (value.rfind("subparam:", 0) == 0) {
            // A date widget: its parts travel as NAME1 ... NAMEn and are joined in order.
            const int count = std::atoi(value.c_str() + 9);
            if (count < 1 || count > 20) {
                why = "The value of " + f.name + " is not valid.";
                return -1;
            }
            value.clear();
            for (int i = 1; i <= count; ++i) {
                auto it = parts.find(f.name + std::to_string(i));
                if (it != parts.end()) value += it->second;
            }
        } else {
            // Parts of a date widget are read with it.
            bool part = false;
            for (const std::string& n : order) {
                auto it = parts.find(n);
                if (it != parts.end() && it->second.rfind("subparam:", 0) == 0 && f.name.size() > n.size() &&
                    f.name.compare(0, n.size(), n) == 0)
                    part = true;
            }
            if (part) continue;
        }
        if (value.empty()) continue;  // an empty "If other" box or an unfilled choice
        auto it = values.find(f.name);
        if (it == values.end()) {
            order.push_back(f.name);
            values.emplace(f.name, value);
        } else {
            it->second += "," + value;
        }
    }
    for (const std::string& name : order) {
        const std::string item = name + "=" + values[name];
        // A value must stay one item of the list: a ";" outside quotes would start another.
        const std::vector<std::string> items = split_parameters(item);
        if (items.size() != 1 || items[0] != item) {
            why = "The value of " + name + " is not valid.";
            return -1;
        }
        list += (list.empty() ? "" : ";") + item;
    }
    return 0;
}

int form_definition(std::string_view user, std::string_view procdef, std::string& out) {
    std::string name(procdef);
    const std::string own = std::string(user) + "/rpt/";
    if (name.rfind(own, 0) == 0) name = name.substr(own.size());
    if (!safe_name(name) || name.find(';') != std::string::npos || name.find('|') != std::string::npos ||
        name.find('\'') != std::string::npos || has_control(name))
        return -1;
    out = own + name;
    return 0;
}

std::string run_output_name(std::string_view procdef) {
    std::string base(procdef.substr(procdef.rfind('/') == std::string_view::npos ? 0 : procdef.rfind('/') + 1));
    base = base.substr(0, base.find('.'));
    std::string clean;
    for (char c : base)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') clean += c;
    if (clean.empty()) clean = "report";
    if (clean.size() > 40) clean.resize(40);
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return clean + "_w" + std::to_string(ts.tv_sec) + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(ts.tv_nsec / 1000000);
}

int run_engine_and_reply(const Site& site, const std::vector<std::string>& args) {
    std::vector<std::string> words{site.home + "/bin/quorsql"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    drop_request_environment();
    EngineCapture capture;
    capture.site = &site;
    if (begin_capture(capture) != 0) {
        reply_error(500, "The report engine could not be started.");
        return 1;
    }
    running = &capture;
    set_process_end_hook(engine_ended);
    EngineRun run;
    run.status = quorsql_main(static_cast<int>(words.size()), argv.data());
    set_process_end_hook(nullptr);
    running = nullptr;
    end_capture(capture, run);
    return reply_with_result(site, run);
}

std::string result_location(const Site& site, std::string_view engine_out) {
    std::string url;
    std::size_t at = 0;
    while ((at = engine_out.find("htmlfile=", at)) != std::string_view::npos) {
        if (at == 0 || engine_out[at - 1] == '\n') {
            const std::size_t start = at + 9;
            const std::size_t end = engine_out.find('\n', start);
            url = std::string(engine_out.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            while (!url.empty() && (url.back() == '\r' || url.back() == ' ')) url.pop_back();
        }
        at += 9;
    }
    if (url.empty()) return "";
    // Without HTTP_PATH the line is a path relative to the web root.
    if (!site.http_path.empty() && url.rfind(site.http_path, 0) == 0) {
        return safe_location(url, site.http_path) ? url : "";
    }
    if (url[0] != '/') url = "/" + url;
    return safe_location(url, "") ? url : "";
}

std::string engine_messages(std::string_view engine_out, std::string_view engine_err) {
    // The engine states why a run failed as "quorsql: <reason>" lines on standard error.
    std::string lines;
    for (std::size_t start = 0; start < engine_err.size();) {
        std::size_t end = engine_err.find('\n', start);
        if (end == std::string_view::npos) end = engine_err.size();
        const std::string_view line = engine_err.substr(start, end - start);
        if (line.rfind("quorsql: ", 0) == 0) lines += std::string(line.substr(9)) + "\n";
        start = end + 1;
    }
    if (!lines.empty()) return lines;
    for (std::size_t start = 0; start < engine_out.size();) {
        std::size_t end = engine_out.find('\n', start);
        if (end == std::string_view::npos) end = engine_out.size();
        const std::string_view line = engine_out.substr(start, end - start);
        if (line.find("Error") != std::string_view::npos || line.find("ORA-") != std::string_view::npos)
            lines += std::string(line) + "\n";
        start = end + 1;
    }
    // The rest of the engine's output is its protocol with the web tier, not a message.
    if (lines.empty()) lines = "The report engine ended without giving a reason.";
    return lines;
}

int reply_with_result(const Site& site, const EngineRun& run) {
    const std::string location = result_location(site, run.out);
    if (run.status != 0 || location.empty()) {
        // A failed run's page is its error page (the statement and the database's message).
        const bool error_page = run.status != 0 && !location.empty() && served_location(site, location);
        reply_error(500, engine_messages(run.out, run.err), error_page ? location : "");
        return 1;
    }
    // The browser is sent only where the web may serve it.
    if (!served_location(site, location)) {
        reply_forbidden();
        return 1;
    }
    reply_redirect(location);
    return 0;
}

int report_request(const Site& site, const Request& req) {
    if (req.method != "POST" && req.method != "GET") {
        reply_error(405, "Forms are posted here.");
        return 1;
    }
    std::string login, user, why, values, definition;
    if (form_login(site, req, login, user, why) != 0) {
        reply_error(400, why);
        return 1;
    }
    const std::string* procdef = field(req, "procdef");
    if (procdef == nullptr || form_definition(user, *procdef, definition) != 0) {
        reply_error(400, "The form names no definition of its user.");
        return 1;
    }
    if (form_run_values(req, values, why) != 0) {
        reply_error(400, why);
        return 1;
    }
    std::string coded;
    cookie_create(site.key, login, coded);
    const std::string target = values.empty() ? definition : definition + ";" + values;
    // Run mode 3: coded login, outputs in the temporary folder of the document tree.
    return run_engine_and_reply(site, {site.home, coded, target, run_output_name(*procdef), "3"});
}

}  // namespace web
