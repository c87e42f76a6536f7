// A throw-away install home with a call-layer database "default", an account DEMO with a
// generated password and the tables and procedures a script creates; plus a run context
// logged in to it.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <ocilite_admin.h>

#include "core/dbfun.h"
#include "core/input.h"
#include "home_fixture.h"

inline std::string generated_password() {
    std::random_device rd;
    std::string pw = "t";
    for (int i = 0; i < 16; ++i) pw += "abcdefghijklmnopqrstuvwxyz0123456789"[rd() % 36];
    return pw;
}

struct DemoDatabase {
    TempHome home;
    std::string root;
    std::string password = generated_password();
    std::string error;

    explicit DemoDatabase(const std::string& script) {
        root = home.path() + "/database";
        std::filesystem::create_directories(root);
        if (ocilite::create_database(root, "default", error) != 0 ||
            ocilite::create_account(root, "default", "DEMO", password, "", error) != 0 ||
            (!script.empty() && ocilite::run_sql_script(root, "default", "DEMO", script, error) != 0))
            ADD_FAILURE() << error;
    }
    std::string login() const { return "DEMO/" + password; }
    std::string run(const std::string& script) {
        std::string err;
        if (ocilite::run_sql_script(root, "default", "DEMO", script, err) != 0) return err;
        return "";
    }
    // Rows of a query as "a|b" lines, through a separate logon.
    std::string query(const std::string& sql) {
        std::string out, err;
        bool header = true;
        ocilite::run_query(root, "default", "DEMO", sql,
                           [&](const std::vector<std::string>& row) {
                               if (header) {
                                   header = false;
                                   return;
                               }
                               for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i];
                               out += "\n";
                           },
                           err);
        return out + err;
    }
};

// A run context logged in as DEMO (the "Connected" line is swallowed).
struct Session {
    INPUT in;
    unsigned char hda[256] = {};
    Session(const DemoDatabase& db) {
        in.home = db.home.path();
        in.dochome = db.home.path();
        testing::internal::CaptureStdout();
        const int rc = oci_connect(&in, hda, db.login());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0) << out;
    }
    ~Session() {
        if (in.connected && in.lda) {
            obreak(&in.lda->lda);
            oclose(&in.lda->cda);
            ologof(&in.lda->lda);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// Standard output of one call.
template <typename F>
std::string captured(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
