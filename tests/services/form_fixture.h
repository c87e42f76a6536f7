// A database with the demo tables and procedures, a run context logged in to it and a
// document tree of the user "demo"; pages are compared with golden files under
// tests/golden/services (rewritten when QUOR_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../core/session_fixture.h"
#include "core/cookie.h"
#include "core/sqmsg.h"
#include "services/forms.h"
#include "support/files.h"

namespace form_test {

namespace fs = std::filesystem;

using test_support::slurp;

inline void expect_golden(const std::string& name, const std::string& text) {
    test_support::expect_golden("services/" + name, text);
}

inline int current_year() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The year options of the date widget from first to last.
inline std::string year_options(int first, int last) {
    std::string s;
    for (int y = first; y <= last; ++y) s += "<option value=\"" + std::to_string(y) + "\"> " + std::to_string(y) + "\n";
    return s;
}

// The page with the temporary home's path written as "@HOME@".
inline std::string without_home(std::string page, const std::string& home) {
    for (std::size_t at; (at = page.find(home)) != std::string::npos;) page.replace(at, home.size(), "@HOME@");
    return page;
}

// The demo tables and procedures, without the large sales table.
inline std::string demo_script() {
    const fs::path demo = fs::path(QUOR_SOURCE_DIR) / "home/demo";
    return slurp(demo / "10-emp-dept.sql") + "\n" + slurp(demo / "30-procedures.sql");
}

// The login text the forms carry in tests (coded under a fixed key, so pages are stable).
inline const std::string FORM_LOGIN = "DEMO/secret";

struct FormHome {
    DemoDatabase db{demo_script()};
    Session session{db};
    INPUT& in = session.in;

    FormHome() {
        init_nls(&in, "");
        const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        cookie_set_key(key);
        fs::create_directories(rpt());
        fresh("form");
    }
    // A new command: the per-command reset and the output name.
    void fresh(const std::string& output) {
        init_command(&in);
        in.user = "demo";
        in.repname = output;
        in.error = 0;
        in.errmsg.clear();
        in.login = db.login();
        in.asurl = "http://localhost/cgi-bin/ascgi.bat";
    }
    fs::path rpt() const { return fs::path(in.dochome) / "drovenix/user/demo/rpt"; }
    fs::path html(const std::string& file) const { return fs::path(in.dochome) / "drovenix/user/demo/html" / file; }
    fs::path form(const std::string& file) const { return fs::path(in.dochome) / "drovenix/user/demo/form" / file; }
    void definition(const std::string& name, const std::string& text) const {
        std::ofstream(rpt() / name, std::ios::binary | std::ios::trunc) << text;
    }
};

struct Outcome {
    int rc = 0;
    std::string out;
};
template <typename F>
Outcome run_captured(F&& f) {
    Outcome o;
    testing::internal::CaptureStdout();
    o.rc = f();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

}  // namespace form_test
