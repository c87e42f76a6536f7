// Report SQL written for the database the layer stands in for: Oracle functions and
// forms give Oracle's rows, and what the layer cannot do fails with a clear error.
#include <array>
#include <regex>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Runs SQL through the layer's OCI calls against a small EMP table and compares the rows, or the
// error code and text, with what Oracle would give. Each test walks a table of cases, and the SQL
// text is the trace label in the first two. Those two let fetch_rows drive the cursor; the last
// one parses, binds, defines, executes and fetches by itself, because it needs bound values and
// row counts. Its cases share tables and build on each other's inserts, so their order matters,
// while the queries of the first test just read the rows that SetUp made.
class FunctionsTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        // The rows are picked for their edge cases. COMM is NULL for two employees and 0 for WARD,
        // so NULL and zero can be told apart. ALLEN has a time of day, which TRUNC must drop. WARD
        // was hired on the last day of February, so one month later is 31 March, not 28 March.
        // Department 30 has two salaries and department 10 has one, for the statistics.
        script("scott",
               "CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), HIREDATE DATE, SAL NUMBER(7,2), "
               "COMM NUMBER(7,2), DEPTNO NUMBER(2));\n"
               "INSERT INTO EMP VALUES (7369, 'SMITH', '1980-12-17', 800, NULL, 20);\n"
               "INSERT INTO EMP VALUES (7499, 'ALLEN', '1981-02-20 14:05:09', 1600, 300, 30);\n"
               "INSERT INTO EMP VALUES (7521, 'WARD', '1981-02-28', 1250, 0, 30);\n"
               "INSERT INTO EMP VALUES (7839, 'KING', '1981-11-17', 5000, NULL, 10);\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
        // Fixes how dates turn into text without a format, and how TO_DATE reads '01-JAN-1981'
        // when it gets no mask. The expected rows below are written in this form.
        ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'"));
        // Point for decimals, comma for groups: '1,250.50' and '1,600.00' below depend on it.
        ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'"));
    }
    // A member, so that the login and the two session settings made in SetUp hold for the
    // statements of the test body.
    Conn conn;
};

