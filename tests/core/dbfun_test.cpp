/*
 * Checks logging in and out, the reply texts, the SQL error page, the column buffers and direct
 * execution of a statement. Login and execution run against one demo database that is built on
 * first use and shared, so tables or option files left by a test are seen by those after it.
 * Replies are printed rather than returned, which is why calls are wrapped in captured and the
 * text is compared together with the state left in INPUT. The error page and buffer tests need no
 * database.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/dbfun.h"
#include "output/sendfile.h"
#include "output/sql_error.h"
#include "session_fixture.h"

namespace {

// Gives an empty string when the file can't be opened, so a missing page fails the comparison with
// the expected text.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The static is built by the first test that asks for it and lives until the program ends, so the
// setup statements run once for the tests here.
DemoDatabase& demo() {
    static DemoDatabase db(
        "CREATE TABLE DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14), CONSTRAINT PK_DEPT PRIMARY KEY (DEPTNO));\n"
        "INSERT INTO DEPT VALUES (10, 'ACCOUNTING');\n");
    return db;
}

}  // namespace

TEST(Session, LoginReplies) {
    DemoDatabase& db = demo();
    struct Case {
        const char* name;
        // User and password parted by a slash, with an optional @database. The password comes from
        // the demo database, so the failing row derives a wrong one by putting an x before it.
        std::string login;
        int rc;
        std::string out;
        // The user name is lower-cased for INPUT's user but kept as typed in db_user: "Demo/..."
        // gives demo and Demo. A failed login leaves both empty.
        std::string user;
        std::string db_user;
    } cases[] = {
        {"demo login", db.login(), 0, "Connected\n", "demo", "DEMO"},
        {"user part keeps its case in db_user", "Demo/" + db.password, 0, "Connected\n", "demo", "Demo"},
        {"wrong password", "DEMO/x" + db.password, -1,
         "Connection Failed: Error: QUOR-0151: Connection Failed: \n ORA-01017: invalid username/password; logon "
         "denied\n",
         "", ""},
        {"unknown database", db.login() + "@nowhere", -1,
         "Connection Failed: Error: QUOR-0151: Connection Failed: \n ORA-12154: TNS:could not resolve service name\n", "",
         ""},
        {"no password separator", "DEMO", -1, "Connection Failed: Error: QUOR-0152: No password\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = db.home.path();
        in.dochome = in.home;
        // Zeroed before the login, and in scope until after disconnect_DB.
        unsigned char hda[256] = {};
        int rc = 0;
        // captured returns only the printed text, so the return code is brought out through the
        // reference.
        const std::string out = captured([&] { rc = oci_connect(&in, hda, c.login); });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(in.user, c.user);
        EXPECT_EQ(in.db_user, c.db_user);
        EXPECT_EQ(in.connected, c.rc == 0 ? 1 : 0);
        EXPECT_EQ(in.error, c.rc == 0 ? 0 : 1);
        // Only a login that succeeded is closed again. INPUT's sql still holds the last statement
        // run during the login, which is what the first check reads.
        if (rc == 0) {
            // The session statements ran: dates come as DD-MON-YYYY.
            EXPECT_EQ(in.sql, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'");
            EXPECT_FALSE(in.encoded_login.empty());
            disconnect_DB(&in);
            EXPECT_EQ(in.connected, 0);
        }
    }
}

TEST(Session, OptionFileStatements) {
    DemoDatabase& db = demo();
    struct Case {
        const char* name;
        std::string file;  // empty: no option file
        // Only the start of the output, since the server's own message follows in the failing row.
        std::string out;
        int error;
    } cases[] = {
        {"no option file", "", "Connected\n", 0},
        {"comments only", "# a comment\n   # indented comment\n", "Connected\n", 0},
        {"a failing line is reported and the next one runs",
         "ALTER SESSION SET NO_SUCH_THING=1\nALTER SESSION SET NLS_DATE_FORMAT='YYYY'\n",
         "Connected\nExecution Failed: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = db.home.path() + "/drovenix/admin/oracle.cfg";
        // The home is shared, so an option file left there would be read at the next login; it is
        // removed before the row and again after it.
        std::filesystem::remove(path);
        if (!c.file.empty()) db.home.write("drovenix/admin/oracle.cfg", c.file);
        INPUT in;
        in.home = db.home.path();
        in.dochome = in.home;
        unsigned char hda[256] = {};
        const std::string out = captured([&] { oci_connect(&in, hda, db.login()); });
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
        // A failing option line sets error to 1 but does not undo the login: Connected is printed
        // first, and the session is closed below as usual.
        EXPECT_EQ(in.error, c.error);
        if (c.error) {
            EXPECT_NE(out.find("\nStatement:ALTER SESSION SET NO_SUCH_THING=1\n"), std::string::npos) << out;
            // Statements are echoed only when they fail, so the second line must not appear.
            EXPECT_EQ(out.find("Statement:ALTER SESSION SET NLS_DATE_FORMAT"), std::string::npos) << out;
        }
        disconnect_DB(&in);
        std::filesystem::remove(path);
    }
}

TEST(Session, SqlErrorPage) {
    TempHome home;
    // The page is written here, and no call in this test builds the tree first.
    std::filesystem::create_directories(home.dir / "drovenix/tmp");
    struct Case {
        const char* name;
        // A set of bits: 2 lacks 0x20 and the statement is printed, while 0x22 is 0x20 plus 2 and
        // leaves it off.
        int compat;
        int quiet;
        int batch;
        std::string repname;
        std::string page;  // empty: no page
        std::string out_head;
        int error_after;
        bool errmsg_kept;
    } cases[] = {
        {"page with the statement, escaped", 2, 0, 0, "r1",
         "<HTML>\n<H4 ALIGN=LEFT>SQL>SELECT a&lt;b &amp; &quot;c&quot; FROM t</H4>\n<P>  \n"
         "<H4 ALIGN=LEFT>Error: ORA-00904: &lt;bad&gt; name\n</H4>\n"
         "<H4 ALIGN=LEFT> Parse error at character offset 9 in SQL statement.</H4>\n</HTML>\n",
         "\nhtmlfile=", 0, false},
        {"bit 0x20 leaves the statement off", 0x22, 0, 0, "r2",
         "<HTML>\n<H4 ALIGN=LEFT>Error: ORA-00904: &lt;bad&gt; name\n</H4>\n"
         "<H4 ALIGN=LEFT> Parse error at character offset 9 in SQL statement.</H4>\n</HTML>\n",
         "\nhtmlfile=", 0, false},
        {"a batch run keeps error set", 2, 0, 1, "r3", "", "\nhtmlfile=", 1, false},
        {"quiet mode does nothing", 2, 1, 0, "r4", "", "", 1, true},
        {"no output name", 2, 0, 0, "", "",
         "Error: QUOR-1216: Internal error: repfile is not send to server(sql_err)", 0, false},
        {"an output name that is a path makes no page", 2, 0, 0, "../r5", "",
         "Error: QUOR-1215: Can't create html file(sql_err)", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.lda = std::make_unique<OciSession>();
        // Stands in for a failed parse without a login. The page takes its character offset from
        // this field, hence the 9 in the expected text.
        in.lda->cda.peo = 9;
        in.sql = "SELECT a<b & \"c\" FROM t";
        in.errmsg = "Error: ORA-00904: <bad> name\n";
        in.error = 1;
        in.rpt_compatibility = c.compat;
        in.seterr = c.quiet;
        in.batch_mode = c.batch;
        in.repname = c.repname;
        const std::string out = captured([&] { sql_error(&in); });
        // Compares the start only, because the link after htmlfile= depends on the home; the
        // branches below compare the whole output.
        EXPECT_EQ(out.substr(0, c.out_head.size()), c.out_head);
        const std::string path = home.path() + "/drovenix/tmp/" + c.repname + ".html";
        if (!c.page.empty()) {
            EXPECT_EQ(read_file(path), c.page);
        }
        if (c.out_head == "\nhtmlfile=") {
            std::string url;
            // Asked after sql_error, which has set tmp_output to 1, so the expected link is built
            // from the same state as the printed one.
            encode_cgipath(&in, c.repname + ".html", url);
            EXPECT_EQ(out, "\nhtmlfile=" + url + "\n");
            EXPECT_EQ(in.tmp_output, 1);
            EXPECT_TRUE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(out, c.out_head);
        }
        // From drovenix/tmp the name ../r5 would lead to drovenix/r5.html, so that is where a page
        // must not turn up.
        EXPECT_FALSE(std::filesystem::exists(home.path() + "/drovenix/r5.html"));
        // The error is used up by being reported, so error goes back to 0 and the message is
        // emptied. A batch run keeps error at 1, and quiet mode keeps both.
        EXPECT_EQ(in.error, c.error_after);
        EXPECT_EQ(in.errmsg.empty(), !c.errmsg_kept);
    }
}

TEST(Session, ColumnBuffers) {
    std::array<ColumnDesc, 3> cols{};
    cols[0].dbsize = 0;
    cols[1].dbsize = 10;
    cols[2].dbsize = 43;
    // One buffer more than there are columns, to show that the call fills just the number it is
    // given.
    std::array<ColumnBuffer, 4> buffers{};
    INPUT in;
    ASSERT_EQ(alloc_column_memory(&in, 3, buffers, cols), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(buffers[i]);
        // Runs up to and including dbsize, since a buffer holds one byte more than the column: a
        // size of 0 still gives one zero byte, and 43 gives 44.
        for (int b = 0; b <= cols[i].dbsize; ++b) EXPECT_EQ(buffers[i][b], 0);
    }
    EXPECT_FALSE(buffers[3]);
    EXPECT_EQ(free_column_memory(3, buffers), 3);
    for (const auto& b : buffers) EXPECT_FALSE(b);
    EXPECT_EQ(free_column_memory(3, buffers), 3);  // a second release finds nothing to free
    EXPECT_EQ(free_column_memory(0, buffers), 0);
}

TEST(Session, DirectExecution) {
    DemoDatabase& db = demo();
    Session s(db);
    struct Case {
        const char* name;
        // The table stays in the shared database after the test, so its name must not be used by
        // another test.
        std::string statement;
        int rc;
        // The server's text comes without the "Error: " prefix that other messages carry, so it
        // begins with the ORA number.
        std::string errmsg_head;
    } cases[] = {
        {"runs", "CREATE TABLE T_DIRECT (A NUMBER)", 0, ""},
        {"server message without prefix", "DROP TABLE NO_SUCH_TABLE", -1, "ORA-00942"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one session, so the outcome of one must be cleared before the next.
        s.in.errmsg.clear();
        s.in.error = 0;
        EXPECT_EQ(execute_sql_direct(&s.in, c.statement), c.rc);
        EXPECT_EQ(s.in.errmsg.substr(0, c.errmsg_head.size()), c.errmsg_head);
        EXPECT_LE(s.in.errmsg.size(), static_cast<std::size_t>(DIRECT_ERROR_MAX));
        EXPECT_EQ(s.in.error, c.rc == 0 ? 0 : 1);
    }
}
