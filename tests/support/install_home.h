// Install homes made by scripts/make-home for the tests that run the real programs.
//
// InstallHome(Kind::bare) lays out a home without the demo database (--no-demo) with the
// programs linked (--link): a few seconds. InstallHome(Kind::demo) copies the suite's demo
// home (the 10,000-row SALES load), which is made once below the build folder and made again
// only when make-home, the home skeleton or quordb change; the copy's configuration names the
// copy. Every home lives in its own temporary folder, removed with the object.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "support/files.h"

namespace test_support {

namespace fs = std::filesystem;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, -1 when the program did not exit normally
};

namespace detail {

inline std::string make_home_command(const fs::path& home, const std::string& options) {
    return shell_quote(std::string(QUOR_SOURCE_DIR) + "/scripts/make-home") + " --bin " + shell_quote(QUOR_BIN_DIR) +
           (options.empty() ? "" : " " + options) + " " + shell_quote(home.string());
}

inline fs::path homes_root() { return fs::path(QUOR_BIN_DIR).parent_path() / "test-homes"; }

// What a shared home is made from: a change to any of it makes the home again.
inline std::string home_signature(const std::string& options) {
    std::ostringstream s;
    s << "options " << options << '\n';
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        const auto t = fs::last_write_time(p, ec).time_since_epoch().count();
        const auto n = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
        s << p.string() << ' ' << t << ' ' << n << '\n';
    };
    const fs::path source(QUOR_SOURCE_DIR);
    add(source / "scripts/make-home");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(source / "home")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) add(f);
    add(fs::path(QUOR_BIN_DIR) / "quordb");
    // Copied programs go stale with the build; linked ones do not.
    if (options.find("--link") == std::string::npos) {
        std::vector<fs::path> programs;
        for (const auto& e : fs::directory_iterator(QUOR_BIN_DIR))
            if (e.path().filename().string().rfind("test_", 0) != 0) programs.push_back(e.path());
        std::sort(programs.begin(), programs.end());
        for (const auto& p : programs) add(p);
    }
    return s.str();
}