TEST_F(FunctionsTest, ReportSqlGivesOracleRows) {
    struct Case {
        const char* sql;
        std::vector<std::string> rows;  // columns joined with '|'; "<date>" matches DD-MON-YYYY
    };
    // Some results worked out. INSTR: 'OR' stands at 2, 5 and 14, so the second hit from position
    // 3 is 14, and searching backwards from the third last character it is 2. VARIANCE of 1600 and
    // 1250: the mean is 1425, twice 175 squared is 61250, divided by n - 1 = 1; STDDEV is its
    // root. TO_CHAR(12345, '999') has room for three digits and a sign, hence four '#'. NULLs sort
    // last ascending and first descending.
    const Case cases[] = {
        // NULL handling and DECODE
        {"SELECT ENAME, NVL(COMM, -1), NVL2(COMM, 'has', 'none') FROM EMP ORDER BY EMPNO",
         {"SMITH|-1|none", "ALLEN|300|has", "WARD|0|has", "KING|-1|none"}},
        {"SELECT DECODE(DEPTNO, 10, 'ACC', 20, 'RES', 'OTHER'), DECODE(COMM, NULL, 'null', 0, 'zero', 'some') FROM EMP "
         "ORDER BY EMPNO",
         {"RES|null", "OTHER|some", "OTHER|zero", "ACC|null"}},
        {"SELECT DECODE('10', 10, 'numeric match') FROM DUAL", {"numeric match"}},
        // dates
        {"SELECT TO_CHAR(HIREDATE, 'DD/MM/YYYY HH24:MI'), TO_CHAR(HIREDATE, 'fmDay, Month DD') FROM EMP WHERE EMPNO = 7499",
         {"20/02/1981 14:05|Friday, February 20"}},
        {"SELECT TO_CHAR(TO_DATE('5-JAN-99', 'DD-MON-RR'), 'YYYY-MM-DD') FROM DUAL", {"1999-01-05"}},
        {"SELECT TRUNC(HIREDATE), TRUNC(HIREDATE, 'MM'), TRUNC(HIREDATE, 'YYYY') FROM EMP WHERE EMPNO = 7499",
         {"20-FEB-1981|01-FEB-1981|01-JAN-1981"}},
        {"SELECT ADD_MONTHS(HIREDATE, 1), LAST_DAY(HIREDATE), NEXT_DAY(HIREDATE, 'MONDAY') FROM EMP WHERE EMPNO = 7521",
         {"31-MAR-1981|28-FEB-1981|02-MAR-1981"}},
        {"SELECT MONTHS_BETWEEN(TO_DATE('1981-03-31', 'YYYY-MM-DD'), HIREDATE) FROM EMP WHERE EMPNO = 7521", {"1"}},
        {"SELECT ENAME FROM EMP WHERE HIREDATE < TO_DATE('01-JAN-1981') ORDER BY 1", {"SMITH"}},
        {"SELECT SYSDATE FROM DUAL", {"<date>"}},
        {"SELECT COUNT(*) FROM DUAL WHERE TRUNC(SYSDATE) = TRUNC(SYSDATE())", {"1"}},
        // numbers
        {"SELECT TO_CHAR(SAL), TO_CHAR(SAL, '99,999.00'), TO_CHAR(SAL / 3, 'FM9990.0') FROM EMP WHERE EMPNO = 7499",
         {"1600|  1,600.00|533.3"}},
        {"SELECT TO_CHAR(-0.5, '990.99'), TO_CHAR(7, '000'), TO_CHAR(12345, '999') FROM DUAL", {"  -0.50| 007|####"}},
        {"SELECT TRUNC(15.79, 1), TRUNC(-15.79), TRUNC(1579, -2), MOD(11, 4), MOD(-11, 4), MOD(5, 0) FROM DUAL",
         {"15.7|-15|1500|3|-3|5"}},
        {"SELECT TO_NUMBER('1,250.50', '9,999.99') + 1, SIGN(-3), GREATEST(3, '12', 5), LEAST('pear', 'apple') FROM DUAL",
         {"1251.5|-1|12|apple"}},
        {"SELECT 7 / 2, 6 / 4 * 2 FROM DUAL", {"3.5|3"}},
        {"SELECT STDDEV(SAL), VARIANCE(SAL) FROM EMP WHERE DEPTNO = 30", {"247.487373415292|61250"}},
        {"SELECT STDDEV(SAL) FROM EMP WHERE DEPTNO = 10", {"0"}},
        // texts
        {"SELECT SUBSTR(ENAME, 0, 2), SUBSTR(ENAME, -3), SUBSTR(ENAME, 2), SUBSTR(ENAME, 9) FROM EMP WHERE EMPNO = 7369",
         {"SM|ITH|MITH|"}},
        {"SELECT INSTR('CORPORATE FLOOR', 'OR', 3, 2), INSTR('CORPORATE FLOOR', 'OR', -3, 2), INSTR('ABC', 'Z') FROM DUAL",
         {"14|2|0"}},
        {"SELECT LPAD(ENAME, 8, '*.'), RPAD(ENAME, 3), CONCAT(ENAME, NULL), INITCAP('the SCOTT-tiger') FROM EMP WHERE "
         "EMPNO = 7521",
         {"*.*.WARD|WAR|WARD|The Scott-Tiger"}},
        {"SELECT REPLACE('JACK and JUE', 'J'), REPLACE('JACK', 'J', 'BL'), CHR(72) || CHR(105), ASCII('Q') FROM DUAL",
         {"ACK and UE|BLACK|Hi|81"}},
        // set operations and ordering
        {"SELECT DEPTNO FROM EMP MINUS SELECT 30 FROM DUAL ORDER BY 1", {"10", "20"}},
        {"SELECT ENAME FROM EMP ORDER BY COMM", {"WARD", "ALLEN", "SMITH", "KING"}},
        {"SELECT ENAME FROM EMP ORDER BY COMM DESC, ENAME", {"KING", "SMITH", "ALLEN", "WARD"}},
        {"SELECT USER, DUMMY FROM DUAL", {"SCOTT|X"}},
    };
    // SYSDATE differs from day to day, so its form is checked instead of its value. regex_match
    // needs the whole text to fit, so a trailing time of day would fail.
    const std::regex date("[0-9]{2}-[A-Z]{3}-[0-9]{4}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int rc = 0;
        auto got = fetch_rows(&conn.cda, c.sql, rc);
        // 1403 is "no data found", the normal end of a fetch loop. A query that worked therefore
        // ends with 1403 and not 0, and another code means that it failed or stopped early.
        EXPECT_EQ(1403, rc) << conn.message(rc);
        std::vector<std::string> lines;
        for (const auto& row : got) {
            std::string line;
            // A NULL column adds nothing after its bar: SUBSTR(ENAME, 9) of SMITH is NULL, which
            // gives "SM|ITH|MITH|" with the bar at the end.
            for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
            lines.push_back(line);
        }
        if (c.rows.size() == 1 && c.rows[0] == "<date>") {
            // ASSERT, because lines[0] is read next and an empty result would have no such
            // element.
            ASSERT_EQ(1u, lines.size());
            EXPECT_TRUE(std::regex_match(lines[0], date)) << lines[0];
        } else {
            // Comparing the vectors checks the number of rows and their order along with the text.
            EXPECT_EQ(c.rows, lines);
        }
    }
}

