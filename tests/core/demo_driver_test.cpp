// Runs the session, catalog lists and the SQL error page against an install home made by
// scripts/make-home: the one QUOR_DEMO_HOME names, else a copy of the suite's demo home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "core/catalog.h"
#include "core/dbfun.h"
#include "core/input.h"
#include "session_fixture.h"
#include "support/install_home.h"
#include "output/sql_error.h"

namespace {

// Strips trailing newlines because the login is read from a text file; a newline left at the end
// would become part of the password.
std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    std::string t = s.str();
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

void show(const char* what, const std::string& out) { std::cerr << "---- " << what << "\n" << out; }

}  // namespace

TEST(DemoHome, SessionAndCatalogReplies) {
    const char* dir = std::getenv("QUOR_DEMO_HOME");
    // Declared outside the branch so that a home made here lives until the test ends. It stays
    // empty when the variable names one.
    std::optional<test_support::InstallHome> made;
    if (dir == nullptr) {
        made.emplace(test_support::InstallHome::Kind::demo, "quordemo");
        ASSERT_TRUE(made->ok());
    }
    const std::string home = dir != nullptr ? std::string(dir) : made->home();
    const std::string login = read_text(home + "/server/demo-login");

    // The refused login gets its own INPUT, so its error state can't reach the session used below.
    INPUT bad;
    bad.home = home;
    bad.dochome = home;
    unsigned char hda_bad[256] = {};
    const std::string refused = captured([&] { oci_connect(&bad, hda_bad, "DEMO/not-the-password"); });
    show("oci_connect DEMO/<wrong password>", refused);
    // 19 is the length of "Connection Failed: "; the server's reason follows and is not compared.
    EXPECT_EQ(refused.substr(0, 19), "Connection Failed: ");

    INPUT in;
    in.home = home;
    in.dochome = home;
    unsigned char hda[256] = {};
    const std::string connected = captured([&] { oci_connect(&in, hda, login); });
    show("oci_connect DEMO/<password>", connected);
    ASSERT_EQ(connected, "Connected\n");

    // Tells process_tables which list to produce, so it has to be set before the call.
    in.state = LIST_USER_TABLES;
    show("user-table", captured([&] { process_tables(&in); }));
    show("describe EMP", captured([&] { process_column(&in, "EMP"); }));
    show("getdatalist=EMP.JOB", captured([&] { get_data_list(&in, "EMP.JOB"); }));
    show("getjoin=EMP;DEPT", captured([&] { get_join_list(&in, "EMP;DEPT"); }));

    in.repname = "demo_sql_error";
    in.sql = "SELECT ENAME, NO_SUCH_COLUMN FROM EMP";
    Cda* cda = &in.lda->cda;
    // The statement is executed only if parsing succeeded. A failure at either step must be turned
    // into a message before sql_error builds the page from it.
    if (oparse(cda, in.sql.c_str(), -1, 0, 2) != 0 || oexec(cda) != 0) get_errmsg(&in);
    const std::string page_line = captured([&] { sql_error(&in); });
    show("sql_error", page_line);
    show("drovenix/tmp/demo_sql_error.html", read_text(home + "/drovenix/tmp/demo_sql_error.html") + "\n");
    // 10 is the length of the expected start, its leading newline included.
    EXPECT_EQ(page_line.substr(0, 10), "\nhtmlfile=");
    disconnect_DB(&in);
}
