// scripts/make-home on empty temporary folders: the home it lays out, the secrets it makes,
// the demo data the layer then serves, and what a second run keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "oci7.h"
#include "ocilite_admin.h"
#include "support/install_home.h"

namespace fs = std::filesystem;

namespace {

// Both paths come from macros the build must define. The script and the expected message file are
// read under kSource, the built programs under kBin.
const fs::path kSource = QUOR_SOURCE_DIR;
const fs::path kBin = QUOR_BIN_DIR;

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again, so a'b becomes 'a'\''b'. An empty text gives '' and still counts as an argument.
std::string quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string read_file(const fs::path& path) { return test_support::slurp(path); }

struct CommandResult {
    int status = -1;  // exit status, -1 when the command did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command with the given standard input text.
CommandResult run(const std::string& command, const fs::path& scratch, const std::string& input = "") {
    // The two names are fixed, so a run overwrites the files of the run before it. The scratch
    // folder must exist, and two runs must not overlap in it.
    const fs::path in = scratch / "stdin", err = scratch / "stderr";
    // The unnamed stream is destroyed at the end of this statement, so the input is flushed and
    // closed before the command opens it.
    std::ofstream(in, std::ios::binary) << input;
    // popen gives one pipe, used here for standard output. Input and errors go through files, so
    // the reading loop below cannot deadlock with a command that waits on another pipe.
    const std::string full = command + " <" + quote(in) + " 2>" + quote(err);
    CommandResult r;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    const int status = pclose(pipe);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.err = read_file(err);
    return r;
}

// The paths are quoted here, but the options go in as they are, so that one string can hold
// several words. A caller must quote any option value that needs it.
std::string make_home_command(const fs::path& home, const std::string& options = "") {
    return quote((kSource / "scripts" / "make-home").string()) + " --bin " + quote(kBin.string()) +
           (options.empty() ? "" : " " + options) + " " + quote(home.string());
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    // The mask drops the file type and keeps the permission and special bits: 0100600 becomes
    // 0600. A file that cannot be examined gives 0, which fails a comparison with 0600.
    return st.st_mode & 07777;
}

// Returns the rows as text in the order they arrive. The first row holds the column names, so a
// count comes back as two rows with its value in rows[1]. A failed query is recorded without
// ending the test, so callers assert the size before they index.
std::vector<std::vector<std::string>> query(const fs::path& home, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    std::string errmsg;
    const int rc = ocilite::run_query(
        (home / "database").string(), "default", "DEMO", sql,
        [&](const std::vector<std::string>& row) { rows.push_back(row); }, errmsg);
    EXPECT_EQ(rc, 0) << sql << ": " << errmsg;
    return rows;
}

// Logs on through the call interface with the given login text; the return code.
int logon(const fs::path& home, const std::string& login) {
    // Set again on each call, because the tests log on to more than one home.
    ocilite_set_root((home / "database").c_str());
    Lda lda{};
    unsigned char hda[256] = {};
    // A length of -1 marks a null-terminated text. The password pointer is null because the login
    // text carries both parts, as in DEMO/password.
    const int rc = olog(&lda, hda, login.c_str(), -1, nullptr, -1, nullptr, -1, 0);
    if (rc == 0) ologof(&lda);
    return rc;
}

class MakeHome : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves scratch_ empty and first_.status at -1. SetUp then skips the
        // tests, and the teardown has nothing to remove.
        if (!fs::exists(kBin / "quordb")) return;
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/quor-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
        home_ = scratch_ / "home";
        // make-home runs once for the suite's build; each test gets a copy of its home.
        const fs::path made = test_support::detail::shared_home("plain", "");
        const test_support::RunResult r = test_support::shared_home_output("plain");
        first_.status = r.status;
        first_.out = r.out;
        first_.err = r.err;
        // The copy is made once per suite run, so tests run in one process see what earlier ones
        // left in home_, such as an added setting or a new password. A failed copy becomes status
        // -1, which makes SetUp fail the tests.
        if (first_.status == 0 && !test_support::copy_home(made, home_)) first_.status = -1;
    }
    static void TearDownTestSuite() {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }
    void SetUp() override {
        // The skip has to come before the assertion: without quordb the status is still -1, and
        // the tests would fail instead of being skipped.
        if (!fs::exists(kBin / "quordb")) GTEST_SKIP() << "quordb is not built in " << kBin;
        ASSERT_EQ(first_.status, 0) << first_.err;
    }

    // Static because the suite setup fills them before any test object exists, and the framework
    // builds a new object for each test.
    static fs::path scratch_, home_;
    static CommandResult first_;
};
fs::path MakeHome::scratch_, MakeHome::home_;
CommandResult MakeHome::first_;

