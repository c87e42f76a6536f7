// Describe: type codes, sizes, precision, scale and names as the engines size their
// buffers from them.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// The table has a column for each declared type under test, and its two rows differ in N4 (12 and
// 13) and D, which lets tests select and order them.
class DescribeTest : public OciTest {
protected:
    Conn conn;
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott",
               "CREATE TABLE T (ID INTEGER PRIMARY KEY, V VARCHAR2(10), C CHAR(3), N72 NUMBER(7,2),\n"
               "  N4 NUMBER(4) NOT NULL, N NUMBER, F FLOAT, D DATE, L LONG, R RAW(8), V0 VARCHAR2, DP DOUBLE PRECISION);\n"
               "INSERT INTO T VALUES (1, 'abc', 'x', 1.5, 12, 3, 2.5, '1980-12-17', 'long', X'0102', 'v', 1);\n"
               "INSERT INTO T VALUES (2, 'abc', 'y', 2.25, 13, 4, 3.5, '1981-01-01', 'long', X'0A0B', 'w', 2);\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
        // Fixes the date format for the session. The display size of 11 and fetched texts such as
        // 17-DEC-1980 both follow from it.
        ASSERT_EQ(0, conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'"));
    }
};

TEST_F(DescribeTest, ColumnsAndExpressions) {
    struct Case {
        const char* sql;
        int pos;
        int16_t type;
        int32_t dbsize;
        int16_t prec, scale;
        const char* name;
        int16_t nullok;
    };
    const char* cols = "SELECT ID, V, C, N72, N4, N, F, D, L, R, V0, DP FROM T";
    const char* exprs =
        "SELECT COUNT(*), SUM(n72), MAX(d), v || 'x', N72 AS \"Alias With Blank\", n4 + 1, MAX(NULL), "
        "SUM(N72) / 2 FROM T GROUP BY V";
    // Type codes are Oracle's: 1 VARCHAR2, 2 NUMBER, 8 LONG, 12 DATE, 23 RAW, 96 CHAR. A plain
    // column keeps its declared precision and scale even under an alias, so N72 stays 7,2, while a
    // computed number reports 0,0. Text without a declared length reports 2000. An expression
    // without an alias is named by its own text in upper case without blanks, so v || 'x' becomes
    // V||'X'; a quoted alias is kept as written.
    const Case cases[] = {
        {cols, 1, 2, 22, 38, 0, "ID", 0},
        {cols, 2, 1, 10, 0, 0, "V", 1},
        {cols, 3, 96, 3, 0, 0, "C", 1},
        {cols, 4, 2, 22, 7, 2, "N72", 1},
        {cols, 5, 2, 22, 4, 0, "N4", 0},
        {cols, 6, 2, 22, 0, 0, "N", 1},
        {cols, 7, 2, 22, 126, -127, "F", 1},
        {cols, 8, 12, 7, 0, 0, "D", 1},
        {cols, 9, 8, 0, 0, 0, "L", 1},
        {cols, 10, 23, 8, 0, 0, "R", 1},
        {cols, 11, 1, 2000, 0, 0, "V0", 1},
        {cols, 12, 2, 22, 126, -127, "DP", 1},
        {exprs, 1, 2, 22, 0, 0, "COUNT(*)", 1},
        {exprs, 2, 2, 22, 0, 0, "SUM(N72)", 1},
        {exprs, 3, 12, 7, 0, 0, "MAX(D)", 1},
        {exprs, 4, 1, 2000, 0, 0, "V||'X'", 1},
        {exprs, 5, 2, 22, 7, 2, "Alias With Blank", 1},
        {exprs, 6, 2, 22, 0, 0, "N4+1", 1},
        {exprs, 7, 1, 2000, 0, 0, "MAX(NULL)", 1},
        {exprs, 8, 2, 22, 0, 0, "SUM(N72)/2", 1},
    };
    // A caller may describe before or after executing, and both must give the same answer. Parsing
    // again for each case keeps an earlier describe or execution from affecting the result.
    for (bool afterExec : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + " #" + std::to_string(c.pos) + (afterExec ? " after oexec" : ""));
            ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 0, 2));
            if (afterExec) {
                ASSERT_EQ(0, oexec(&conn.cda));
            }
            auto got = describe_all(&conn.cda);
            // Positions count from 1 and the vector from 0. This has to be an ASSERT, since a list
            // that is too short would make the next line read past its end.
            ASSERT_GE(got.size(), static_cast<std::size_t>(c.pos));
            const Column& col = got[static_cast<std::size_t>(c.pos - 1)];
            EXPECT_EQ(c.type, col.type);
            EXPECT_EQ(c.dbsize, col.dbsize);
            EXPECT_EQ(c.prec, col.prec);
            EXPECT_EQ(c.scale, col.scale);
            EXPECT_EQ(c.name, col.name);
            EXPECT_EQ(c.nullok, col.nullok);
            if (c.type == 12) {  // length of DD-MON-YYYY
                EXPECT_EQ(11, col.dsize);
            }
        }
    }
}