// A case passes when the statement ends with the expected code and the message for that code
// contains the expected words. The words matter where the message should lead the user on, as with
// the (+) join, whose text has to name LEFT OUTER JOIN.
TEST_F(FunctionsTest, WhatTheLayerCannotDoFailsClearly) {
    struct Case {
        const char* sql;
        // The code is positive here although Oracle writes it with a minus:
        // RAISE_APPLICATION_ERROR(-20042, ...) is expected as 20042, with "ORA-20042" in the text.
        int rc;
        const char* textPart;
    };
    // Some cases are forms the layer does not offer, such as CONNECT BY or ROWNUM; others are
    // wrong calls that Oracle refuses as well. RAISE_APPLICATION_ERROR takes -20000 to -20999, so
    // -20042 comes back as its own code, while -1 gives 21000. '31-FEB-1981' fits its mask but is
    // no real day, hence 1847 and not a format error.
    const Case cases[] = {
        {"SELECT E.ENAME FROM EMP E, EMP M WHERE E.EMPNO = M.EMPNO(+)", 3001, "LEFT OUTER JOIN"},
        {"SELECT ENAME FROM EMP START WITH EMPNO = 7839 CONNECT BY PRIOR EMPNO = DEPTNO", 3001, "CONNECT BY"},
        {"SELECT ENAME FROM EMP WHERE ROWNUM < 3", 904, "\"ROWNUM\""},
        {"SELECT EMP_SEQ.NEXTVAL FROM DUAL", 2289, "EMP_SEQ"},
        {"INSERT INTO EMP (EMPNO) VALUES (EMP_SEQ.NEXTVAL)", 2289, "EMP_SEQ"},
        {"SELECT RAISE_APPLICATION_ERROR(-20042, 'stop here') FROM DUAL", 20042, "ORA-20042: stop here"},
        {"SELECT RAISE_APPLICATION_ERROR(-1, 'x') FROM DUAL", 21000, "out of range"},
        {"SELECT TO_CHAR(SAL, '99X9') FROM EMP", 1481, "number format model"},
        {"SELECT TO_CHAR(HIREDATE, 'DD-QQQ') FROM EMP", 1821, "date format"},
        {"SELECT TO_NUMBER('12a') FROM DUAL", 1722, "invalid number"},
        {"SELECT SUBSTR(ENAME, 'x') FROM EMP", 1722, "invalid number"},
        {"SELECT INSTR('abc', 'b', 1, 0) FROM DUAL", 1428, "out of range"},
        {"SELECT NEXT_DAY(HIREDATE, 'FUNDAY') FROM EMP", 1846, "day of the week"},
        {"SELECT TO_DATE('31-FEB-1981', 'DD-MON-YYYY') FROM DUAL", 1847, "last day of month"},
        {"SELECT ADD_MONTHS(SAL, 1) FROM EMP", 932, "inconsistent datatypes"},
        {"SELECT DECODE(1, 2) FROM DUAL", 938, "not enough arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int rc = 0;
        // The rows are dropped because the code alone decides.
        fetch_rows(&conn.cda, c.sql, rc);
        // 1403 means that fetch_rows met no error, so the statement is run once more through
        // conn.run and the code of that call is the one judged.
        if (rc == 1403) rc = conn.run(c.sql);  // DML
        EXPECT_EQ(c.rc, rc);
        EXPECT_NE(std::string::npos, conn.message(rc).find(c.textPart)) << conn.message(rc);
    }
}

// The repository's statement shapes, every value bound, on repository-like tables.
TEST_F(FunctionsTest, RepositoryStatementShapesRunWithEveryValueBound) {
    // The script works beside conn, which SetUp has already logged in, so the statements below
    // also depend on an open session seeing tables made after its login. Ids are text in the QVRP
    // tables but NUMBER in RPUSER, which lets the cases with "7" test a text bind against a
    // numeric column.
    ASSERT_EQ(0, ocilite::run_sql_script(root.path, "default", "scott",
                                         "CREATE TABLE QVRPUSERS (ID VARCHAR2(40), NAME VARCHAR2(255), PASSWORD "
                                         "VARCHAR2(255), DESCRIPTION VARCHAR2(50), FULLNAME VARCHAR2(255));\n"
                                         "CREATE TABLE QVRPUSERGROUPS (UMUSERID VARCHAR2(40), UMUSERGROUPID VARCHAR2(40));\n"
                                         "CREATE TABLE QVRPOBJSBYPRIV (UMUSERID VARCHAR2(40), UMOBJECTID VARCHAR2(255), "
                                         "UMPRIVILEGETYPEID VARCHAR2(40), ALLOWED NUMBER(1));\n"
                                         "CREATE TABLE QVRPFILES (NAME VARCHAR2(255), USERNAME VARCHAR2(255), "
                                         "DESCRIPTION VARCHAR2(50), DATEMODIFIED VARCHAR2(16), DATASOURCE VARCHAR2(255));\n"
                                         "CREATE TABLE RPUSER (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(255), RPPASSWD "
                                         "VARCHAR2(255), DESCRIPTION VARCHAR2(255));\n",
                                         errmsg))
        << errmsg;
    struct Case {
        // Used as the trace label in place of the SQL, which runs to a thousand placeholders in
        // two cases.
        const char* what;
        std::string sql;
        std::vector<std::string> values;  // bound as :1, :2, ... (text; "" is NULL)
        std::vector<std::string> rows;    // for queries; for DML the row count as "rpc=N"
    };
    std::string inList = "SELECT COUNT(*) FROM QVRPUSERS WHERE NAME IN (";
    std::string deleteList = "DELETE FROM QVRPUSERS WHERE NAME IN (";
    std::vector<std::string> names;
    // Builds ":1, :2, ... :1000" for both lists, with one value for each placeholder. 1,000 is the
    // most entries Oracle takes in an IN list. The two real names sit in the middle and at the
    // very end, so the count of 2 comes out only if binds far down the list reach their places.
    for (int i = 1; i <= 1000; ++i) {
        inList += (i > 1 ? ", :" : ":") + std::to_string(i);
        deleteList += (i > 1 ? ", :" : ":") + std::to_string(i);
        names.push_back(i == 500 ? "ann" : (i == 1000 ? "bob" : "nobody" + std::to_string(i)));
    }
    inList += ")";
    deleteList += ")";
    // Run in this order on shared tables: two users go in, so INSERT ... SELECT makes two group
    // rows and the UPDATE with a subquery changes two. Deleting bob's membership then takes one
    // row, and the last DELETE removes both users. A case added or moved in between can change the
    // counts after it.
    const Case cases[] = {
        {"INSERT VALUES", "INSERT INTO QVRPUSERS (ID, NAME, PASSWORD, DESCRIPTION) VALUES (:1, :2, :3, :4)",
         {"1", "ann", "", "first"}, {"rpc=1"}},
        {"INSERT VALUES again", "INSERT INTO QVRPUSERS (ID, NAME, PASSWORD, DESCRIPTION) VALUES (:1, :2, :3, :4)",
         {"2", "bob", "secret", ""}, {"rpc=1"}},
        {"empty text is NULL", "SELECT NAME FROM QVRPUSERS WHERE PASSWORD IS NULL OR DESCRIPTION IS NULL ORDER BY 1", {},
         {"ann", "bob"}},
        {"empty bound password matches the NULL one",
         "SELECT NAME FROM QVRPUSERS WHERE NAME = :1 AND (PASSWORD = :2 OR (PASSWORD IS NULL AND :2 IS NULL))",
         {"ann", ""}, {"ann"}},
        {"INSERT ... SELECT", "INSERT INTO QVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) SELECT ID, :1 FROM QVRPUSERS",
         {"g1"}, {"rpc=2"}},
        {"IN (subquery) and comma join",
         "SELECT DISTINCT u.NAME FROM QVRPUSERS u, QVRPUSERGROUPS g WHERE u.ID = g.UMUSERID AND g.UMUSERGROUPID IN "
         "(SELECT UMUSERGROUPID FROM QVRPUSERGROUPS WHERE UMUSERID = :1) ORDER BY u.NAME",
         {"2"}, {"ann", "bob"}},
        {"IN list of 1,000 binds", inList, names, {"2"}},
        {"LIKE with a bound pattern", "SELECT NAME FROM QVRPUSERS WHERE NAME LIKE :1", {"%nn"}, {"ann"}},
        {"UNION and ORDER BY position",
         "SELECT NAME FROM QVRPUSERS WHERE ID = :1 UNION SELECT NAME FROM QVRPUSERS WHERE ID = :2 ORDER BY 1 DESC",
         {"1", "2"}, {"bob", "ann"}},
        {"publish file", "INSERT INTO QVRPFILES (NAME, USERNAME, DATEMODIFIED) VALUES (:1, :2, :3)",
         {"a.rpt", "ann", "2004/01/15 10:20"}, {"rpc=1"}},
        {"privilege without a file", "INSERT INTO QVRPOBJSBYPRIV VALUES (:1, :2, :3, :4)", {"1", "b.rpt", "r", "1"},
         {"rpc=1"}},
        {"privilege with a file", "INSERT INTO QVRPOBJSBYPRIV VALUES (:1, :2, :3, :4)", {"1", "a.rpt", "r", "1"},
         {"rpc=1"}},
        {"LEFT OUTER JOIN keeps objects without a file",
         "SELECT p.UMOBJECTID, f.DATEMODIFIED FROM QVRPOBJSBYPRIV p LEFT OUTER JOIN QVRPFILES f ON f.NAME = "
         "p.UMOBJECTID WHERE p.UMUSERID = :1 ORDER BY 1",
         {"1"}, {"a.rpt|2004/01/15 10:20", "b.rpt|"}},
        {"ids bound as text compare numerically", "INSERT INTO RPUSER (ID, NAME) VALUES (:1, :2)", {"7", "ann"},
         {"rpc=1"}},
        {"numeric id found by text", "SELECT NAME FROM RPUSER WHERE ID = :1", {"7"}, {"ann"}},
        {"UPDATE with a subquery",
         "UPDATE QVRPUSERS SET FULLNAME = :1 WHERE ID IN (SELECT UMUSERID FROM QVRPUSERGROUPS WHERE UMUSERGROUPID = :2)",
         {"Member", "g1"}, {"rpc=2"}},
        {"update-then-insert sees no row", "UPDATE QVRPUSERS SET DESCRIPTION = :1 WHERE NAME = :2", {"x", "carl"},
         {"rpc=0"}},
        {"DELETE with a subquery",
         "DELETE FROM QVRPUSERGROUPS WHERE UMUSERID IN (SELECT ID FROM QVRPUSERS WHERE NAME = :1)", {"bob"}, {"rpc=1"}},
        {"DELETE with an IN list of 1,000 binds", deleteList, names, {"rpc=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, oparse(&conn.cda, c.sql.c_str(), -1, 1, 2));
        // obndra keeps the address of a buffer, and the value is read at oexec. The vector gets
        // its full size here, so no buffer moves before the execute.
        std::vector<std::array<char, 64>> buffers(c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            std::snprintf(buffers[i].data(), buffers[i].size(), "%s", c.values[i].c_str());
            const std::string name = ":" + std::to_string(i + 1);
            // Type 5 is text ended by a NUL, and -1 as a length says the same of the name. No
            // indicator is passed, so an empty buffer is how NULL gets in. Binding by name lets
            // one bind serve both uses of :2 in the password query.
            ASSERT_EQ(0, obndra(&conn.cda, name.c_str(), -1, buffers[i].data(), 64, 5, -1, nullptr, nullptr, nullptr, 0,
                                nullptr, nullptr, -1, -1));
        }
        // Two columns are enough for the queries above, and each buffer has room for a
        // VARCHAR2(255) value with its NUL.
        std::vector<std::array<char, 257>> cols(2);
        int ncols = 0;
        // Finds out how many columns there are by trying: the last position that odefin accepts is
        // the count. The join gives 2, a query on NAME gives 1, and an INSERT gives 0, which marks
        // it as DML below.
        for (int pos = 1; pos <= 2; ++pos)
            if (odefin(&conn.cda, pos, cols[static_cast<std::size_t>(pos - 1)].data(), 257, 5, -1, nullptr, nullptr, -1,
                       -1, nullptr, nullptr) == 0)
                ncols = pos;
        ASSERT_EQ(0, oexec(&conn.cda)) << conn.message(conn.cda.rc);
        std::vector<std::string> got;
        if (ncols == 0) {
            // rpc is the number of rows processed, which the layer has to set for DML.
            got.push_back("rpc=" + std::to_string(conn.cda.rpc));
        } else {
            int rc;
            // Each fetch puts one row into the same cols buffers, so the line is copied out before
            // the next call.
            while ((rc = ofen(&conn.cda, 1)) == 0) {
                std::string line = cols[0].data();
                if (ncols > 1) line += std::string("|") + cols[1].data();
                got.push_back(line);
            }
            EXPECT_EQ(1403, rc);
        }
        EXPECT_EQ(c.rows, got);
    }
    EXPECT_EQ(0, ocom(&conn.lda));
}

}  // namespace
}  // namespace ocitest
