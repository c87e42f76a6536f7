// Session set-up: the two ALTER SESSION statements of every main session, option-file
// lines, and how the session's date format and decimal character show in fetched values.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// Checks what a session setting does by reading values back as text. Each test gets its own
// logged-on connection and an EMP table with two rows. It changes settings with ALTER SESSION
// through that connection, then fetches a date or number and compares the exact string. A setting
// stays in force for the statements that follow on the same connection, so the order of statements
// within a test matters.
class SessionTest : public OciTest {
protected:
    Conn conn;
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        // The second row has a time of day and a fractional salary, so masks with hours and the
        // decimal character have something to show.
        script("scott",
               "CREATE TABLE EMP (EMPNO NUMBER(4), ENAME VARCHAR2(10), HIREDATE DATE, SAL NUMBER(7,2));\n"
               "INSERT INTO EMP VALUES (7369, 'SMITH', '1980-12-17', 800);\n"
               "INSERT INTO EMP VALUES (7499, 'ALLEN', '1981-02-20 14:05:09', 1600.5);\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
    }
    // Runs the query on the connection's own cursor and returns the first column of the first row.
    // Code 1403 is the normal end of a fetch, so any other code is reported with the SQL text. An
    // empty result gives "<no row>", which fails the caller's comparison readably instead of
    // indexing an empty vector.
    std::string first_value(const std::string& sql) {
        int rc = 0;
        auto rows = fetch_rows(&conn.cda, sql, rc);
        EXPECT_EQ(1403, rc) << sql;
        return rows.empty() ? std::string("<no row>") : rows[0][0];
    }
};

TEST_F(SessionTest, MainSessionStatementsGiveFourDigitYears) {
    // Log-on default first, then the two statements every main session runs.
    EXPECT_EQ("17-DEC-80", first_value("SELECT HIREDATE FROM EMP WHERE EMPNO = 7369"));
    ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'"));
    ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'"));
    EXPECT_EQ("17-DEC-1980", first_value("SELECT HIREDATE FROM EMP WHERE EMPNO = 7369"));
    // An aggregate over a date column must still come out as a date in the session format; 20
    // February 1981 is the later of the two hire dates.
    EXPECT_EQ("20-FEB-1981", first_value("SELECT MAX(HIREDATE) FROM EMP"));
    EXPECT_EQ("1600.5", first_value("SELECT SAL FROM EMP WHERE EMPNO = 7499"));
}

TEST_F(SessionTest, OptionFileLines) {
    struct Case {
        const char* line;
        int rc;
    };
    // Each line is parsed and executed on its own; a failure does not stop the next one.
    const Case cases[] = {
        {"ALTER SESSION SET NLS_SORT = BINARY", 2248},
        {"alter session set nls_date_format = 'DD-XYZ-YYYY'", 1821},
        {"", 900},
        {"   ", 900},
        {"ALTER SESSION SET", 922},
        {"ALTER SESSION NLS_DATE_FORMAT = 'YYYY'", 922},
        {"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '..'", 922},
        {"alter session set nls_date_format = 'YYYY/MM/DD HH24:MI:SS'", 0},
    };
    // Only the last line is accepted, so its format is the one in force after the loop. Adding
    // another accepted date format after it would change the value expected below.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.line + "]");
        EXPECT_EQ(c.rc, conn.run(c.line));
        // The code must also be left in the cursor area, not just returned by the call.
        EXPECT_EQ(c.rc, conn.cda.rc);
    }
    EXPECT_EQ("1981/02/20 14:05:09", first_value("SELECT HIREDATE FROM EMP WHERE EMPNO = 7499"));
}

TEST_F(SessionTest, DateFormatsAndDecimalCharacter) {
    struct Case {
        const char* setting;
        const char* sql;
        const char* expected;
    };
    // Day and Month are blank-padded to nine characters, so "Friday" gets three blanks and
    // "February" one; FM removes them. The case of the element sets the case of the output, as
    // "dy" gives "fri". With RR, year 99 reads as 1999 and 49 as 2049. A mask passed to TO_CHAR
    // wins over the session format.
    const Case cases[] = {
        {"NLS_DATE_FORMAT = 'DD-MON-YYYY'", "SELECT HIREDATE FROM EMP WHERE EMPNO = 7499", "20-FEB-1981"},
        {"NLS_DATE_FORMAT = 'Day, DD Month YYYY'", "SELECT HIREDATE FROM EMP WHERE EMPNO = 7499",
         "Friday   , 20 February  1981"},
        {"NLS_DATE_FORMAT = 'FMDay, DD Month YYYY'", "SELECT HIREDATE FROM EMP WHERE EMPNO = 7499",
         "Friday, 20 February 1981"},
        {"NLS_DATE_FORMAT = 'dy mon dd hh:mi:ss am \"UTC\"'", "SELECT HIREDATE FROM EMP WHERE EMPNO = 7499",
         "fri feb 20 02:05:09 pm UTC"},
        {"NLS_DATE_FORMAT = 'DD.MM.RR HH24'", "SELECT HIREDATE FROM EMP WHERE EMPNO = 7499", "20.02.81 14"},
        {"NLS_DATE_FORMAT = 'YYYY-MM-DD'", "SELECT TO_DATE('5-JAN-99', 'DD-MON-RR') FROM DUAL", "1999-01-05"},
        {"NLS_DATE_FORMAT = 'YYYY-MM-DD'", "SELECT TO_DATE('5-jan-49', 'DD-MON-RR') FROM DUAL", "2049-01-05"},
        {"NLS_DATE_FORMAT = 'YYYY-MM-DD'", "SELECT TO_CHAR(HIREDATE, 'MM/DD/YYYY') FROM EMP WHERE EMPNO = 7369",
         "12/17/1980"},
        {"NLS_NUMERIC_CHARACTERS = ',.'", "SELECT SAL FROM EMP WHERE EMPNO = 7499", "1600,5"},
        {"NLS_NUMERIC_CHARACTERS = '.,'", "SELECT SAL FROM EMP WHERE EMPNO = 7499", "1600.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + c.sql);
        // All cases share one session, so settings pile up; each case sets the one its own query
        // depends on. A refused setting ends the test, since the query would otherwise be
        // formatted by the previous case.
        ASSERT_EQ(0, conn.run(std::string("ALTER SESSION SET ") + c.setting));
        EXPECT_EQ(c.expected, first_value(c.sql));
    }
}

TEST_F(SessionTest, BadDateTextsGiveOracleCodes) {
    struct Case {
        const char* sql;
        int rc;
    };
    // 31 is a possible day but not in February, XYZ is no month name and hour 25 is past 23. The
    // last two fail on the mask itself, once when reading a date and once when writing one.
    const Case cases[] = {
        {"SELECT TO_DATE('31-FEB-1999', 'DD-MON-YYYY') FROM DUAL", 1847},
        {"SELECT TO_DATE('01-XYZ-1999', 'DD-MON-YYYY') FROM DUAL", 1843},
        {"SELECT TO_DATE('01-01-1999 25', 'DD-MM-YYYY HH24') FROM DUAL", 1850},
        {"SELECT TO_DATE('01-01-1999', 'DD-QQ-YYYY') FROM DUAL", 1821},
        {"SELECT TO_CHAR(HIREDATE, 'YYYY-XX') FROM EMP", 1821},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int rc = 0;
        // The rows are ignored; only the code left in rc counts.
        fetch_rows(&conn.cda, c.sql, rc);
        EXPECT_EQ(c.rc, rc);
    }
}

}  // namespace
}  // namespace ocitest