TEST_F(MakeHome, LaysOutTheHomeAndSaysWhatToRunFirst) {
    // For a person: what was made, a batch run of the sample, a login, the web server and its URL.
    for (const char* text : {"Install home: ", "repository user demo in Designers", "First commands:",
                             "/bin/quorcode --home ", "demo/rpt/sales.rpt sales 1", "connect=",
                             "scripts/serve ", "http://127.0.0.1:8061/quorvmb/drovenix/user/demo/html/sales.html"})
        EXPECT_NE(first_.out.find(text), std::string::npos) << text << "\n" << first_.out;
    const char* folders[] = {"drovenix/admin", "drovenix/user", "drovenix/tmp", "drovenix/templates",
                             "server", "bin", "database", "database/default"};
    for (const char* f : folders) EXPECT_TRUE(fs::is_directory(home_ / f)) << f;

    EXPECT_EQ(read_file(home_ / "server" / "QUORSQL_EN.MSG"),
              read_file(kSource / "home" / "server" / "QUORSQL_EN.MSG"));
    for (const char* program : {"quorsql", "quordb"})
        EXPECT_EQ(access((home_ / "bin" / program).c_str(), X_OK), 0) << program;
    // rfind from position 0 can match only at the front, so it gives 0 for a name that begins with
    // test_ and npos for the others.
    for (const auto& entry : fs::directory_iterator(home_ / "bin"))
        EXPECT_NE(entry.path().filename().string().rfind("test_", 0), 0u)
            << "test program copied: " << entry.path();

    const std::string cfg = read_file(home_ / "drovenix" / "admin" / "vembsql.cfg");
    // Settings get the path; only the header comment keeps the placeholder it explains.
    std::istringstream lines(cfg);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("#", 0) != 0) {
            EXPECT_EQ(line.find("@QUORHOME@"), std::string::npos) << line;
        }
    // The settings are expected to hold the resolved path, without links or dot parts. canonical
    // throws if the folder does not exist.
    const std::string abs = fs::canonical(home_).string();
    // The newlines at both ends make each text match a whole line, so a commented-out or longer
    // setting does not pass for the wanted one.
    const std::string wanted[] = {"\nCGIPATH=/cgi-bin\n", "\nJAVAPATH=" + abs + "/bin/quorjava\n",
                                  "\nCLASSPATH=" + abs + "/lib/quorgen\n"};
    for (const std::string& line : wanted)
        EXPECT_NE(cfg.find(line), std::string::npos) << "missing line " << line;
}

TEST_F(MakeHome, SecretsArePrivateAndWellFormed) {
    struct Case {
        const char* file;
        const char* pattern;
    };
    // regex_match must cover the whole file, so exactly one newline ends each secret and nothing
    // may follow it.
    const Case cases[] = {
        {"quorkey", "[0-9A-F]{16}\n"},
        {"demo-login", "DEMO/[A-Za-z0-9]{20}\n"},
    };
    for (const Case& c : cases) {
        const fs::path path = home_ / "server" / c.file;
        EXPECT_EQ(mode_of(path), 0600u) << c.file;
        EXPECT_TRUE(std::regex_match(read_file(path), std::regex(c.pattern)))
            << c.file << ": \"" << read_file(path) << "\"";
    }
}

TEST_F(MakeHome, DemoDataIsServedThroughTheLayer) {
    // The sort fixes which employees stand at index 1 and 14, the first and last numbers. Numbers
    // come back as text too.
    const auto emp = query(home_, "SELECT EMPNO, ENAME, JOB, HIREDATE, SAL FROM EMP ORDER BY EMPNO");
    ASSERT_EQ(emp.size(), 15u);  // the names and 14 rows
    EXPECT_EQ(emp[0], (std::vector<std::string>{"EMPNO", "ENAME", "JOB", "HIREDATE", "SAL"}));
    EXPECT_EQ(emp[1], (std::vector<std::string>{"7369", "SMITH", "CLERK", "17-DEC-1980", "800"}));
    EXPECT_EQ(emp[14], (std::vector<std::string>{"7934", "MILLER", "CLERK", "23-JAN-1982", "1300"}));

    struct Count {
        const char* sql;
        const char* value;
    };
    // The join gives 14, the number of EMP rows, as it should when each employee's department
    // matches one DEPT row. A lost department would lower it, a doubled one would raise it.
    const Count counts[] = {
        {"SELECT COUNT(*) FROM DEPT", "4"},
        {"SELECT COUNT(*) FROM SALGRADE", "5"},
        {"SELECT COUNT(*) FROM EMP WHERE DEPTNO = 30", "6"},
        {"SELECT COUNT(*) FROM SALES", "10000"},
        {"SELECT COUNT(DISTINCT REGION) FROM SALES", "3"},
        {"SELECT COUNT(*) FROM SALES WHERE AMOUNT <= 0 OR QUANTITY < 1", "0"},
        {"SELECT COUNT(*) FROM EMP E, DEPT D WHERE E.DEPTNO = D.DEPTNO", "14"},
    };
    for (const Count& c : counts) {
        const auto rows = query(home_, c.sql);
        ASSERT_EQ(rows.size(), 2u) << c.sql;
        EXPECT_EQ(rows[1].at(0), c.value) << c.sql;
    }
}

