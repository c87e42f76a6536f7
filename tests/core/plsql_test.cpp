/*
 * Checks PL/SQL procedure blocks and the temporary table registry against a scratch database. The
 * text checks call the parsing functions alone, while the others log on through a Session and
 * compare return code, errmsg and the rows a second logon can read. One database serves the whole
 * process, and within a test the cases share one Session, so their order matters: each starts from
 * the tables and registry entries the cases before it left.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/plsql.h"
#include "session_fixture.h"

namespace {

// The static is built on the first call and then shared, so tables created by one test are still
// there for the next one in the same process.
DemoDatabase& plsql_db() {
    // FAIL_LATE inserts before it raises, which leaves a row that a rollback has to remove.
    // FILL_SEL empties SEL first and json_each turns the array into one row per element, so a
    // successful call replaces the content whatever was there before.
    static DemoDatabase db(
        "CREATE TABLE SEL (DEPTNO NUMBER(2), NOTE VARCHAR2(20), AMT NUMBER(12,2));\n"
        "CREATE OR REPLACE PROCEDURE FILL_SEL (P_DEPTS IN TABLE OF NUMBER(2), P_NOTE IN VARCHAR2(20),"
        " P_AMT IN NUMBER(12,2)) AS\n"
        "  DELETE FROM SEL;\n"
        "  INSERT INTO SEL (DEPTNO, NOTE, AMT) SELECT value, :P_NOTE, :P_AMT FROM json_each(:P_DEPTS)\n/\n"
        "CREATE OR REPLACE PROCEDURE FAIL_LATE (P_X IN NUMBER(10)) AS\n"
        "  INSERT INTO SEL (DEPTNO) VALUES (:P_X);\n"
        "  SELECT RAISE_APPLICATION_ERROR(-20001, 'refused')\n/\n"
        "CREATE OR REPLACE PROCEDURE PKG.NOTE_IT (P_NOTE IN VARCHAR2(20)) AS\n"
        "  INSERT INTO SEL (NOTE) VALUES (:P_NOTE)\n/\n"
        "CREATE OR REPLACE PROCEDURE CLEAR_SEL AS\n  DELETE FROM SEL\n/\n");
    return db;
}

}  // namespace

// Only the text is judged, without a logon: DEMO.P passes although no such procedure exists. The
// owner is required, one closing semicolon is allowed, and arguments may be &names, quoted
// strings, numbers or NULL. Expressions, functions such as SYSDATE and a second statement give -1.
TEST(ProcedureBlocks, CallTexts) {
    struct Case {
        const char* call;
        int rc;
    } cases[] = {
        {"DEMO.CLEAR_SEL", 0},
        {"DEMO.CLEAR_SEL;", 0},
        {"DEMO.PKG.NOTE_IT(&P_NOTE)", 0},
        {"DEMO.FILL_SEL(&P_DEPTS, 'a,''b', -1.5)", 0},
        {"DEMO.P( NULL )", 0},
        {"DEMO.P()", 0},
        {"DEMO.P (&A)", 0},
        {"FILL_SEL", -1},
        {"DEMO.P;;", -1},
        {"DEMO.P; DROP TABLE SEL", -1},
        {"DEMO.P(&A); DELETE FROM SEL", -1},
        {"DEMO.P(1) x", -1},
        {"DEMO.P(SYSDATE)", -1},
        {"DEMO.P(&A || 'x')", -1},
        {"DEMO.P('unclosed)", -1},
        {"DEMO.P(&)", -1},
        {"DEMO.P(1,)", -1},
        {"DEMO.A.B.C", -1},
        {"DEMO.P\nEND; BEGIN NULL", -1},
        {"BEGIN NULL; END", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(check_procedure_call(c.call), c.rc);
    }
}

// The cases form a sequence. FILL_SEL leaves rows 10, 20 and 30, NOTE_IT adds one row, and the
// NULL case replaces all four with 40. The failing cases after it must leave exactly that row, so
// moving a case changes the expected rows of those behind it. An unquoted comma ends a text value,
// so x,y stores x, while 'a,b' keeps its comma.
TEST(ProcedureBlocks, RunCommitAndRollBack) {
    DemoDatabase& db = plsql_db();
    Session s(db);
    const std::string fill = "DEMO.FILL_SEL(&P_DEPTS, &P_NOTE, &P_AMT)";
    const std::string filled = "10|a,b|1234567.89\n20|a,b|1234567.89\n30|a,b|1234567.89\n";
    struct Case {
        const char* name;
        std::string call;
        int kind;
        std::string params;
        int rc;
        std::string out;
        std::string errmsg_part;
        std::string rows_after;  // seen by another logon: only committed work
    } cases[] = {
        {"no parameters", "DEMO.CLEAR_SEL", PLSQL_PRE, "", 0, "", "", ""},
        {"array bind, quoted comma, decimals kept exactly", fill, PLSQL_PRE,
         "&P_DEPTS=10,20,30;&P_NOTE='a,b';&P_AMT=1234567.89;", 0, "", "", filled},
        {"after-block call takes its own parameters", "DEMO.PKG.NOTE_IT(&P_NOTE)", PLSQL_POST, "&P_NOTE=x,y", 0, "",
         "", filled + "|x|\n"},
        {"NULL value", fill, PLSQL_PRE, "&P_DEPTS=40;&P_NOTE=null;&P_AMT=NULL", 0, "", "", "40||\n"},
        {"a failing procedure is rolled back", "DEMO.FAIL_LATE(&P_X)", PLSQL_PRE, "&P_X=50", -1, "", "ORA-20001",
         "40||\n"},
        {"an integer out of range is refused", "DEMO.FAIL_LATE(&P_X)", PLSQL_PRE, "&P_X=99999999999", -1, "",
         "99999999999", "40||\n"},
        {"a second statement is refused before anything runs", "DEMO.CLEAR_SEL; DELETE FROM SEL", PLSQL_PRE, "", -1,
         "", "Invalid procedure call", "40||\n"},
        {"a call without owner", "CLEAR_SEL", PLSQL_PRE, "", -1, "USER Name are supposed to be included.\n", "",
         "40||\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Session outlives the case, so a message, error flag or parameter list from the
        // previous one would otherwise leak into this check.
        s.in.errmsg.clear();
        s.in.error = 0;
        s.in.pre_params.clear();
        s.in.post_params.clear();
        (c.kind == PLSQL_PRE ? s.in.pre_params : s.in.post_params) = c.params;
        // The other kind's list holds something that must not be used.
        (c.kind == PLSQL_PRE ? s.in.post_params : s.in.pre_params) = "&P_NOTE=wrong";
        // The block's query is the one the engine runs afterwards.
        s.in.sql = "select deptno, sal from emp where deptno = 10";
        int rc = 0;
        // captured returns only the printed text, so the return code comes out through the
        // reference the lambda holds.
        const std::string out = captured([&] { rc = execute_plsql_block(&s.in, c.call, c.kind); });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(s.in.sql, "select deptno, sal from emp where deptno = 10");
        EXPECT_EQ(out, c.out);
        // An empty errmsg_part is found at position 0 in any text, so cases that leave it empty
        // check nothing about the message.
        EXPECT_NE(s.in.errmsg.find(c.errmsg_part), std::string::npos) << s.in.errmsg;
        // The row added by NOTE_IT has no DEPTNO and sorts last, which is why its line follows the
        // filled rows.
        EXPECT_EQ(db.query("SELECT DEPTNO, NOTE, AMT FROM SEL ORDER BY DEPTNO, NOTE"), c.rows_after);
    }
}

// Follows a name through its registry life. TT1 is built, kept when the statement differs only in
// leading blanks, and rebuilt when a column is added. TT3 first fails to build, then builds
// without a drop, and finally cannot be dropped because the table was removed behind the
// registry's back.
TEST(TemporaryTables, Registry) {
    DemoDatabase& db = plsql_db();
    Session s(db);
    struct Case {
        const char* name;
        std::string value;     // "temptab=" value: statement|~name|~
        // For the unchanged statement this inserts a row; a count of 1 afterwards shows the table
        // was kept, since a rebuild would give 0.
        std::string before;    // run through another logon first (empty: nothing)
        int rc;
        std::string errmsg_head;
        std::string check;     // query of the result
        std::string expected;
    } cases[] = {
        {"built", "create table TT1 (X NUMBER)|~TT1|~", "", 0, "", "SELECT COUNT(*) FROM TT1", "0\n"},
        {"the same statement again is not rebuilt", "  create table TT1 (X NUMBER)|~TT1|~",
         "INSERT INTO TT1 VALUES (1);", 0, "", "SELECT COUNT(*) FROM TT1", "1\n"},
        {"a changed statement drops and rebuilds", "create table TT1 (X NUMBER, Y NUMBER)|~TT1|~", "", 0, "",
         "SELECT COUNT(*) FROM TT1", "0\n"},
        {"an update is refused", "update TT1 set X = 1|~TT1|~", "", -1,
         "Error: QUOR-0990: Create TEMPORARY table SQL command is not SELECT, CREAT or INSERT", "", ""},
        {"a name that is not a table name is refused", "create table TT2 (X NUMBER)|~TT2; drop table KEEP|~", "", -1,
         "Error: QUOR-0992", "SELECT COUNT(*) FROM KEEP", "1\n"},
        {"an empty name is refused", "create table TT2 (X NUMBER)", "", -1, "Error: QUOR-0992", "", ""},
        {"a failing build is not registered", "create table TT3 (|~TT3|~", "", -1,
         "Error: QUOR-0992: Unable to create temporary table 'TT3', ", "", ""},
        {"so the next build for the name does not drop first", "create table TT3 (A NUMBER)|~TT3|~", "", 0, "",
         "SELECT COUNT(*) FROM TT3", "0\n"},
        {"a failed drop keeps the entry", "create table TT3 (B NUMBER)|~TT3|~", "DROP TABLE TT3;", -1,
         "Error: QUOR-0991: Unable to drop temporary table 'TT3', ", "", ""},
        {"owner-qualified name", "create table DEMO.TT4 (A NUMBER)|~DEMO.TT4|~", "", 0, "",
         "SELECT COUNT(*) FROM TT4", "0\n"},
    };
    // KEEP is the table the malformed name "TT2; drop table KEEP" would remove. Its one row must
    // still be counted after that case.
    ASSERT_EQ(db.run("CREATE TABLE KEEP (A NUMBER);\nINSERT INTO KEEP VALUES (1);"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty()) {
            EXPECT_EQ(db.run(c.before), "");
        }
        s.in.errmsg.clear();
        s.in.error = 0;
        // Declared inside the loop because a value without |~ leaves the name untouched; a string
        // kept across cases would hand the previous name to the empty-name case.
        std::string table;
        get_temptab_name(&s.in, table, c.value);
        EXPECT_EQ(execute_temporary_table(&s.in, get_temptab_statement(c.value), table), c.rc);
        // Only the start is compared, as database text may follow it. An empty head matches any
        // message, so for successful cases the error flag below is the real check.
        EXPECT_EQ(s.in.errmsg.substr(0, c.errmsg_head.size()), c.errmsg_head);
        EXPECT_EQ(s.in.error, c.rc == 0 ? 0 : 1);
        if (!c.check.empty()) {
            EXPECT_EQ(db.query(c.check), c.expected);
        }
    }
    EXPECT_EQ(execute_temptab_list(&s.in), 0);
}

// The name stands between the first |~ and the next one, and the closing mark may be missing.
// Without any mark the caller's name stays as it was, whereas |~|~ sets it to empty.
TEST(TemporaryTables, ValueParts) {
    struct Case {
        std::string value;
        std::string name;
        std::string statement;
    } cases[] = {
        {"select 1 from DUAL|~T1|~", "T1", "select 1 from DUAL"},
        {"select 1|~T2", "T2", "select 1"},
        {"select 1", "unchanged", "select 1"},
        {"|~|~", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        INPUT in;
        std::string name = "unchanged";
        EXPECT_EQ(get_temptab_name(&in, name, c.value), c.name);
        EXPECT_EQ(get_temptab_statement(c.value), c.statement);
    }
}