TEST_F(DescribeTest, DescribeThenFetchDeliversEveryRowOnce) {
    // Describe steps ahead to type the expressions; those rows must still be fetched, once.
    struct Case {
        const char* sql;
        bool bindBeforeDescribe;
        int value;
        std::vector<std::string> expected;
    };
    // The third case is the hardest. Describe runs with :n = 99, which matches no row, and the
    // value is then changed to 12, which matches both. What describe found with the old value must
    // be discarded, or the fetch would return nothing.
    const Case cases[] = {
        {"SELECT MAX(D), N4 FROM T GROUP BY N4 ORDER BY N4", false, 0, {"17-DEC-1980", "01-JAN-1981"}},
        {"SELECT MAX(D) FROM T WHERE N4 >= :n GROUP BY N4 ORDER BY N4", true, 13, {"01-JAN-1981"}},
        {"SELECT MAX(D) FROM T WHERE N4 >= :n GROUP BY N4 ORDER BY N4", false, 12, {"17-DEC-1980", "01-JAN-1981"}},
        {"SELECT NULL FROM T", false, 0, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 0, 2));
        int32_t value = c.bindBeforeDescribe ? c.value : 99;
        bool hasBind = std::string(c.sql).find(":n") != std::string::npos;
        // Binding a name the statement doesn't contain is an error, so statements without :n skip
        // it.
        if (hasBind) {
            ASSERT_EQ(0, obndra(&conn.cda, ":n", -1, &value, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
        }
        auto cols = describe_all(&conn.cda);
        value = c.value;  // a change after describe must be seen by oexec
        char buf[64];
        // The indicator receives the NULL state of each fetched value; the SELECT NULL case
        // returns such values, and they arrive as empty text.
        int16_t ind = 0;
        ASSERT_EQ(0, odefin(&conn.cda, 1, buf, sizeof buf, 5, -1, &ind, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, oexec(&conn.cda));
        std::vector<std::string> got;
        int rc;
        while ((rc = ofen(&conn.cda, 1)) == 0) got.emplace_back(buf);
        // The loop ends on any nonzero code, so this check distinguishes the normal end of data,
        // 1403, from a failed fetch.
        EXPECT_EQ(1403, rc);
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ(c.expected.size(), conn.cda.rpc);
    }
}

TEST_F(DescribeTest, EndOfListNameRoomAndWideSelects) {
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT V AS \"Alias With Blank\", N AS A_VERY_LONG_ALIAS_OF_MORE_THAN_30_CHARS FROM T", -1, 0, 2));
    // Past the end: 1007 and nothing written.
    int32_t dbsize = -5, room = 33;
    int16_t type = -5;
    char name[34] = "untouched";
    EXPECT_EQ(1007, odescr(&conn.cda, 3, &dbsize, &type, name, &room, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1007, conn.cda.rc);
    EXPECT_EQ(-5, dbsize);
    EXPECT_EQ(-5, type);
    EXPECT_STREQ("untouched", name);
    // Position 0 is refused in the same way as one past the end, because select-list positions
    // start at 1.
    EXPECT_EQ(1007, odescr(&conn.cda, 0, &dbsize, &type, name, &room, nullptr, nullptr, nullptr, nullptr));

    struct Case {
        int pos;
        int32_t room;
        const char* name;
    };
    const Case cases[] = {
        {1, 33, "Alias With Blank"},
        {1, 5, "Alias"},
        {2, 33, "A_VERY_LONG_ALIAS_OF_MORE_THAN"},  // Oracle names have at most 30 characters
        {2, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + "/" + std::to_string(c.room));
        char buf[34];
        // The filler makes a stray terminator visible. With 34 bytes and a room of at most 33,
        // buf[len] is still inside the array.
        std::memset(buf, '#', sizeof buf);
        // Works in both directions: it passes in the room available and comes back as the number
        // of characters written. With room 5, "Alias With Blank" is cut to "Alias" and len stays
        // 5; with room 0 nothing is written.
        int32_t len = c.room;
        ASSERT_EQ(0, odescr(&conn.cda, c.pos, nullptr, nullptr, buf, &len, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::string(c.name), std::string(buf, static_cast<std::size_t>(len)));
        EXPECT_EQ('#', buf[len]);  // no terminator written
    }

    // 256 columns is one more than a single byte can count, so a position or count kept that small
    // would wrap before C256.
    std::string wide = "SELECT ";
    for (int i = 1; i <= 256; ++i) wide += (i > 1 ? ", " : "") + std::string("ID AS C") + std::to_string(i);
    wide += " FROM T";
    ASSERT_EQ(0, oparse(&conn.cda, wide.c_str(), -1, 0, 2));
    auto cols = describe_all(&conn.cda);
    ASSERT_EQ(256u, cols.size());
    EXPECT_EQ("C256", cols[255].name);

    // Statements without a select list have nothing to describe.
    ASSERT_EQ(0, oparse(&conn.cda, "UPDATE T SET N = 1", -1, 0, 2));
    EXPECT_EQ(1007, odescr(&conn.cda, 1, &dbsize, &type, name, &room, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace ocitest
