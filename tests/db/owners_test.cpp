// Owners: qualified and unqualified names across the schemas a login may use, where
// unqualified DDL lands, and CREATE TABLE AS keeping Oracle types.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// Both schemas hold a DEPT with a different row, so the value fetched tells which table a name
// resolved to. EMPS exists only under HR, which makes it the test for falling back to another
// schema.
class OwnersTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("hr", "hrpw1");
        // The third argument opens HR's schema to scott. Nothing is opened the other way, hence
        // the 942 when hr asks for SCOTT.DEPT.
        account("scott", "Tiger7", "HR");
        script("hr",
               "CREATE TABLE EMPS (ENAME VARCHAR2(10), HIREDATE DATE, SAL NUMBER(7,2));\n"
               "INSERT INTO EMPS VALUES ('KING', '1981-11-17', 5000);\n"
               "CREATE TABLE DEPT (DNAME VARCHAR2(14));\n"
               "INSERT INTO DEPT VALUES ('HR-DEPT');\n");
        script("scott",
               "CREATE TABLE DEPT (DNAME VARCHAR2(14));\n"
               "INSERT INTO DEPT VALUES ('SCOTT-DEPT');\n");
    }
};

// The cases share one database and run in order, so each sees what earlier ones left. Once scott
// creates an EMPS of its own, the same unqualified name counts 0 rows for scott and still 1 for
// hr.
TEST_F(OwnersTest, NamesResolveAsOracleUsersExpect) {
    struct Case {
        const char* login;
        const char* sql;
        // For a SELECT this is the code that ended fetching, so 1403 is success; for other
        // statements it is the result of parse and execute.
        int rc;
        std::vector<std::string> rows;  // first column; for statements, empty
    };
    // Moving or removing a row can change later results. HR.DEPT starts with one row, gains
    // FROM-SCOTT from scott's insert, and still counts 2 after scott drops the unqualified DEPT,
    // which was scott's own table.
    const Case cases[] = {
        {"scott/Tiger7", "SELECT DNAME FROM SCOTT.DEPT", 1403, {"SCOTT-DEPT"}},
        {"scott/Tiger7", "SELECT DNAME FROM scott.dept", 1403, {"SCOTT-DEPT"}},
        {"scott/Tiger7", "SELECT DNAME FROM HR.DEPT", 1403, {"HR-DEPT"}},
        {"scott/Tiger7", "SELECT DNAME FROM DEPT", 1403, {"SCOTT-DEPT"}},  // own table first
        {"scott/Tiger7", "SELECT ENAME FROM EMPS", 1403, {"KING"}},       // only HR has it
        {"hr/hrpw1", "SELECT DNAME FROM SCOTT.DEPT", 942, {}},           // HR may not use SCOTT
        {"hr/hrpw1", "SELECT DNAME FROM DEPT", 1403, {"HR-DEPT"}},
        // Unqualified DDL acts on the own schema only.
        {"scott/Tiger7", "DROP TABLE EMPS", 942, {}},
        {"hr/hrpw1", "SELECT ENAME FROM HR.EMPS", 1403, {"KING"}},
        {"scott/Tiger7", "CREATE TABLE EMPS (X NUMBER)", 0, {}},
        {"scott/Tiger7", "SELECT COUNT(*) FROM SCOTT.EMPS", 1403, {"0"}},
        {"scott/Tiger7", "SELECT COUNT(*) FROM EMPS", 1403, {"0"}},
        {"hr/hrpw1", "SELECT COUNT(*) FROM EMPS", 1403, {"1"}},
        {"scott/Tiger7", "INSERT INTO HR.DEPT VALUES ('FROM-SCOTT')", 0, {}},
        {"hr/hrpw1", "SELECT DNAME FROM DEPT ORDER BY 1", 1403, {"FROM-SCOTT", "HR-DEPT"}},
        {"scott/Tiger7", "DROP TABLE DEPT", 0, {}},
        {"hr/hrpw1", "SELECT COUNT(*) FROM DEPT", 1403, {"2"}},
        {"scott/Tiger7", "ATTACH DATABASE 'x.db' AS X", 1031, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + ": " + c.sql);
        // A new logon for each case, ended with the iteration. No case calls ocom, so hr sees
        // scott's insert only because logging off commits it.
        Conn conn;
        ASSERT_EQ(0, conn.login(c.login));
        // Tests for a prefix, and case matters: a query written in lower case would go to run()
        // and have no rows compared.
        if (std::string(c.sql).rfind("SELECT", 0) == 0) {
            int rc = 0;
            auto rows = fetch_rows(&conn.cda, c.sql, rc);
            EXPECT_EQ(c.rc, rc);
            std::vector<std::string> first;
            for (auto& r : rows) first.push_back(r[0]);
            EXPECT_EQ(c.rows, first);
        } else {
            EXPECT_EQ(c.rc, conn.run(c.sql));
        }
    }
}

