// A fresh repository (the shipped schema, an administrator "admin" in "Administrators") in a
// throw-away home, and a run context whose repository session is open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <ocilite_admin.h>
#include <ocilite_password.h>

#include "../core/home_fixture.h"
#include "core/cookie.h"
#include "core/dbfun.h"
#include "core/sqmsg.h"
#include "services/um.h"

namespace um_test {

// Reads in binary mode, so line ends reach the caller unchanged. A path that can't be opened gives
// an empty string and no error.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline constexpr const char* ADMIN_PASSWORD = "admin-secret-1";

// Member order matters: root is built from home.path(), so home has to be declared first, and it
// is also the last of the three to be destroyed.
struct Repository {
    TempHome home;
    std::string root = home.path() + "/database";
    INPUT in;

    // With connect false the session stays closed while the database, the account and the quorpw
    // file are still set up, which lets a test see how commands answer without a session.
    explicit Repository(bool connect = true) {
        const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        cookie_set_key(key);
        std::filesystem::create_directories(root);
        std::string error;
        const std::string schema = slurp(std::filesystem::path(QUOR_SOURCE_DIR) / "home/repository/10-schema.sql");
        const std::string admin = "INSERT INTO QVRPUSERS (ID, NAME, PASSWORD) VALUES ('4', 'admin', '" +
                                  ocilite::hash_password(ADMIN_PASSWORD, 1) +
                                  "');\nINSERT INTO QVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES ('4', '1');\n";
        // The steps depend on each other, and the || chain stops at the first that fails, leaving
        // its text in error. ADD_FAILURE marks the test as failed but doesn't end the constructor.
        if (ocilite::create_database(root, "repository", error) != 0 ||
            ocilite::create_account(root, "repository", "QUORREP", "repo-pw", "", error) != 0 ||
            ocilite::run_sql_script(root, "repository", "QUORREP", schema, error) != 0 ||
            ocilite::run_sql_script(root, "repository", "QUORREP", admin, error) != 0)
            ADD_FAILURE() << error;
        std::string coded;
        // Each of the three fields ends in "|~": account, password, database. They have to match
        // the create_account call above, and the file must be written before UMconnect runs.
        encrypt2("QUORREP|~repo-pw|~repository|~", coded);
        home.write("server/quorpw", coded + "\n");
        in.home = home.path();
        in.dochome = home.path();
        in.user = "demo";
        init_nls(&in, "");
        // The verified login lives outside the fixture, so without this reset a user verified in
        // one test would still be verified in the next.
        um_login() = UmLogin{};
        if (connect) {
            EXPECT_EQ(out([&] { UMconnect(&in); }), "Connected\n");
        }
    }
    // The body runs before the members are destroyed, so the session is closed while the home
    // still exists.
    ~Repository() {
        disconnect_DB(&in);
        um_login() = UmLogin{};
    }
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    // Google Test allows one stdout capture at a time, so f must not call out() or cmd() itself.
    template <typename F>
    static std::string out(F&& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    // The reply of one command line ("UMcu=1;bob" and the like).
    std::string cmd(const std::string& line) {
        // No entry is a prefix of another ("UMver=" doesn't match "UMver1=..."), so the order of
        // the list doesn't affect the match. A new command has to be added here before cmd() can
        // send it.
        static constexpr std::string_view KEYWORDS[] = {
            "UMconn", "UMver1=", "UMver=", "UMuds=", "UMgroup", "UMuser", "UMgu=", "UMgg=", "UMuaf1=", "UMuaf=",
            "UMgaf1=", "UMgaf=", "UMpggs=", "UMpugs=", "UMgrf=", "UMlufp=", "UMluf=", "UMlgfp=", "UMlgf=", "UMsdf=",
            "UMldf=", "UMidf=", "UMcfd=", "UMindf=", "UMefdc=", "UMefdt=", "UMefds=", "UMrdf=", "UMup=", "UMgp=",
            "UMug=", "UMuf=", "UMgf=", "UMdds=", "UMcds=", "UMeds=", "UMeupw=", "UMeud=", "UMeu=", "UMcomb=", "UMcu=",
            "UMaug=", "UMrug=", "UMadsu=", "UMruds=", "UMdu=", "UMcg=", "UMegd=", "UMagg=", "UMrgg=", "UMdg=",
            "UMdf=", "UM1ds=", "UM1g=", "UM1u=", "UMds"};
        for (std::string_view k : KEYWORDS)
            if (std::string_view(line).starts_with(k)) return out([&] { um_command(&in, k, line); });
        ADD_FAILURE() << "no keyword in " << line;
        return "";
    }
    // A password in the codec's form, as the front end sends it.
    static std::string coded(const std::string& plain) {
        std::string text;
        encrypt2(plain, text);
        return text;
    }
    std::string verify_admin() { return cmd("UMver1=admin/" + coded(ADMIN_PASSWORD)); }
    // Rows of a query as "a|b" lines, through a separate logon.
    std::string query(const std::string& sql) {
        // The first row delivered holds the column names and is dropped. A row {"ds1", ""} becomes
        // "ds1|\n", and no rows give "". Error text is appended to the result, so a failing query
        // shows up in the comparison.
        std::string text, err;
        bool header = true;
        ocilite::run_query(root, "repository", "QUORREP", sql,
                           [&](const std::vector<std::string>& row) {
                               if (header) {
                                   header = false;
                                   return;
                               }
                               for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
                               text += "\n";
                           },
                           err);
        return text + err;
    }
    // Returns the error text, so "" means success. It goes around the UM commands and their login
    // checks, which lets tests plant rows directly.
    std::string run_sql(const std::string& script) {
        std::string err;
        ocilite::run_sql_script(root, "repository", "QUORREP", script, err);
        return err;
    }
};

}  // namespace um_test
