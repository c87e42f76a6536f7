// Logins: the login text split, the codes and texts a refused login gives, and how
// accounts are stored.
#include <crypt.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Tests the way in: which code and message a login text gives, how accounts and password hashes
// are stored, what the admin calls refuse, and what a login does when a database file is locked or
// damaged. Accounts are made with the fixture's helper or the ocilite admin calls and then tried
// with a fresh Conn, so that one attempt leaves nothing behind for the next. Some tests open
// accounts.db or the schema file directly with SQLite, to read what was stored or to hold a lock
// that the login must run into.
class LoginTest : public OciTest {};

TEST_F(LoginTest, LoginTextsGiveTheOracleCodes) {
    account("scott", "Tiger7");
    ASSERT_EQ(0, ocilite::create_database(root.path, "sales", errmsg)) << errmsg;
    account("clerk", "pw-2", "", "sales");

    struct Case {
        const char* login;
        int rc;
        const char* message;  // oermsg text for a refused login
    };
    // The text splits into user, password and, after '@', the database. Without '@' it is
    // "default", which is why clerk, who exists only in "sales", gets 1017 there. A missing slash
    // and an empty password both give 1005. A database name with path parts gets the same 12154 as
    // an unknown one, even "..", which is a directory that exists.
    const Case cases[] = {
        {"scott/Tiger7", 0, nullptr},
        {"SCOTT/Tiger7", 0, nullptr},  // user names ignore case
        {"Scott/Tiger7@default", 0, nullptr},
        {"clerk/pw-2@sales", 0, nullptr},
        {"scott/tiger7", 1017, "ORA-01017: invalid username/password; logon denied"},  // passwords keep case
        {"nobody/Tiger7", 1017, "ORA-01017: invalid username/password; logon denied"},
        {"clerk/pw-2", 1017, "ORA-01017: invalid username/password; logon denied"},  // not in "default"
        {"scott/", 1005, "ORA-01005: null password given; logon denied"},
        {"scott/@default", 1005, "ORA-01005: null password given; logon denied"},
        {"scott", 1005, "ORA-01005: null password given; logon denied"},
        {"scott/Tiger7@nowhere", 12154, "ORA-12154: TNS:could not resolve service name"},
        {"scott/Tiger7@../default", 12154, "ORA-12154: TNS:could not resolve service name"},
        {"scott/Tiger7@..", 12154, "ORA-12154: TNS:could not resolve service name"},
        {"scott/Tiger7@/tmp", 12154, "ORA-12154: TNS:could not resolve service name"},
        {"bad name/Tiger7", 1017, "ORA-01017: invalid username/password; logon denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        Conn conn;
        EXPECT_EQ(c.rc, conn.login(c.login));
        // The code must be in the logon area as well as in the return value, since callers may
        // look at either.
        EXPECT_EQ(c.rc, conn.lda.rc);
        if (c.message) {
            char buf[512];
            oermsg(static_cast<int16_t>(conn.lda.rc), buf);
            EXPECT_STREQ(c.message, buf);
            // A refused logon leaves an area the other calls reject.
            EXPECT_EQ(1012, oopen(&conn.cda, &conn.lda, nullptr, -1, -1, nullptr, -1));
        } else {
            // A return of 0 alone does not prove a usable session, so a query is run on it.
            EXPECT_EQ(0, conn.run("SELECT 1 FROM DUAL"));
        }
    }
}

TEST_F(LoginTest, SeparatePasswordAndConnectArgumentsAreAccepted) {
    account("scott", "Tiger7");
    struct Case {
        const char* user;
        const char* password;
        const char* connect;
        int rc;
    };
    const Case cases[] = {
        {"scott", "Tiger7", nullptr, 0},
        {"scott", "Tiger7", "default", 0},
        {"scott", "wrong", nullptr, 1017},
        {"scott", "Tiger7", "nowhere", 12154},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        Lda lda{};
        unsigned char hda[256] = {};
        // A length of -1 means the text ends at its NUL; an absent connect text is passed as a
        // null pointer with length 0. This test calls olog directly, so it also logs off itself,
        // and only after a login that worked.
        int rc = olog(&lda, hda, c.user, -1, c.password, -1, c.connect, c.connect ? -1 : 0, 0);
        EXPECT_EQ(c.rc, rc);
        if (rc == 0) {
            EXPECT_EQ(0, ologof(&lda));
        }
    }
}

TEST_F(LoginTest, DefaultDatabaseComesFromTheEnvironment) {
    ASSERT_EQ(0, ocilite::create_database(root.path, "other", errmsg)) << errmsg;
    account("ann", "pw1", "", "other");
    Conn without;
    // Tried before the variable is set. The second login in the same process then has to see the
    // new value, so a default remembered from this first login would fail the test.
    EXPECT_EQ(1017, without.login("ann/pw1"));  // "default" has no ANN
    ::setenv("OCILITE_DEFAULT", "other", 1);
    Conn with;
    // EXPECT and not ASSERT: a failed ASSERT would return before unsetenv, and the variable would
    // stay set for later tests in this process.
    EXPECT_EQ(0, with.login("ann/pw1"));
    ::unsetenv("OCILITE_DEFAULT");
}

// Both accounts get the same password on purpose: equal hashes would mean that no salt, or the
// same one, was used.
TEST_F(LoginTest, AccountsHoldSaltedHashesOnly) {
    account("scott", "Tiger7");
    account("adams", "Tiger7");
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((root.path + "/default/accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT USERNAME, PWHASH FROM ACCOUNTS ORDER BY 1", -1, &st, nullptr));
    std::vector<std::string> hashes;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Copied at once, because SQLite's text pointer is good only until the next step or the
        // finalize.
        std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        SCOPED_TRACE(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        EXPECT_EQ('$', hash[0]);  // a crypt(3) method prefix
        EXPECT_EQ(std::string::npos, hash.find("Tiger7"));
        hashes.push_back(hash);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_EQ(2u, hashes.size());
    EXPECT_NE(hashes[0], hashes[1]);  // same password, different salt
}

// The parameter field of a yescrypt setting or hash ("$y$j75$salt$hash" gives "j75").
std::string hash_parameters(const std::string& hash) {
    // rfind with position 0 matches at the start only. The text returned otherwise can equal no
    // parameter field, so a hash of another method fails the comparison and shows up in its
    // output.
    if (hash.rfind("$y$", 0) != 0) return "not yescrypt: " + hash;
    // Skips the three characters of "$y$" and takes what stands before the next '$'. In
    // "$y$j75$salt$hash" that '$' is at 6, and 6 - 3 gives the three characters "j75".
    return hash.substr(3, hash.find('$', 3) - 3);
}

std::string parameters_of_cost(int cost) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Lets the crypt library make a setting for this cost, so the test need not know how a cost is
    // written. With no random bytes passed, the library picks its own salt; that does no harm, as
    // just the parameter field is compared.
    if (!crypt_gensalt_rn("$y$", cost, nullptr, 0, setting, sizeof setting)) return "no setting";
    return hash_parameters(setting);
}

// Gives an empty string when the file, the query or the row is missing; hash_parameters turns that
// into a "not yescrypt" text, so the comparison fails. The name must be in upper case, as stored,
// because SQLite's = is case-sensitive here.
std::string stored_hash(const std::string& root, const std::string& user) {
    sqlite3* db = nullptr;
    std::string hash;
    if (sqlite3_open_v2((root + "/default/accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT PWHASH FROM ACCOUNTS WHERE USERNAME = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        // Also reached when the prepare failed; finalizing a null statement does nothing. The
        // close below likewise runs after a failed open, which can still leave a handle to free.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return hash;
}

TEST_F(LoginTest, HashCostIsChosenPerAccountAndEveryCostLogsIn) {
    constexpr int kDefault = -1;  // create_account called without a cost
    struct Case {
        const char* user;  // as stored
        int cost;
        int stored;  // cost the stored hash carries; 0: the account is refused
    };
    // The limits are tried from both sides: the lowest cost is taken and 0 refused, and one above
    // the highest is refused. 0 needs its own case because crypt reads it as "use the default", so
    // passing it on would quietly succeed.
    const Case cases[] = {
        {"PLAIN", kDefault, ocilite::kDefaultHashCost},
        {"LOWEST", ocilite::kMinHashCost, ocilite::kMinHashCost},
        {"SECOND", 2, 2},
        {"GENERAL", 5, 5},  // the library's general default, as older accounts have it
        {"ZERO", 0, 0},
        {"TOOHIGH", ocilite::kMaxHashCost + 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " cost " + std::to_string(c.cost));
        // Cleared so that the "hash cost" text of an earlier refusal cannot satisfy the check for
        // this one.
        errmsg.clear();
        int rc = c.cost == kDefault
                     ? ocilite::create_account(root.path, "default", c.user, "Pw-1", "", errmsg)
                     : ocilite::create_account(root.path, "default", c.user, "Pw-1", "", errmsg, c.cost);
        if (c.stored == 0) {
            EXPECT_EQ(-1, rc);
            EXPECT_NE(std::string::npos, errmsg.find("hash cost")) << errmsg;
            Conn refused;
            // A refused call must leave no account behind, so the login fails as for an unknown
            // user.
            EXPECT_EQ(1017, refused.login(std::string(c.user) + "/Pw-1"));
            continue;
        }
        ASSERT_EQ(0, rc) << errmsg;
        // Compares the cost alone. The complete hashes could not match, since each has its own
        // salt.
        EXPECT_EQ(parameters_of_cost(c.stored), hash_parameters(stored_hash(root.path, c.user)));
        Conn good;
        EXPECT_EQ(0, good.login(std::string(c.user) + "/Pw-1"));
        Conn wrong;
        EXPECT_EQ(1017, wrong.login(std::string(c.user) + "/Pw-2"));
    }
}

TEST_F(LoginTest, AccountsAreNotReachableFromSql) {
    account("scott", "Tiger7");
    Conn conn;
    ASSERT_EQ(0, conn.login("scott/Tiger7"));
    // Kept in a named string because the array below holds just a pointer into it.
    const std::string attach = "ATTACH DATABASE '" + root.path + "/default/accounts.db' AS acc";
    const char* statements[] = {attach.c_str(), "PRAGMA writable_schema=ON", "SELECT * FROM accounts"};
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_NE(0, conn.run(sql));
    }
}

TEST_F(LoginTest, AdminCallsRefuseBadInput) {
    struct Case {
        const char* db;
        const char* user;
        const char* password;
        const char* schemas;
    };
    // Each case spoils one argument of a call that would otherwise do, so a refusal points at that
    // argument. An '@' in a password would clash with the '@' that starts the database name in a
    // login text, and "main" is SQLite's own name for the first database of a connection.
    const Case cases[] = {
        {"default", "scott", "", ""},          {"default", "scott", "a@b", ""},
        {"default", "scott", "a\nb", ""},      {"default", "1scott", "pw", ""},
        {"default", "main", "pw", ""},         {"default", "sys", "pw", ""},
        {"nowhere", "scott", "pw", ""},        {"../x", "scott", "pw", ""},
        {"default", "scott", "pw", "A B-C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.db) + " " + c.user + " [" + c.password + "] " + c.schemas);
        EXPECT_EQ(-1, ocilite::create_account(root.path, c.db, c.user, c.password, c.schemas, errmsg));
        EXPECT_FALSE(errmsg.empty());
    }
    EXPECT_EQ(-1, ocilite::create_database(root.path, "..", errmsg));
    EXPECT_EQ(-1, ocilite::drop_account(root.path, "default", "nobody", errmsg));
}

TEST_F(LoginTest, DroppedAccountCannotLogInAndRecreatedOneGetsTheNewPassword) {
    account("scott", "first1");
    // Creating the account again replaces the password, so the first one must stop working.
    account("scott", "second2");
    {
        Conn old;
        EXPECT_EQ(1017, old.login("scott/first1"));
        Conn now;
        EXPECT_EQ(0, now.login("scott/second2"));
    }
    // Dropped in upper case though created in lower case: the admin call ignores case as the login
    // does.
    ASSERT_EQ(0, ocilite::drop_account(root.path, "default", "SCOTT", errmsg)) << errmsg;
    Conn gone;
    EXPECT_EQ(1017, gone.login("scott/second2"));
}

// A schema file locked by another process for a moment is waited for; one locked for longer
// than the wait is reported busy; a damaged file is reported as such and named.
TEST_F(LoginTest, LockedAndDamagedSchemaFiles) {
    account("scott", "Tiger7");
    const std::string file = root.path + "/default/SCOTT.db";

    // Another connection holds the file exclusively; the lock ends while the log-in waits.
    sqlite3* holder = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &holder));
    // In WAL mode BEGIN EXCLUSIVE alone still lets others read, so the exclusive locking mode is
    // needed to keep the login out. The table is never committed; the rollback leaves the schema
    // as it was.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                              "CREATE TABLE HELD (X NUMBER);", nullptr, nullptr, nullptr));
    std::promise<void> started;
    std::thread release([&] {
        // Waits for the signal given right before the login, so the 300 ms run from there and not
        // from the start of the thread, when the lock could be gone too early.
        started.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(holder, "ROLLBACK; PRAGMA locking_mode=NORMAL; SELECT 1;", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    });
    {
        Conn conn;
        started.set_value();
        const int rc = conn.login("scott/Tiger7");
        // Joined before the result is checked and before holder is used again, since the thread
        // closes that same handle.
        release.join();
        EXPECT_EQ(0, rc);
    }

    // A lock held past the wait.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &holder));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                              "CREATE TABLE HELD (X NUMBER);", nullptr, nullptr, nullptr));
    {
        Conn conn;
        // Nobody lets go this time, so the login has to give up by itself with 54.
        EXPECT_EQ(54, conn.login("scott/Tiger7"));
        char buf[512];
        oermsg(54, buf);
        EXPECT_STREQ("ORA-00054: resource busy and acquire with NOWAIT specified", buf);
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // The account store held by a writer past the wait is busy too, not "not available".
    const std::string accounts = root.path + "/default/accounts.db";
    ASSERT_EQ(SQLITE_OK, sqlite3_open(accounts.c_str(), &holder));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                              "CREATE TABLE HELD (X NUMBER);", nullptr, nullptr, nullptr));
    {
        Conn conn;
        EXPECT_EQ(54, conn.login("scott/Tiger7"));
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // One file is long enough but starts with the wrong bytes. The other has the right beginning
    // but stops after 15 of the 100 bytes of an SQLite header.
    struct Case {
        const char* name;
        std::string content;  // the whole file
    } cases[] = {
        {"a garbage header", std::string(4096, 'x')},
        {"cut inside the header", "SQLite format 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log left from the earlier stages could supply good pages and hide the damage, so both
        // side files go before the file is overwritten.
        std::remove((file + "-wal").c_str());
        std::remove((file + "-shm").c_str());
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.content.data(), 1, c.content.size(), f);
        std::fclose(f);
        Conn conn;
        EXPECT_EQ(1122, conn.login("scott/Tiger7"));
        char buf[512];
        oermsg(1122, buf);
        EXPECT_EQ("ORA-01122: database file " + file + " failed verification check: the file is damaged",
                  std::string(buf));
    }
}

}  // namespace
}  // namespace ocitest
