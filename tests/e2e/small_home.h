// An install home made by scripts/make-home without the demo load: the programs are linked,
// and the DEMO account gets only EMP, DEPT, SALGRADE and the demo procedures, so a home takes
// about a second instead of the SALES load's half minute.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"

extern char** environ;

namespace small_home {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

inline int shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class SmallHome {
public:
    static constexpr const char* PASSWORD = "small-home-pw1";

    explicit SmallHome(bool account = true) {
        std::string tmpl = (fs::temp_directory_path() / "quorsmall-XXXXXX").string();
        base_ = mkdtemp(tmpl.data());
        home_ = base_ / "home";
        ok_ = shell(q(std::string(QUOR_SOURCE_DIR) + "/scripts/make-home") + " --link --no-demo --bin " +
                    q(QUOR_BIN_DIR) + " " + q(home_.string()) + " >/dev/null") == 0;
        if (!ok_ || !account) return;
        const std::string quordb = q((home_ / "bin/quordb").string()) + " --home " + q(home_.string());
        const std::string demo = std::string(QUOR_SOURCE_DIR) + "/home/demo/";
        ok_ = shell(quordb + " create-database default >/dev/null 2>&1") == 0 &&
              shell("printf '%s\\n' " + q(PASSWORD) + " | " + quordb +
                    " create-account default DEMO >/dev/null 2>&1") == 0 &&
              shell(quordb + " run-sql default DEMO " + q(demo + "10-emp-dept.sql") + " >/dev/null 2>&1") == 0 &&
              shell(quordb + " run-sql default DEMO " + q(demo + "30-procedures.sql") + " >/dev/null 2>&1") == 0;
        if (ok_) std::ofstream(home_ / "server/demo-login") << "DEMO/" << PASSWORD << "\n";
    }
    ~SmallHome() {
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    SmallHome(const SmallHome&) = delete;
    SmallHome& operator=(const SmallHome&) = delete;

    static std::string q(const std::string& word) { return shell_quote(word); }
    bool ok() const { return ok_; }
    std::string home() const { return home_.string(); }
    fs::path base() const { return base_; }
    fs::path path(const std::string& rel) const { return home_ / rel; }
    std::string login() const { return std::string("DEMO/") + PASSWORD; }

    // The login in the codec's text form, with this home's installation key.
    std::string coded_login() const {
        int key = 0;
        cookie_init(&key, home());
        std::string out;
        encrypt2(login(), out);
        return out;
    }

    // quorsql with these arguments (after the program's name); standard input from input.
    Result run(const std::vector<std::string>& args, const std::string& input = "",
               const std::map<std::string, std::string>& env = {}) const {
        std::ofstream(base_ / "in", std::ios::binary | std::ios::trunc) << input;
        std::string cmd = shell_prefix + "env QUORSQL_FIXED_TIME=1709633106 TZ=UTC";
        for (const auto& [k, v] : env) cmd += " " + k + "=" + q(v);
        cmd += " " + q((home_ / "bin/quorsql").string());
        for (const auto& a : args) cmd += " " + q(a);
        cmd += " <" + q((base_ / "in").string()) + " >" + q((base_ / "out").string()) + " 2>" +
               q((base_ / "err").string());
        Result r;
        r.status = shell(cmd);
        r.out = read_file(base_ / "out");
        r.err = read_file(base_ / "err");
        return r;
    }
    // A batch run of a definition of the demo user (run mode 1, coded login).
    Result batch(const std::string& definition, const std::string& output) const {
        return run({home(), coded_login(), definition, output, "1"});
    }
    // An interactive run with the demo user logged in.
    Result interactive(const std::string& commands) const {
        return run({"QUORHOME=" + home()}, "setuser=demo\nconnect=" + login() + "\n" + commands);
    }

    void write(const std::string& rel, const std::string& text) const {
        const fs::path p = path(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const std::string& rel) const { return read_file(path(rel)); }
    void append_config(const std::string& lines) const {
        std::ofstream(path("drovenix/admin/vembsql.cfg"), std::ios::app) << "\n" << lines << "\n";
    }
    // Points the configuration's JAVAPATH at a stand-in of the test's own: script, written as
    // name beside the home and made runnable. false when the configuration has no JAVAPATH.
    bool use_java(const std::string& name, const std::string& script) const {
        const std::string wrapper = (base_ / name).string();
        std::ofstream(wrapper, std::ios::binary | std::ios::trunc) << script;
        fs::permissions(wrapper, fs::perms::owner_all);
        std::string config = read("drovenix/admin/vembsql.cfg");
        const std::size_t at = config.find("\nJAVAPATH=");
        if (at == std::string::npos) return false;
        config.replace(at + 1, config.find('\n', at + 1) - at - 1, "JAVAPATH=" + wrapper);
        write("drovenix/admin/vembsql.cfg", config);
        return true;
    }

    // Shell words run before the program (a resource limit, say).
    std::string shell_prefix;

private:
    fs::path base_, home_;
    bool ok_ = false;
};

// Starts quorsql in the background (fixed time, UTC) with args, its standard output into out
// and its standard error into err, or into out too when err is empty. The process id, or -1.
inline pid_t start_engine(const SmallHome& h, const std::vector<std::string>& args, const fs::path& out,
                          const fs::path& err = {}) {
    std::vector<std::string> words = {"/bin/sh", "-c",
                                      "exec env QUORSQL_FIXED_TIME=1709633106 TZ=UTC \"$@\" >" +
                                          SmallHome::q(out.string()) +
                                          (err.empty() ? std::string(" 2>&1") : " 2>" + SmallHome::q(err.string())),
                                      "sh", h.path("bin/quorsql").string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of a started run, 128 + the signal that ended it.
inline int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace small_home
