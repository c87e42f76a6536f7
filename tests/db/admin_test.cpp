// The admin side: how scripts are split into statements, and the quordb tool as the
// install scripts call it.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "oci_fixture.h"

namespace ocitest {
namespace {

TEST(SplitScript, StatementsEndAtSemicolonLinesOrSlash) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::pair<std::string, int>> statements;  // text, first line
    };
    const Case cases[] = {
        {"two statements", "CREATE TABLE A (X NUMBER);\nINSERT INTO A VALUES (1);\n",
         {{"CREATE TABLE A (X NUMBER)", 1}, {"INSERT INTO A VALUES (1)", 2}}},
        {"multi-line with comments and blanks",
         "-- header\n\nCREATE TABLE A (\n  X NUMBER -- the key\n);\n\n-- next\nINSERT INTO A\n VALUES (1)\n/\n",
         {{"CREATE TABLE A (\n  X NUMBER -- the key\n)", 3}, {"INSERT INTO A\n VALUES (1)", 8}}},
        {"a ';' inside a line does not end it", "INSERT INTO A VALUES ('a;b');\n",
         {{"INSERT INTO A VALUES ('a;b')", 1}}},
        {"block ends at slash", "BEGIN\n  P(1);\n  P(2);\nEND;\n/\nSELECT 1 FROM DUAL;\n",
         {{"BEGIN\n  P(1);\n  P(2);\nEND;", 1}, {"SELECT 1 FROM DUAL", 6}}},
        {"last statement without terminator", "SELECT 1 FROM DUAL", {{"SELECT 1 FROM DUAL", 1}}},
        {"CRLF lines", "SELECT 1 FROM DUAL;\r\nSELECT 2 FROM DUAL;\r\n",
         {{"SELECT 1 FROM DUAL", 1}, {"SELECT 2 FROM DUAL", 2}}},
        {"nothing", "\n-- only comments\n\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, int>> got;
        for (const auto& s : ocilite::split_script(c.script)) got.emplace_back(s.text, s.line);
        // Comparing whole vectors also checks the number and order of statements, so an extra
        // empty statement would fail the test.
        EXPECT_EQ(c.statements, got);
    }
}

// One finished run of the tool. The status stays -1 if the process didn't exit normally, which
// keeps a crash apart from the tool's own codes 0, 1 and 2.
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads the whole file at once. A file that can't be opened gives an empty string rather than an
// error.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the real quordb program against a home folder of its own. The test framework builds a new
// fixture for each test, so databases and accounts don't carry over between tests, but they do
// persist between the runs inside one test.
class QuordbTest : public ::testing::Test {
protected:
    TempRoot home;
    // Goes through the shell, with the three standard streams redirected to files in the home
    // folder. The args text is inserted unquoted so that it can hold several words and its own
    // quotes. The input is how a password reaches create-account.
    Result run(const std::string& args, const std::string& input = "") {
        const std::string in = home.path + "/stdin", out = home.path + "/stdout", err = home.path + "/stderr";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the shell opens it.
        std::ofstream(in) << input;
        std::string cmd = std::string(QUOR_BIN_DIR) + "/quordb --home '" + home.path + "' " + args + " <'" + in +
                          "' >'" + out + "' 2>'" + err + "'";
        Result r;
        int st = std::system(cmd.c_str());
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }
};

TEST_F(QuordbTest, CommandsAsTheInstallScriptsUseThem) {
    std::ofstream(home.path + "/emp.sql")
        << "CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(14));\n"
           "CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), HIREDATE DATE,\n"
           "  SAL NUMBER(7,2), COMM NUMBER(7,2), DEPTNO NUMBER(2) REFERENCES DEPT(DEPTNO));\n"
           "INSERT INTO DEPT VALUES (20, 'RESEARCH');\n"
           "INSERT INTO EMP VALUES (7369, 'SMITH', '1980-12-17', 800, NULL, 20);\n"
           "INSERT INTO EMP VALUES (7499, 'ALLEN', '1981-02-20', 1600, 300, 20);\n";
    std::ofstream(home.path + "/bad.sql") << "INSERT INTO EMP VALUES (7900, 'JAMES', '1981-12-03', 950, NULL, 20);\n"
                                             "\n"
                                             "INSERT INTO EMP VALUES (7901, 'X', NULL, 1, NULL, 99);\n";
    struct Case {
        const char* args;
        const char* input;
        int status;
        const char* out;       // exact standard output
        const char* errPart;   // part of standard error ("" for none)
    };
    // The rows run in order against the same database and build on each other: accounts need the
    // database, emp.sql needs the demo account, and the counts need emp.sql. The account "nobody"
    // is refused for lack of a password, and the later query as "nobody" confirms that nothing was
    // created. Status 1 marks a command that failed, 2 one that wasn't understood.
    const Case cases[] = {
        {"create-database default", "", 0, "", ""},
        {"create-database default", "", 0, "", ""},  // again: nothing happens
        {"create-account default demo", "Demo-pw1\n", 0, "", ""},
        {"create-account default reader --schemas \"DEMO\"", "Reader-pw1\n", 0, "", ""},
        {"create-account default nobody", "", 1, "", "password"},
        {"create-account nosuchdb demo", "pw\n", 1, "", "no database"},
        {"run-sql default demo emp.sql", "", 0, "", ""},
        {"query default demo \"SELECT ENAME, HIREDATE, SAL, COMM FROM EMP ORDER BY EMPNO\"", "", 0,
         "ENAME|HIREDATE|SAL|COMM\nSMITH|17-DEC-1980|800|\nALLEN|20-FEB-1981|1600|300\n", ""},
        {"query default reader \"SELECT COUNT(*) FROM DEMO.EMP\"", "", 0, "COUNT(*)\n2\n", ""},
        {"run-sql default demo bad.sql", "", 1, "", "line 3: ORA-02291"},
        {"query default demo \"SELECT COUNT(*) FROM EMP\"", "", 0, "COUNT(*)\n2\n", ""},  // bad.sql left nothing
        {"query default demo \"SELECT NOSUCH FROM EMP\"", "", 1, "", "ORA-00904"},
        {"query default nobody \"SELECT 1 FROM DUAL\"", "", 1, "", "no account"},
        {"drop-account default reader", "", 0, "", ""},
        {"drop-account default reader", "", 1, "", "no account"},
        {"frobnicate", "", 2, "", "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        // The length test comes first because size() is unsigned: for a shorter text, size() - 4
        // would wrap to a huge position and compare would throw.
        if (args.size() > 4 && args.compare(args.size() - 4, 4, ".sql") == 0) {
            // Script names are relative to the test's home folder.
            std::size_t name = args.rfind(' ') + 1;
            // Replaces the last word with a quoted full path, so "run-sql default demo emp.sql"
            // ends in the path of emp.sql inside the home folder.
            args.replace(name, std::string::npos, "'" + home.path + "/" + args.substr(name) + "'");
        }
        Result r = run(args, c.input);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_EQ(c.out, r.out);
        // An empty errPart is found at position 0, so those rows place no demand on standard
        // error.
        EXPECT_NE(std::string::npos, r.err.find(c.errPart)) << r.err;
    }
    // The database folder is DIR/database, and logins work on it.
    ocilite_set_root((home.path + "/database").c_str());
    Conn conn;
    EXPECT_EQ(0, conn.login("demo/Demo-pw1"));
    Conn dropped;
    // 1017 is Oracle's code for an invalid user name or password; a dropped account gets the same
    // answer as a wrong password.
    EXPECT_EQ(1017, dropped.login("reader/Reader-pw1"));
    ocilite_set_root("");
}

// Separates two kinds of refusal. A well-formed option with a bad value gives status 1, with 0 and
// 12 out of range and "two" and "-1" not taken as numbers. A missing value, a repeated option or
// an unknown one gives status 2 and the usage text. The option may stand before or after
// --schemas.
TEST_F(QuordbTest, CreateAccountTakesAHashCost) {
    ASSERT_EQ(0, run("create-database default").status);
    struct Case {
        const char* args;
        int status;
        const char* errPart;  // part of standard error ("" for none)
        const char* login;    // a login that must then work, or nullptr
    };
    const Case cases[] = {
        {"create-account default one --hash-cost 1", 0, "", "one/Pw-1"},
        {"create-account default two --hash-cost 2 --schemas \"ONE\"", 0, "", "two/Pw-1"},
        {"create-account default three --schemas \"ONE\" --hash-cost 3", 0, "", "three/Pw-1"},
        {"create-account default none --hash-cost 0", 1, "out of range", nullptr},
        {"create-account default none --hash-cost 12", 1, "out of range", nullptr},
        {"create-account default none --hash-cost two", 1, "number", nullptr},
        {"create-account default none --hash-cost -1", 1, "number", nullptr},
        {"create-account default none --hash-cost", 2, "usage", nullptr},
        {"create-account default none --hash-cost 1 --hash-cost 2", 2, "usage", nullptr},
        {"create-account default none --cost 1", 2, "usage", nullptr},
    };
    // Set before the loop because the logins happen in this process, between runs of the tool, and
    // must look in the database folder the tool writes to.
    ocilite_set_root((home.path + "/database").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = run(c.args, "Pw-1\n");
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.errPart)) << r.err;
        // A zero status alone wouldn't show that the stored hash can be checked again, so an
        // accepted cost is followed by a real login.
        if (c.login) {
            Conn conn;
            EXPECT_EQ(0, conn.login(c.login));
        }
    }
    // After all the refused rows for "none", a login must still fail: a rejected option may not
    // leave an account behind.
    Conn refused;
    EXPECT_EQ(1017, refused.login("none/Pw-1"));
    ocilite_set_root("");
}

}  // namespace
}  // namespace ocitest
