// Parse errors (code, offset, immediate or deferred), error texts, and the Oracle forms the
// statement front end accepts.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// One logon as scott serves the whole test. The three COMM values, NULL for SMITH, 300 for ALLEN
// and 500 for WARD, are picked so that every placing of nulls in a sort gives a different order of
// names.
class ParseTest : public OciTest {
protected:
    Conn conn;
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott",
               "CREATE TABLE EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME VARCHAR2(10), SAL NUMBER(7,2), COMM NUMBER(7,2),\n"
               "  HIREDATE DATE);\n"
               "INSERT INTO EMP VALUES (7369, 'SMITH', 800, NULL, '1980-12-17');\n"
               "INSERT INTO EMP VALUES (7499, 'ALLEN', 1600, 300, '1981-02-20');\n"
               "INSERT INTO EMP VALUES (7521, 'WARD', 1250, 500, '1981-02-22');\n");
        // Has to come last, because the account it logs on to is made just above.
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
    }
};

// Each bad text is parsed twice, once to fail at once and once deferred, and must give the same
// code and offset both ways; only the call that reports them differs.
TEST_F(ParseTest, ErrorsAndOffsets) {
    struct Case {
        const char* sql;
        int rc;
        // Zero-based offset into the text as the caller wrote it.
        int peo;
    };
    // In the first case the offset is 18, at EMP, and not 13, at FORM: FORM can be read as an
    // alias of ENAME, so the text first goes wrong one word later. A semicolon at the end is 911,
    // while one followed by another statement is 933, at the same offset 21. In the long case
    // FROMM starts at 71 in the original spelling.
    const Case cases[] = {
        {"SELECT ENAME FORM EMP", 900, 18},
        {"SELECT ENAME FROM NOSUCH", 942, 18},
        {"SELECT NOSUCH FROM EMP", 904, 7},
        {"SELECT ENAME FROM EMP;", 911, 21},
        {"SELECT ENAME FROM EMP ; ", 911, 22},
        {"SELECT ENAME FROM EMP; SELECT 1 FROM DUAL", 933, 21},
        {"", 900, 0},
        {"  -- only a comment\n", 900, 0},
        // Offsets point into the caller's text even after the layer's rewrites.
        {"SELECT SAL / 2, SYSDATE, ENAME FROM EMP WHERE ENAME = 'X' ORDER BY SAL FROMM", 900, 71},
        {"DECLARE X NUMBER; BEGIN NULL; END;", 3001, 0},
        {"BEGIN NOSUCH_PROC; END;", 6550, 6},
    };
    for (int deferred : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("[") + c.sql + "] deferred " + std::to_string(deferred));
            int rc = oparse(&conn.cda, c.sql, -1, deferred, 2);
            if (deferred == 0) {
                // The code is both returned and kept in the cursor, and the two must agree.
                EXPECT_EQ(c.rc, rc);
                EXPECT_EQ(c.rc, conn.cda.rc);
                EXPECT_EQ(c.peo, conn.cda.peo);
                // A failed immediate parse leaves nothing to fetch from, so the fetch reports 1002
                // and not the parse error again.
                EXPECT_EQ(1002, ofen(&conn.cda, 1));
            } else {
                // Kept for the next call, and every later call until the next parse.
                EXPECT_EQ(0, rc);
                int32_t size = 0;
                int16_t type = 0;
                char buf[8];
                // Describe is the first call after the deferred parse, so it is the one that
                // brings the error out. The offset is checked straight after it, before the other
                // calls touch the cursor.
                EXPECT_EQ(c.rc, odescr(&conn.cda, 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
                EXPECT_EQ(c.peo, conn.cda.peo);
                EXPECT_EQ(c.rc, odefin(&conn.cda, 1, buf, 8, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
                EXPECT_EQ(c.rc, obndra(&conn.cda, ":X", -1, buf, 8, 5, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
                // Execute must report the kept error too, even though describe, define and bind
                // have already returned it.
                EXPECT_EQ(c.rc, oexec(&conn.cda));
                EXPECT_EQ(c.rc, conn.cda.rc);
            }
        }
    }
    // An explicit length takes only that part of the text.
    EXPECT_EQ(0, oparse(&conn.cda, "SELECT ENAME FROM EMP; garbage", 21, 0, 2));
}

// Messages are compared in full because they name the object at fault, such as SCOTT.EMP.EMPNO.
// The statements build on each other, so their order matters.
TEST_F(ParseTest, ErrorTexts) {
    struct Case {
        const char* sql;
        int rc;
        // nullptr leaves the message unchecked, both for statements that succeed and for the check
        // constraint, where only the code is compared.
        const char* text;
    };
    // P is given the single key 1. A child with ID 2 therefore has no parent (2291), the child
    // with ID 1 is accepted, and from then on deleting P fails because that child exists (2292).
    // The last two rows break NOT NULL and N > 0 on the same table.
    const Case cases[] = {
        {"SELECT NOSUCH FROM EMP", 904, "ORA-00904: \"NOSUCH\": invalid identifier"},
        {"SELECT ENAME FROM EMP;", 911, "ORA-00911: invalid character"},
        {"INSERT INTO EMP (EMPNO) VALUES (7369)", 1, "ORA-00001: unique constraint (SCOTT.EMP.EMPNO) violated"},
        {"SELECT ENAME FROM NOSUCH", 942, "ORA-00942: table or view does not exist (NOSUCH)"},
        {"CREATE TABLE P (ID NUMBER(2) PRIMARY KEY)", 0, nullptr},
        {"CREATE TABLE C (ID NUMBER(2) NOT NULL REFERENCES P(ID), N NUMBER CHECK (N > 0))", 0, nullptr},
        {"INSERT INTO P VALUES (1)", 0, nullptr},
        {"INSERT INTO C VALUES (2, 1)", 2291, "ORA-02291: integrity constraint violated - parent key not found"},
        {"INSERT INTO C VALUES (1, 1)", 0, nullptr},
        {"DELETE FROM P", 2292, "ORA-02292: integrity constraint violated - child record found"},
        {"INSERT INTO C VALUES (NULL, 1)", 1400, "ORA-01400: cannot insert NULL into (\"SCOTT\".\"C\".\"ID\")"},
        {"INSERT INTO C VALUES (1, -1)", 2290, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Fatal, since a failed create or insert would make the later constraint cases fail for
        // the wrong reason.
        ASSERT_EQ(c.rc, conn.run(c.sql));
        if (c.text) {
            // Asked for before the next statement runs, because the details in the text belong to
            // the last error only.
            EXPECT_EQ(c.text, conn.message(c.rc));
        }
    }
    // A code other than the last error gives the fixed text.
    EXPECT_EQ("ORA-01403: no data found", conn.message(1403));
    // A negative code finds the same text as its positive form.
    EXPECT_EQ("ORA-01017: invalid username/password; logon denied", conn.message(-1017));
    // An unknown number still gives a usable line, with the code padded to five digits.
    EXPECT_EQ("ORA-04321: Message 4321 not found", conn.message(4321));
}

// The message is fetched once with ample room as the reference, then again into smaller buffers,
// each of which must hold an exact prefix of it.
TEST_F(ParseTest, ErrorTextsAreCutAndOneLine) {
    ASSERT_EQ(900, conn.run("SELECT ENAME FORM EMP"));
    char full[512];
    oerhms(&conn.lda, 900, full, sizeof full);
    const std::string text = full;
    // Only the beginning is fixed here; whatever follows is free as long as it stays on the same
    // line.
    ASSERT_EQ(0u, text.rfind("ORA-00900: invalid SQL statement", 0)) << text;
    EXPECT_EQ(std::string::npos, text.find('\n'));
    struct Case {
        int size;
    };
    // Size 20 must leave 19 characters, as the fixed beginning alone has 32. Size 1 has room for
    // the terminator only and must give an empty string.
    const Case cases[] = {{512}, {255}, {20}, {1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Eight extra bytes filled with '#' lie behind the size passed to oerhms, so a write
        // beyond it shows up as a changed byte.
        std::vector<char> buf(static_cast<std::size_t>(c.size) + 8, '#');
        oerhms(&conn.lda, 900, buf.data(), c.size);
        const std::size_t n = std::strlen(buf.data());
        // One byte of the size is taken by the terminator, hence the minus one.
        EXPECT_EQ(std::min(text.size(), static_cast<std::size_t>(c.size) - 1), n);
        EXPECT_EQ(text.substr(0, n), std::string(buf.data()));
        EXPECT_EQ('#', buf[static_cast<std::size_t>(c.size)]);  // nothing past the buffer
    }
    // The caller's error line: "Error: %.120s\n" has exactly one line feed.
    char line[200];
    std::snprintf(line, sizeof line, "Error: %.120s\n", full);
    // The format supplies one line feed itself, so a count of 2 would mean that the message had
    // brought its own.
    EXPECT_EQ(1, std::count(line, line + std::strlen(line), '\n'));
}

// Each query has a result on which SQL dialects differ, so a rewrite lost in the front end shows
// as a wrong value or order and not as an error.
TEST_F(ParseTest, OracleFormsGiveOracleResults) {
    ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'"));
    struct Case {
        const char* sql;
        std::vector<std::string> rows;  // first column of each row
    };
    // 7 / 2 must not be cut to an integer, and 6 / 2 must print without a decimal point. SAL / 3 /
    // 2 groups from the left: 1600 / 3 / 2 is 266.67, where grouping from the right would give
    // 1066.67. Nulls sort last going up and first going down, so SMITH ends the plain COMM order
    // and leads the DESC one.
    const Case cases[] = {
        {"SELECT 7 / 2 FROM DUAL", {"3.5"}},
        {"SELECT 6 / 2 FROM DUAL", {"3"}},
        {"SELECT SAL / 3 / 2 FROM EMP WHERE EMPNO = 7499", {"266.666666666667"}},
        {"SELECT ENAME FROM EMP ORDER BY COMM", {"ALLEN", "WARD", "SMITH"}},
        {"SELECT ENAME FROM EMP ORDER BY COMM DESC", {"SMITH", "WARD", "ALLEN"}},
        {"SELECT ENAME FROM EMP ORDER BY COMM NULLS FIRST, ENAME", {"SMITH", "ALLEN", "WARD"}},
        {"SELECT ENAME FROM (SELECT ENAME, COMM FROM EMP ORDER BY COMM DESC) ORDER BY 1", {"ALLEN", "SMITH", "WARD"}},
        {"SELECT ENAME FROM EMP MINUS SELECT ENAME FROM EMP WHERE SAL > 1000", {"SMITH"}},
        {"SELECT USER FROM DUAL", {"SCOTT"}},
        {"SELECT DUMMY FROM DUAL", {"X"}},
        {"SELECT COUNT(*) FROM DUAL WHERE SYSDATE > TO_DATE('01-JAN-2000', 'DD-MON-YYYY')", {"1"}},
        {"SELECT ENAME FROM EMP WHERE ENAME LIKE 's%'", {}},  // LIKE is case-sensitive
        {"SELECT '/' || ENAME || '/' FROM EMP WHERE EMPNO = 7369", {"/SMITH/"}},
        {"SELECT /* a / b */ ENAME FROM EMP WHERE EMPNO = 7369", {"SMITH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int rc = 0;
        auto rows = fetch_rows(&conn.cda, c.sql, rc);
        // Holds for the query without matches as well: no rows is an ordinary end of fetch.
        EXPECT_EQ(1403, rc);
        std::vector<std::string> first;
        for (auto& r : rows) first.push_back(r[0]);
        EXPECT_EQ(c.rows, first);
    }
    // Names show the caller's text, not the layer's rewrites.
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT sal / 2, sysdate, user FROM emp", -1, 0, 2));
    auto cols = describe_all(&conn.cda);
    ASSERT_EQ(3u, cols.size());
    // The name is the expression in upper case with its blanks taken out: "sal / 2" becomes SAL/2.
    EXPECT_EQ("SAL/2", cols[0].name);
    EXPECT_EQ("SYSDATE", cols[1].name);
    // SYSDATE must be described as a date, not as text.
    EXPECT_EQ(12, cols[1].type);
    EXPECT_EQ("USER", cols[2].name);
}

// The statements form one sequence on ORDER#S and TMP1, with the row count checked after each
// success.
TEST_F(ParseTest, HashIdentifiersAndDmlForms) {
    struct Case {
        const char* sql;
        int rc;
        // Rows processed; compared only when the statement succeeds.
        uint32_t rpc;
    };
    // ORDER#S receives two rows, one is updated and one deleted. Deleting ORDER# 99 matches
    // nothing, which is success with a count of 0 and not an error. TRUNCATE then empties a table
    // that still holds a row, yet reports 0. The second drop gives 942 because the first one
    // worked.
    const Case cases[] = {
        {"CREATE TABLE ORDER#S (ORDER# NUMBER(6), ITEM$ VARCHAR2(10))", 0, 0},
        {"INSERT INTO ORDER#S (ORDER#, ITEM$) VALUES (1, 'a')", 0, 1},
        {"INSERT INTO ORDER#S VALUES (2, 'b')", 0, 1},
        {"UPDATE ORDER#S SET ITEM$ = 'c' WHERE ORDER# = 2", 0, 1},
        {"DELETE ORDER#S WHERE ORDER# = 1", 0, 1},  // FROM is optional
        {"DELETE FROM ORDER#S WHERE ORDER# = 99", 0, 0},
        {"TRUNCATE TABLE ORDER#S", 0, 0},
        {"CREATE GLOBAL TEMPORARY TABLE TMP1 (A NUMBER) ON COMMIT PRESERVE ROWS", 0, 0},
        {"INSERT INTO TMP1 VALUES (1)", 0, 1},
        {"CREATE OR REPLACE VIEW V1 AS SELECT ENAME FROM EMP", 0, 0},
        {"CREATE OR REPLACE VIEW V1 AS SELECT ENAME, SAL FROM EMP", 0, 0},
        {"DROP TABLE ORDER#S CASCADE CONSTRAINTS", 0, 0},
        {"DROP TABLE ORDER#S", 942, 0},
        {"CREATE TABLE EMP (A NUMBER)", 955, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.rc, conn.run(c.sql));
        if (c.rc == 0) {
            EXPECT_EQ(c.rpc, conn.cda.rpc);
        }
    }
    int rc = 0;
    // Uses the logon that made the insert, since rows of a temporary table belong to their
    // session.
    auto rows = fetch_rows(&conn.cda, "SELECT COUNT(*) FROM TMP1", rc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("1", rows[0][0]);
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT * FROM V1", -1, 0, 2));
    // The first V1 had one column, so two columns prove that the second definition replaced it.
    EXPECT_EQ(2u, describe_all(&conn.cda).size());
}

}  // namespace
}  // namespace ocitest
