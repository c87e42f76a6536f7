// What a new user meets on a home made by scripts/make-home: the configuration as shipped,
// pages in UTF-8 with their navigation images and script, the demo user's sample
// definition run as the README shows, and accounts whose passwords are not replaced by
// accident.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "small_home.h"

using namespace small_home;

namespace {

std::string make_home(const SmallHome& h, const std::string& options = "") {
    return SmallHome::q(std::string(QUOR_SOURCE_DIR) + "/scripts/make-home") + " --link " + options + " --bin " +
           SmallHome::q(QUOR_BIN_DIR) + " " + SmallHome::q(h.home());
}

std::string quordb(const SmallHome& h) {
    return SmallHome::q(h.path("bin/quordb").string()) + " --home " + SmallHome::q(h.home());
}

}  // namespace

TEST(NewHome, ShippedFilesAndSettings) {
    SmallHome h(false);
    ASSERT_TRUE(h.ok());
    const std::string cfg = h.read("drovenix/admin/vembsql.cfg");
    // The header comment keeps the placeholder it explains; the settings get the path.
    EXPECT_NE(cfg.find("# @QUORHOME@ by the absolute path"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nJAVAPATH=" + h.home() + "/bin/quorjava\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nLOCAL_CHARSET=UTF-8\n"), std::string::npos) << cfg;
    EXPECT_TRUE(fs::is_directory(h.path("server/batch")));
    for (const char* image : {"tb_first.gif", "tb_previous.gif", "tb_next.gif", "tb_last.gif"}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(h.read(std::string("images/") + image).substr(0, 4), "GIF8");
    }
    const std::string script = h.read("scripts/util/Render.js");
    EXPECT_NE(script.find("function tmodHREF("), std::string::npos);
    EXPECT_NE(script.find("function tmodHREF_613("), std::string::npos);
}

// The database layer gives UTF-8 text, and the pages say so.
TEST(NewHome, PagesDeclareTheTextsCharacterSet) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("cities.sql", "CREATE TABLE CITY (NAME VARCHAR2(20));\nINSERT INTO CITY VALUES ('Z\xC3\xBCrich');\n");
    ASSERT_EQ(shell(quordb(h) + " run-sql default DEMO " + SmallHome::q(h.path("cities.sql").string()) +
                    " >/dev/null 2>&1"),
              0);
    h.write("drovenix/user/demo/rpt/city.rpt", "report-start\nstartqry=select name from city\nreport-end\n");
    const Result r = h.batch("city.rpt", "city");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string page = h.read("drovenix/user/demo/html/city.html");
    EXPECT_NE(page.find("charset=UTF-8"), std::string::npos) << page;
    EXPECT_NE(page.find(">Z\xC3\xBCrich<"), std::string::npos) << page;
}

// The README's batch example runs on the demo user's sample definition.
TEST(NewHome, SampleDefinitionRunsAsTheReadmeShows) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(shell(quordb(h) + " run-sql default DEMO " +
                    SmallHome::q(std::string(QUOR_SOURCE_DIR) + "/home/demo/20-sales.sql") + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(shell(make_home(h) + " 2>/dev/null"), 0);
    EXPECT_EQ(h.read("drovenix/user/demo/rpt/sales.rpt"),
              read_file(fs::path(QUOR_SOURCE_DIR) / "home/demo/rpt/sales.rpt"));
    const std::string dir = SmallHome::q(h.home());
    const std::string example = dir + "/bin/quorsql " + dir + " \"$(" + dir + "/bin/quorcode --home " + dir + " < " +
                                dir + "/server/demo-login)\" demo/rpt/sales.rpt sales 1 > " +
                                SmallHome::q((h.base() / "readme.out").string());
    EXPECT_EQ(shell(example), 0);
    EXPECT_EQ(read_file(h.base() / "readme.out"),
              "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/sales.html\nSchedule job ran successfully\n");
}

// An existing account keeps its password unless a reset is asked for; make-home notices a
// demo login that no longer works and says how to repair it.
TEST(NewHome, AccountPasswordsAreNotReplacedByAccident) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string err = SmallHome::q((h.base() / "err").string());
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string err_contains;
    } cases[] = {
        {"create-account on an existing account",
         "printf 'x\\n' | " + quordb(h) + " create-account default DEMO", 1,
         "account DEMO exists; its password is kept (give --reset-password to replace it)"},
        {"the old password still logs in",
         "printf '%s\\n' " + SmallHome::q(h.login()) + " | " + quordb(h) + " check-login default", 0, ""},
        {"a wrong password does not", "printf 'DEMO/x\\n' | " + quordb(h) + " check-login default", 1,
         "ORA-01017"},
        {"make-home finds the demo login working", make_home(h), 0, ""},
        {"a reset replaces it",
         "printf 'other-pw\\n' | " + quordb(h) + " create-account default DEMO --reset-password", 0, ""},
        {"make-home finds the demo login broken", make_home(h), 1,
         "create-account default DEMO --reset-password"},
        {"the repair it names",
         "sed 's|^[^/]*/||' " + SmallHome::q(h.path("server/demo-login").string()) + " | " + quordb(h) +
             " create-account default DEMO --reset-password",
         0, ""},
        {"make-home after the repair", make_home(h), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell(c.command + " >/dev/null 2>" + err), c.status);
        const std::string text = read_file(h.base() / "err");
        if (!c.err_contains.empty()) {
            EXPECT_NE(text.find(c.err_contains), std::string::npos) << text;
        }
    }
}

// A new account gets its document folders: its first run finds its definition folder.
TEST(NewHome, NewAccountRunsAtOnce) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(shell("printf 'Smith-pw1\\n' | " + quordb(h) + " create-account default SMITH >/dev/null 2>&1"), 0);
    for (const char* folder : {"rpt", "html", "chart", "cube", "crosstab", "sql", "schedule", "form"})
        EXPECT_TRUE(fs::is_directory(h.path(std::string("drovenix/user/smith/") + folder))) << folder;
    h.write("drovenix/user/smith/rpt/one.rpt", "report-start\nstartqry=select 1 as one from dual\nreport-end\n");
    int key = 0;
    cookie_init(&key, h.home());
    std::string coded;
    encrypt2("SMITH/Smith-pw1", coded);
    const Result r = h.run({h.home(), coded, "smith/rpt/one.rpt", "one", "1"});
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/smith/html/one.html\nSchedule job ran successfully\n")
        << r.err;
}