// A home made once by make-home with these options under the build folder, under a lock so
// that tests running at once wait for one maker; "" when it cannot be made. make-home's
// standard output, standard error and exit status are kept beside it (name.out, .err, .status).
inline fs::path shared_home(const std::string& name, const std::string& options) {
    const fs::path root = homes_root();
    fs::create_directories(root);
    const fs::path home = root / name;
    const fs::path stamp = root / (name + ".stamp");
    const int lock = ::open((root / (name + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return {};
    ::flock(lock, LOCK_EX);
    const std::string signature = home_signature(options);
    if (slurp(stamp) != signature || !fs::exists(home / "drovenix/admin/vembsql.cfg")) {
        std::error_code ec;
        fs::remove(stamp, ec);
        fs::remove_all(home, ec);
        const std::string base = (root / name).string();
        const int status = shell(make_home_command(home, options) + " </dev/null >" + shell_quote(base + ".out") +
                                 " 2>" + shell_quote(base + ".err"));
        spit(base + ".status", std::to_string(status));
        if (status == 0) spit(stamp, signature);
    }
    const bool ready = slurp(stamp) == signature;
    ::close(lock);
    return ready ? home : fs::path();
}

inline void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace detail

// Copies a shared home to `to`; its configuration then names the copy. False on failure.
inline bool copy_home(const fs::path& from, const fs::path& to) {
    if (from.empty()) return false;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return false;
    const fs::path cfg = to / "drovenix/admin/vembsql.cfg";
    std::string text = slurp(cfg);
    detail::replace_all(text, from.string(), to.string());
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << text;
    return true;
}

// What make-home printed (and its exit status) when it made a shared home.
inline RunResult shared_home_output(const std::string& name) {
    const std::string base = (detail::homes_root() / name).string();
    RunResult r;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    const std::string status = slurp(base + ".status");
    r.status = status.empty() ? -1 : std::atoi(status.c_str());
    return r;
}

// The suite's demo home (made with --link), "" when it cannot be made.
inline fs::path demo_template() { return detail::shared_home("demo", "--link"); }

class InstallHome {
public:
    enum class Kind { bare, demo };

    explicit InstallHome(Kind kind = Kind::demo, const std::string& prefix = "quorhome") {
        std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        base_ = tmpl;
        home_ = base_ / "home";
        if (kind == Kind::bare) {
            ok_ = shell(detail::make_home_command(home_, "--no-demo --link") + " >/dev/null 2>&1") == 0;
        } else {
            ok_ = copy_home(demo_template(), home_);
            if (ok_) {
                demo_login_ = slurp(home_ / "server/demo-login");
                while (!demo_login_.empty() && (demo_login_.back() == '\n' || demo_login_.back() == '\r'))
                    demo_login_.pop_back();
            }
        }
        if (ok_) config_ = slurp(home_ / "drovenix/admin/vembsql.cfg");
    }
    ~InstallHome() {
        std::error_code ec;
        if (base_.empty()) return;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    InstallHome(const InstallHome&) = delete;
    InstallHome& operator=(const InstallHome&) = delete;

    bool ok() const { return ok_; }
    std::string home() const { return home_.string(); }
    const fs::path& base() const { return base_; }
    fs::path path(const std::string& rel) const { return home_ / rel; }
    // The demo account's login text ("DEMO/<password>"); empty in a bare home.
    const std::string& demo_login() const { return demo_login_; }
    // The configuration as the home was made.
    const std::string& config() const { return config_; }

    // The demo login in the codec's text form, with this home's installation key.
    std::string coded_login() const {
        int key = 0;
        cookie_init(&key, home());
        std::string out;
        encrypt2(demo_login_, out);
        return out;
    }

    // Writes a file below the home, making its folders.
    void write(const std::string& rel, const std::string& text) const { spit(path(rel), text); }
    std::string read(const std::string& rel) const { return slurp(path(rel)); }
    // The configuration as the home was made, followed by lines.
    void append_config(const std::string& lines) const {
        std::ofstream(path("drovenix/admin/vembsql.cfg"), std::ios::trunc) << config_ << "\n" << lines << "\n";
    }

    // Runs a shell command with standard input from input; its outputs.
    RunResult capture(const std::string& cmd, const std::string& input = "") const {
        std::ofstream(base_ / "in", std::ios::binary | std::ios::trunc) << input;
        RunResult r;
        r.status = shell(cmd + " <" + shell_quote((base_ / "in").string()) + " >" +
                         shell_quote((base_ / "out").string()) + " 2>" + shell_quote((base_ / "err").string()));
        r.out = slurp(base_ / "out");
        r.err = slurp(base_ / "err");
        // A sanitizer's report fails the test whatever it checks of the outputs: a fault after
        // the last line of the reply would pass unseen (the programs end with 86 then).
        if (r.status == 86 || r.err.find("Sanitizer") != std::string::npos ||
            r.err.find("runtime error:") != std::string::npos)
            ADD_FAILURE() << cmd << " ended with " << r.status << "\n" << r.err;
        return r;
    }

    // Runs the built quorsql with these arguments at the fixed test time (env adds variables).
    RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::map<std::string, std::string>& env = {}, bool fixed_time = true) const {
        std::string cmd = std::string("env ") + (fixed_time ? "QUORSQL_FIXED_TIME=1709633106 " : "") + "TZ=UTC";
        for (const auto& [k, v] : env) cmd += " " + k + "=" + shell_quote(v);
        cmd += " " + shell_quote(std::string(QUOR_BIN_DIR) + "/quorsql");
        for (const auto& a : args) cmd += " " + shell_quote(a);
        return capture(cmd, input);
    }

private:
    fs::path base_, home_;
    bool ok_ = false;
    std::string demo_login_;
    std::string config_;
};

}  // namespace test_support