TEST_F(MakeHome, DemoLoginOpensASessionAndOnlyThatPasswordDoes) {
    std::string login = read_file(home_ / "server" / "demo-login");
    // Checked first because pop_back on an empty string is undefined. It removes the newline that
    // ends the file and is not part of the login.
    ASSERT_FALSE(login.empty());
    login.pop_back();
    EXPECT_EQ(logon(home_, login), 0);
    // 1017 is Oracle's code for an invalid user name or password. The wrong password begins with
    // the right one, so a comparison of just a prefix would be caught.
    EXPECT_EQ(logon(home_, login + "x"), 1017);
}

TEST_F(MakeHome, SecondRunKeepsKeyPasswordConfigurationAndData) {
    const fs::path cfg = home_ / "drovenix" / "admin" / "vembsql.cfg";
    // Stands for an edit made by hand. The file is read back after it, so the later comparison
    // shows that the second run left the edit in place.
    std::ofstream(cfg, std::ios::app) << "MAX_RETURN_ROWS=77\n";
    const std::string key = read_file(home_ / "server" / "quorkey");
    const std::string login = read_file(home_ / "server" / "demo-login");
    const std::string edited = read_file(cfg);

    const CommandResult again = run(make_home_command(home_), scratch_);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("First commands:"), std::string::npos) << again.out;
    EXPECT_EQ(read_file(home_ / "server" / "quorkey"), key);
    EXPECT_EQ(read_file(home_ / "server" / "demo-login"), login);
    EXPECT_EQ(read_file(cfg), edited);
    // A second load on top of the first would give 20000.
    const auto rows = query(home_, "SELECT COUNT(*) FROM SALES");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at(0), "10000");
}

