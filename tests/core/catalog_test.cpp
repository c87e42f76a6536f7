/*
 * Runs the catalog functions against a demo database and compares the text they print for the
 * client. One table holds complete replies, including refusals; the other holds failures, where
 * the return code and error flag count too. Both tests share one database built from a script, and
 * within a test the cases share one session, so a case that changes a setting has to put it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/catalog.h"
#include "session_fixture.h"

namespace {

// Builds tables and procedures for particular rules: ODD has a column name with a blank, TEXTS has
// values with ';' and quotes, and EMP has a NULL job that must not show up among the distinct
// values. Row order matters as well, since the JOB list is expected in the order of insertion. A
// new table or procedure here also changes the expected list replies.
std::string fixture_script() {
    std::string s =
        "CREATE TABLE DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14), CONSTRAINT PK_DEPT PRIMARY KEY (DEPTNO));\n"
        "CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), JOB VARCHAR2(9), RATE FLOAT, DEPTNO NUMBER(2),"
        " CONSTRAINT PK_EMP PRIMARY KEY (EMPNO), CONSTRAINT FK_DEPTNO FOREIGN KEY (DEPTNO) REFERENCES DEPT (DEPTNO));\n"
        "CREATE TABLE ODD (\"FIRST NAME\" VARCHAR2(20), AMOUNT FLOAT);\n"
        "CREATE TABLE BONUS (ENAME VARCHAR2(10));\n"
        "CREATE TABLE NUMS (N NUMBER(6));\n"
        "CREATE TABLE TEXTS (V VARCHAR2(40));\n"
        "INSERT INTO DEPT VALUES (10, 'ACCOUNTING');\n"
        "INSERT INTO DEPT VALUES (20, 'RESEARCH');\n"
        "INSERT INTO EMP VALUES (7369, 'SMITH', 'CLERK', 1.5, 20);\n"
        "INSERT INTO EMP VALUES (7566, 'JONES', 'MANAGER', NULL, 20);\n"
        "INSERT INTO EMP VALUES (7782, 'CLARK', 'MANAGER', NULL, 10);\n"
        "INSERT INTO EMP VALUES (7788, 'SCOTT', 'ANALYST', NULL, 20);\n"
        "INSERT INTO EMP VALUES (7900, 'JAMES', NULL, NULL, 10);\n"
        "INSERT INTO TEXTS VALUES ('a;b');\n"
        "INSERT INTO TEXTS VALUES ('say \"hi\"');\n"
        "INSERT INTO TEXTS VALUES ('plain');\n"
        "CREATE OR REPLACE PROCEDURE PKG.FILL (P_DEPTS IN TABLE OF NUMBER(2), P_NOTE IN OUT VARCHAR2(20)) AS\n"
        "  DELETE FROM BONUS\n/\n"
        "CREATE OR REPLACE PROCEDURE SOLO (P_X IN NUMBER(5,2)) AS\n  DELETE FROM BONUS\n/\n";
    // 450 rows fill two lines of 200 values and leave 50 for a third.
    for (int i = 1; i <= 450; ++i) s += "INSERT INTO NUMS VALUES (" + std::to_string(i) + ");\n";
    return s;
}

// Built on the first call and kept until the program ends, so the script runs once whichever test
// comes first.
DemoDatabase& catalog_db() {
    static DemoDatabase db(fixture_script());
    return db;
}

// n value items "1;2;...;" from first to last.
std::string numbers(int first, int last) {
    // Each value ends in ';', the last one included, as in the replies; numbers(1, 3) gives
    // "1;2;3;".
    std::string s;
    for (int i = first; i <= last; ++i) s += std::to_string(i) + ";";
    return s;
}

}  // namespace

TEST(CatalogLists, Replies) {
    DemoDatabase& db = catalog_db();
    Session s(db);
    // Argument replies read name|mode|type|precision|scale|length for each parameter. NUMBER(5,2)
    // passed IN therefore gives "P_X|1|NUMBER|5|2|0", and IN OUT VARCHAR2(20) gives mode 3 with
    // 0|0|20.
    struct Case {
        const char* name;
        std::function<void(INPUT*)> call;
        // The whole output, line feeds included. Join pairs follow the order of the request, not
        // the direction of the foreign key: "demo.dept;EMP" puts DEPT on the left although the key
        // belongs to EMP. Lower case works there, while the column list finds nothing for
        // "demo.emp".
        std::string reply;
    } cases[] = {
        {"user tables", [](INPUT* p) { p->state = LIST_USER_TABLES; process_tables(p); },
         "BONUS;DEPT;EMP;NUMS;ODD;TEXTS;\n"},
        {"all tables", [](INPUT* p) { p->state = LIST_ALL_TABLES; process_tables(p); },
         "DEMO.BONUS;DEMO.DEPT;DEMO.EMP;DEMO.NUMS;DEMO.ODD;DEMO.TEXTS;\n"},
        {"columns of a bare table name, FLOAT shown as NUMBER", [](INPUT* p) { process_column(p, "EMP"); },
         "DEPTNO NUMBER;EMPNO NUMBER;ENAME VARCHAR2;JOB VARCHAR2;RATE NUMBER;\n"},
        {"a column name with a blank is quoted", [](INPUT* p) { process_column(p, "DEMO.ODD"); },
         "AMOUNT NUMBER;\"FIRST NAME\" VARCHAR2;\n"},
        {"lower-case owner and table find nothing", [](INPUT* p) { process_column(p, "demo.emp"); }, "\n"},
        {"user procedures", [](INPUT* p) { p->state = LIST_USER_PROCEDURES; process_procedures(p); },
         "DEMO.PKG.FILL;DEMO.SOLO;\n"},
        {"all procedures", [](INPUT* p) { p->state = LIST_ALL_PROCEDURES; process_procedures(p); },
         "DEMO.PKG.FILL;DEMO.SOLO;\n"},
        {"packaged procedure arguments: table, IN OUT, NULL precision as 0",
         [](INPUT* p) { process_parameter(p, "DEMO.PKG.FILL"); },
         "1;P_DEPTS|1|PL/SQL TABLE|0|0|0;P_NOTE|3|VARCHAR2|0|0|20;\n"},
        {"standalone procedure arguments", [](INPUT* p) { process_parameter(p, "DEMO.SOLO"); },
         "1;P_X|1|NUMBER|5|2|0;\n"},
        {"argument list without an owner", [](INPUT* p) { process_parameter(p, "SOLO"); },
         "USER Name are supposed to be included.\n"},
        // DISTINCT asks for no order: the values come as the database gives them.
        {"distinct values", [](INPUT* p) { get_data_list(p, "EMP.JOB"); }, "CLERK;MANAGER;ANALYST;\n"},
        {"distinct values, owner given", [](INPUT* p) { get_data_list(p, "DEMO.EMP.JOB"); },
         "CLERK;MANAGER;ANALYST;\n"},
        {"distinct values with ';' and '\"' quoted", [](INPUT* p) { get_data_list(p, "TEXTS.V"); },
         "\"a;b\";\"say \"\"hi\"\"\";plain;\n"},
        {"quoted column", [](INPUT* p) { get_data_list(p, "DEMO.ODD.\"FIRST NAME\""); }, ";\n"},
        {"450 values come 200 a line", [](INPUT* p) { get_data_list(p, "NUMS.N"); },
         numbers(1, 200) + "\n" + numbers(201, 400) + "\n" + numbers(401, 450) + "\n"},
        {"MAX_RETURN_ROWS cuts the list",
         [](INPUT* p) {
             // The limit counts values over all lines, so 300 gives one full line and one of 100.
             // It goes back to 1000 because later cases use the same record.
             p->max_return_rows = 300;
             get_data_list(p, "NUMS.N");
             p->max_return_rows = 1000;
         },
         numbers(1, 200) + "\n" + numbers(201, 300) + "\n"},
        {"column without a table", [](INPUT* p) { get_data_list(p, "JOB"); },
         "Error: QUOR-1271: Internal Error: Missing column input: JOB"},
        {"a statement in the column request is refused", [](INPUT* p) { get_data_list(p, "EMP.JOB FROM DUAL;--"); },
         "Error: QUOR-1271: Internal Error: Missing column input: EMP.JOB FROM DUAL;--"},
        {"an unclosed quote is refused", [](INPUT* p) { get_data_list(p, "EMP.\"JOB"); },
         "Error: QUOR-1271: Internal Error: Missing column input: EMP.\"JOB"},
        {"query values", [](INPUT* p) { get_data_value(p, "SELECT V FROM TEXTS ORDER BY V"); },
         "\"a;b\";plain;\"say \"\"hi\"\"\";\n"},
        {"query values cut", [](INPUT* p) {
             // The limit also holds for a free query: two of the 450 rows are printed, on a single
             // line.
             p->max_return_rows = 2;
             get_data_value(p, "SELECT N FROM NUMS ORDER BY N");
             p->max_return_rows = 1000;
         },
         "1;2;\n"},
        {"query without rows", [](INPUT* p) { get_data_value(p, "SELECT V FROM TEXTS WHERE 1 = 0"); }, ";\n"},
        {"only SELECT", [](INPUT* p) { get_data_value(p, "DELETE FROM TEXTS"); },
         "Error: QUOR-1272: Invalid SQL statement! only select allow here\n"},
        {"join pairs", [](INPUT* p) { get_join_list(p, "EMP;DEPT"); }, "DEMO.EMP.DEPTNO = DEMO.DEPT.DEPTNO;\n\n"},
        {"join pairs, the first table's side first", [](INPUT* p) { get_join_list(p, "demo.dept;EMP"); },
         "DEMO.DEPT.DEPTNO = DEMO.EMP.DEPTNO;\n\n"},
        {"no join", [](INPUT* p) { get_join_list(p, "EMP;BONUS"); }, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is shared, so an error left by one case must not influence the next.
        s.in.error = 0;
        EXPECT_EQ(captured([&] { c.call(&s.in); }), c.reply);
    }
    // Only the distinct-value list ran on the session: the table is unchanged.
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM TEXTS"), "3\n");
}

// The two kinds of failure differ in return code: a missing session gives -1, whereas a database
// error is printed, sets the error flag and still returns 0.
TEST(CatalogLists, Failures) {
    DemoDatabase& db = catalog_db();
    Session s(db);
    // A default record that was never connected.
    INPUT none;
    struct Case {
        const char* name;
        INPUT* p;
        std::function<int(INPUT*)> call;
        // Just the start of the output, so the wording after an ORA number may vary.
        std::string head;
        int rc;
    } cases[] = {
        {"tables without a session", &none, [](INPUT* p) { p->state = BlockCode{4}; return process_tables(p); },
         "Error: Not yet connected\n", -1},
        {"procedures without a session", &none, [](INPUT* p) { p->state = BlockCode{111}; return process_procedures(p); },
         "Error: Not yet connected\n", -1},
        {"unknown column in a distinct list", &s.in, [](INPUT* p) { return get_data_list(p, "EMP.NOPE"); },
         "Error: ORA-00904", 0},
        {"synonym path describes a missing table", &s.in,
         [](INPUT* p) {
             // The flag takes process_column down another path, where a missing table is a
             // database error; without it an unknown name just yields an empty line. It is reset
             // before returning because the session record is shared.
             p->oracle_synonym = 1;
             const int rc = process_column(p, "DEMO.NOSUCH");
             p->oracle_synonym = 0;
             return rc;
         },
         "Error: ORA-00942", 0},
        {"synonym path refuses names that are not identifiers", &s.in,
         [](INPUT* p) {
             // A name with a blank gets a bare line end on this path, not an ORA error, and the
             // call still returns 0.
             p->oracle_synonym = 1;
             const int rc = process_column(p, "DEMO.X Y");
             p->oracle_synonym = 0;
             return rc;
         },
         "\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.p->error = 0;
        // Filled through the lambda's reference, since captured hands back only the printed text.
        int rc = 0;
        const std::string out = captured([&] { rc = c.call(c.p); });
        EXPECT_EQ(out.substr(0, c.head.size()), c.head) << out;
        EXPECT_EQ(rc, c.rc);
        // Only database errors are checked for the flag; the unconnected rows rely on their return
        // code.
        if (c.head.starts_with("Error: ORA")) {
            EXPECT_EQ(c.p->error, 1);
        }
    }
}