TEST_F(OwnersTest, CreateTableAsSelectKeepsOracleTypes) {
    Conn conn;
    ASSERT_EQ(0, conn.login("scott/Tiger7"));
    // EMPS has a single row, so the grouping yields one row with no doubt about which HIREDATE and
    // SAL it takes: KING, 5000 * 2 = 10000 and 'x' || 'KING' = xKING.
    ASSERT_EQ(0, conn.run("CREATE TABLE T2 AS SELECT ENAME, HIREDATE, SAL * 2 DOUBLED, MAX(HIREDATE) LAST_HIRE, "
                          "'x' || ENAME TAG FROM HR.EMPS GROUP BY ENAME"));
    // Describing needs only the parse, so the statement is never executed.
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT * FROM SCOTT.T2", -1, 0, 2));
    auto cols = describe_all(&conn.cda);
    struct Case {
        const char* name;
        int16_t type;
        int32_t dbsize;
        int16_t prec, scale;
    };
    // Plain columns keep their declared type, as ENAME does with its 10 bytes, and MAX of a date
    // remains a 7-byte date. Expressions lose the declared limits: SAL * 2 no longer carries the
    // (7,2) of SAL, and the concatenation is described with 2000 bytes.
    const Case cases[] = {
        {"ENAME", 1, 10, 0, 0},
        {"HIREDATE", 12, 7, 0, 0},
        {"DOUBLED", 2, 22, 0, 0},
        {"LAST_HIRE", 12, 7, 0, 0},
        {"TAG", 1, 2000, 0, 0},
    };
    // Fatal on purpose, since the loop indexes both lists with one counter.
    ASSERT_EQ(std::size(cases), cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].name, cols[i].name);
        EXPECT_EQ(cases[i].type, cols[i].type);
        EXPECT_EQ(cases[i].dbsize, cols[i].dbsize);
        EXPECT_EQ(cases[i].prec, cols[i].prec);
        EXPECT_EQ(cases[i].scale, cols[i].scale);
    }
    int rc = 0;
    // Fixes the text form of dates, so that the stored 1981-11-17 is fetched as 17-NOV-1981.
    ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'"));
    auto rows = fetch_rows(&conn.cda, "SELECT ENAME, HIREDATE, DOUBLED, TAG FROM T2", rc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"KING", "17-NOV-1981", "10000", "xKING"}), rows[0]);
    // The temp-table pattern: drop and create again by the same name.
    EXPECT_EQ(0, conn.run("drop table T2"));
    // The false condition copies the column but no rows. Success here also shows that the drop
    // freed the name; the next create finds it taken and gives 955.
    EXPECT_EQ(0, conn.run("create table T2 as select ENAME from HR.EMPS where 1 = 0"));
    EXPECT_EQ(955, conn.run("create table T2 as select ENAME from HR.EMPS"));
    EXPECT_EQ(942, conn.run("create table T3 as select ENAME from NOSUCH"));
}

}  // namespace
}  // namespace ocitest