// The demo user is a repository user in Designers with the DEMO password, so that "UMver="
// verifies it and recorded runs find their owner; a run again after a password reset gives
// it the new password, and keeps one user and one membership.
TEST_F(MakeHome, DemoUserIsADesignerOfTheRepository) {
    const fs::path login_file = home_ / "server" / "demo-login";
    // Codes the password with quorcode, then sends the coded form to quorsql in a UMver line. The
    // result is "1" or "0", empty if neither answer appeared and "10" if both did, so comparing it
    // with one digit also catches a missing or double answer.
    auto verify = [&](const std::string& password) {
        const CommandResult coded =
            run(quote((home_ / "bin" / "quorcode").string()) + " --home " + quote(home_.string()), scratch_,
                password + "\n");
        EXPECT_EQ(coded.status, 0) << coded.err;
        // The coded text goes into the middle of a command line, where a newline would split the
        // UMver command in two.
        std::string c = coded.out;
        while (!c.empty() && c.back() == '\n') c.pop_back();
        const CommandResult r = run(quote((home_ / "bin" / "quorsql").string()) + " QUORHOME=" + quote(home_.string()),
                                    scratch_, "setuser=demo\nUMconn\nUMver=demo/" + c + "\nexit\n");
        // The answer follows the prompt: "1" verified, "0" not.
        std::string answers;
        for (const char* a : {"> 1\n", "> 0\n"}) {
            // The digit is the third character of the searched text, after the prompt sign and a
            // blank.
            if (r.out.find(a) != std::string::npos) answers += a[2];
        }
        return answers;
    };
    auto password = [&] {
        std::string text = read_file(login_file);
        // Takes what follows the first slash. Without a slash, npos + 1 wraps to 0 and the whole
        // text is kept. The file is read on each call, so a later change is seen.
        text = text.substr(text.find('/') + 1);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    EXPECT_EQ(verify(password()), "1");
    EXPECT_EQ(verify(password() + "x"), "0");

    // The DEMO password reset and the login file repaired, as make-home's repair message says.
    ASSERT_EQ(run(quote((home_ / "bin" / "quordb").string()) + " --home " + quote(home_.string()) +
                      " create-account default DEMO --reset-password",
                  scratch_, "Other-pw_2\n")
                  .status,
              0);
    // The login file must name the password just set in the database before make-home runs again,
    // since that run takes the demo user's password from here.
    std::ofstream(login_file, std::ios::trunc) << "DEMO/Other-pw_2\n";
    const CommandResult again = run(make_home_command(home_), scratch_);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(verify("Other-pw_2"), "1");
    const CommandResult rows =
        run(quote((home_ / "bin" / "quordb").string()) + " --home " + quote(home_.string()) +
                " query repository QUORREP \"SELECT COUNT(DISTINCT u.ID), COUNT(*) FROM QVRPUSERS u, QVRPUSERGROUPS g "
                "WHERE u.NAME = 'demo' AND g.UMUSERID = u.ID AND g.UMUSERGROUPID = '2'\"",
            scratch_);
    // The first number counts users, the second the joined memberships. One user entered twice in
    // the group would give 1|2.
    EXPECT_NE(rows.out.find("\n1|1\n"), std::string::npos) << rows.out << rows.err;
}

TEST_F(MakeHome, UnfinishedAccountGetsANewPasswordWithoutReloading) {
    // Without the demo login file the last run did not finish: the account gets a password
    // again, and tables that were loaded already are not loaded twice.
    const fs::path login_file = home_ / "server" / "demo-login";
    // Read before the file is removed, to show below that the password really is a new one.
    const std::string old_login = read_file(login_file);
    fs::remove(login_file);

    const CommandResult again = run(make_home_command(home_), scratch_);
    ASSERT_EQ(again.status, 0) << again.err;
    std::string login = read_file(login_file);
    ASSERT_TRUE(std::regex_match(login, std::regex("DEMO/[A-Za-z0-9]{20}\n"))) << login;
    EXPECT_NE(login, old_login);
    login.pop_back();
    EXPECT_EQ(logon(home_, login), 0);

    struct Count {
        const char* sql;
        const char* value;
    };
    // Loading the tables again would double these counts to 28 and 20000.
    const Count counts[] = {
        {"SELECT COUNT(*) FROM EMP", "14"},
        {"SELECT COUNT(*) FROM SALES", "10000"},
    };
    for (const Count& c : counts) {
        const auto rows = query(home_, c.sql);
        ASSERT_EQ(rows.size(), 2u) << c.sql;
        EXPECT_EQ(rows[1].at(0), c.value) << c.sql;
    }
}

TEST_F(MakeHome, RefusedInvocationsChangeNothing) {
    const fs::path bad_key_home = scratch_ / "bad-key";
    fs::create_directories(bad_key_home / "server");
    std::ofstream(bad_key_home / "server" / "quorkey") << "not a key\n";

    struct Case {
        // The case owns its texts because the commands are joined at run time. A plain pointer to
        // such a temporary would dangle.
        std::string name;
        std::string command;
        std::string input;
        int status;
    };
    const std::string script = quote((kSource / "scripts" / "make-home").string());
    // Status 2 stands for a command line that cannot be understood, 1 for a well-formed request
    // that is refused. In an Oracle login text @ starts the database name, so a password holding
    // one could not be read back from DEMO/password.
    const Case cases[] = {
        {"no folder", script, "", 2},
        {"unknown option", script + " --frobnicate " + quote((scratch_ / "x").string()), "", 2},
        {"missing build folder",
         script + " --bin " + quote((scratch_ / "nowhere").string()) + " " +
             quote((scratch_ / "y").string()),
         "", 1},
        {"malformed key kept", make_home_command(bad_key_home, "--no-demo"), "", 1},
        {"password with @", make_home_command(scratch_ / "z", "--password-stdin"), "a@b\n", 1},
        {"empty password", make_home_command(scratch_ / "w", "--password-stdin"), "\n", 1},
    };
    for (const Case& c : cases) {
        const CommandResult r = run(c.command, scratch_, c.input);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(r.err.empty()) << c.name << ": a refusal says why";
    }
    // The malformed key must stay byte for byte, neither replaced nor removed. For the refused
    // passwords, the check is that no login file was written.
    EXPECT_EQ(read_file(bad_key_home / "server" / "quorkey"), "not a key\n");
    EXPECT_FALSE(fs::exists(scratch_ / "z" / "server" / "demo-login"));
    EXPECT_FALSE(fs::exists(scratch_ / "w" / "server" / "demo-login"));
}

TEST_F(MakeHome, PasswordFromStandardInputBecomesTheDemoLogin) {
    // This folder does not exist yet, so the run is a first one and leaves the account in home_
    // alone.
    const fs::path home = scratch_ / "given";
    const CommandResult r = run(make_home_command(home, "--password-stdin"), scratch_, "Given-pw_1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(home / "server" / "demo-login"), "DEMO/Given-pw_1\n");
    EXPECT_EQ(logon(home, "DEMO/Given-pw_1"), 0);
    EXPECT_EQ(logon(home, "demo/Given-pw_1"), 0) << "user names ignore case";
    EXPECT_EQ(logon(home, "DEMO/given-pw_1"), 1017) << "passwords do not";
}

}  // namespace
