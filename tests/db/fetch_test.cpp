// Fetch: the text form of values, NULLs and truncation, integer and float defines, and
// array fetches counted by rows processed.
#include <cmath>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Fixture with one table, NUMS, in which K selects a row and each row fills only the columns that
// some case reads, leaving the others NULL. The tests parse a query, define output buffers,
// execute and fetch, then compare the buffers, the indicators and the codes in the cursor.
// ArrayFetchTest builds on it with a larger table.
class FetchTest : public OciTest {
protected:
    Conn conn;
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        // Some rows are chosen for their arithmetic. In row 7 the sum 0.1 + 0.2 is slightly more
        // than 0.3 in binary and must still read .3. In row 9 the quotient 1/3 must be stored as
        // .33, where an integer division would give 0. Row 9 also leaves N empty and serves as the
        // NULL case.
        script("scott",
               "CREATE TABLE NUMS (K INTEGER, N NUMBER, N72 NUMBER(7,2), N4 NUMBER(4), V VARCHAR2(20), C CHAR(5),\n"
               "  R RAW(4), D DATE, F FLOAT);\n"
               "INSERT INTO NUMS (K, N) VALUES (1, 800);\n"
               "INSERT INTO NUMS (K, N) VALUES (2, 1600.5);\n"
               "INSERT INTO NUMS (K, N) VALUES (3, 0.5);\n"
               "INSERT INTO NUMS (K, N) VALUES (4, 3.0);\n"
               "INSERT INTO NUMS (K, N) VALUES (5, 1e20);\n"
               "INSERT INTO NUMS (K, N) VALUES (6, -0.25);\n"
               "INSERT INTO NUMS (K, N) VALUES (7, 0.1 + 0.2);\n"
               "INSERT INTO NUMS (K, N) VALUES (8, 1e40);\n"
               "INSERT INTO NUMS (K, N72, N4) VALUES (9, 1/3, -9999);\n"
               "INSERT INTO NUMS (K, V, C, R) VALUES (10, 'abcdefghij', 'ab', X'0A0BFF');\n"
               "INSERT INTO NUMS (K, N72, D, V, F) VALUES (11, -2.5, '1980-12-17', 'abc', 12.34);\n"
               "INSERT INTO NUMS (K, N) VALUES (12, 3e10);\n"
               "INSERT INTO NUMS (K, N) VALUES (13, 0.000001234);\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
    }
};

TEST_F(FetchTest, TextFormsNullsAndTruncation) {
    struct Case {
        const char* column;
        int key;
        int bufsize;
        const char* text;
        // 0 for a whole value, -1 for NULL, and for a cut value the full length it had before the
        // cut.
        int16_t ind;
        uint16_t rcode;
        // Length of the text delivered, without the terminator, so for a cut value it is smaller
        // than the indicator.
        uint16_t rlen;
        int fetchRc;
    };
    // The buffer size includes the terminator. For -9999 a buffer of 5 leaves room for four
    // characters: the text is -999, the indicator 5, the returned length 4 and the code 1406. A
    // NULL is no error: the fetch and the column code are both 0 and only the indicator tells it
    // from an empty text.
    const Case cases[] = {
        {"N", 1, 44, "800", 0, 0, 3, 0},
        {"N", 2, 44, "1600.5", 0, 0, 6, 0},
        {"N", 3, 44, ".5", 0, 0, 2, 0},
        {"N", 4, 44, "3", 0, 0, 1, 0},
        {"N", 5, 44, "100000000000000000000", 0, 0, 21, 0},
        {"N", 6, 44, "-.25", 0, 0, 4, 0},
        {"N", 7, 44, ".3", 0, 0, 2, 0},
        {"N", 8, 44, "1.0E+40", 0, 0, 7, 0},
        {"N", 13, 44, ".000001234", 0, 0, 10, 0},
        {"N72", 9, 11, ".33", 0, 0, 3, 0},
        {"N4", 9, 6, "-9999", 0, 0, 5, 0},             // width 5 + 1 holds it exactly
        {"N4", 9, 5, "-999", 5, 1406, 4, 1406},        // one byte short: cut, row delivered
        {"N", 9, 44, "", -1, 0, 0, 0},                  // NULL
        {"C", 10, 6, "ab   ", 0, 0, 5, 0},             // CHAR pads to its size
        {"V", 10, 4, "abc", 10, 1406, 3, 1406},
        {"V", 10, 11, "abcdefghij", 0, 0, 10, 0},
        {"R", 10, 9, "0A0BFF", 0, 0, 6, 0},
        {"R", 10, 4, "0A0", 6, 1406, 3, 1406},
        {"D", 11, 21, "17-DEC-80", 0, 0, 9, 0},
        {"N72", 11, 11, "-2.5", 0, 0, 4, 0},
        {"F", 11, 44, "12.34", 0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("SELECT ") + c.column + " FROM NUMS WHERE K = " + std::to_string(c.key);
        SCOPED_TRACE(sql + " buffer " + std::to_string(c.bufsize));
        // The filler makes a buffer that was not written, or not terminated, differ from the
        // expected text.
        std::vector<char> buf(static_cast<std::size_t>(c.bufsize), '#');
        // No case expects 77, so an output that the fetch leaves untouched is noticed.
        int16_t ind = 77;
        uint16_t rlen = 77, rcode = 77;
        ASSERT_EQ(0, oparse(&conn.cda, sql.c_str(), -1, 0, 2));
        ASSERT_EQ(0, odefin(&conn.cda, 1, buf.data(), c.bufsize, 5, -1, &ind, nullptr, -1, -1, &rlen, &rcode));
        ASSERT_EQ(0, oexec(&conn.cda));
        EXPECT_EQ(c.fetchRc, ofen(&conn.cda, 1));
        EXPECT_EQ(static_cast<uint16_t>(c.fetchRc), conn.cda.rc);
        // A cut row still counts as processed.
        EXPECT_EQ(1u, conn.cda.rpc);
        EXPECT_STREQ(c.text, buf.data());
        EXPECT_EQ(c.ind, ind);
        EXPECT_EQ(c.rcode, rcode);
        EXPECT_EQ(c.rlen, rlen);
        // K is unique in NUMS, so the second fetch must report the end of the data, also after a
        // row that was cut.
        EXPECT_EQ(1403, ofen(&conn.cda, 1));
    }
}

TEST_F(FetchTest, IntegerAndFloatDefines) {
    struct Case {
        const char* column;
        int key;
        int ftype;
        int bufl;
        int rc;
        // A double holds every expected value here exactly as the defined type would give it. The
        // four-byte float case is written 12.34f because the nearest float differs from the double
        // 12.34.
        double value;  // expected when rc is 0
        int16_t ind;
    };
    // Type 3 is an integer and type 4 a float, with bufl giving the width. 3e10 is above
    // 2147483647, so it fails with 1455 in four bytes and fits in eight. The text abc fails with
    // 1722 for both types, and a date does not convert to an integer and gives 932.
    const Case cases[] = {
        {"N", 1, 3, 4, 0, 800, 0},
        {"N72", 11, 3, 4, 0, -3, 0},  // -2.5 rounds away from zero
        {"N", 3, 3, 4, 0, 1, 0},      // .5 rounds to 1
        {"N", 12, 3, 4, 1455, 0, 0},  // 3e10 does not fit an int32
        {"N", 12, 3, 8, 0, 3e10, 0},
        {"V", 11, 3, 4, 1722, 0, 0},
        {"D", 11, 3, 4, 932, 0, 0},
        {"N", 9, 3, 4, 0, 0, -1},     // NULL: 0 with indicator -1
        {"F", 11, 4, 4, 0, 12.34f, 0},
        {"F", 11, 4, 8, 0, 12.34, 0},
        {"V", 11, 4, 8, 1722, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("SELECT ") + c.column + " FROM NUMS WHERE K = " + std::to_string(c.key);
        SCOPED_TRACE(sql + " type " + std::to_string(c.ftype) + "/" + std::to_string(c.bufl));
        unsigned char buf[8];
        // The nonzero filler means that the 0 expected for NULL has to be written by the fetch.
        std::memset(buf, 0x5a, sizeof buf);
        int16_t ind = 77;
        ASSERT_EQ(0, oparse(&conn.cda, sql.c_str(), -1, 0, 2));
        ASSERT_EQ(0, odefin(&conn.cda, 1, buf, c.bufl, c.ftype, -1, &ind, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, oexec(&conn.cda));
        EXPECT_EQ(c.rc, ofen(&conn.cda, 1));
        // After a failed conversion neither the buffer nor the indicator is compared.
        if (c.rc != 0) continue;
        double got = 0;
        // The bytes are copied out because buf is a plain byte array, which may not be aligned for
        // the wider types and should not be read through their pointers.
        if (c.ftype == 3 && c.bufl == 4) { int32_t v; std::memcpy(&v, buf, 4); got = v; }
        if (c.ftype == 3 && c.bufl == 8) { int64_t v; std::memcpy(&v, buf, 8); got = static_cast<double>(v); }
        if (c.ftype == 4 && c.bufl == 4) { float v; std::memcpy(&v, buf, 4); got = v; }
        if (c.ftype == 4 && c.bufl == 8) { std::memcpy(&got, buf, 8); }
        EXPECT_EQ(c.value, got);
        EXPECT_EQ(c.ind, ind);
    }
    // Only external types 1, 3, 4 and 5 are defined.
    char buf[16];
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT N FROM NUMS", -1, 0, 2));
    EXPECT_EQ(3115, odefin(&conn.cda, 1, buf, 7, 12, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
    // The type is accepted but the length is not: the integers defined above are four or eight
    // bytes wide, and three is refused.
    EXPECT_EQ(3115, odefin(&conn.cda, 1, buf, 3, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
    // The query has one column, so position 2 lies past the select list.
    EXPECT_EQ(1007, odefin(&conn.cda, 2, buf, 16, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
}

// A column with a declared scale shows its value rounded to that scale. Its text must be the
// text a column with no scale gives for the value rounded beforehand, over every magnitude and
// sign, halves and the largest values the scale leaves room for.
TEST_F(FetchTest, ScaledColumnsShowTheRoundedValuesText) {
    // Runs parallel to the letters in columns further down: index 0 is scale 0 and column V, index
    // 2 is scale 2 and column X. Both lists and the table definition must change together.
    const int scales[] = {0, 1, 2, 4, 7, 15};
    // S holds the scale a row was made for, N the value rounded beforehand, and just one of the
    // columns V to Q the unrounded value.
    ASSERT_EQ(0, conn.run("CREATE TABLE SCALED (K INTEGER, S NUMBER, N NUMBER, V NUMBER(38,0), W NUMBER(38,1), "
                          "X NUMBER(38,2), Y NUMBER(38,4), Z NUMBER(38,7), Q NUMBER(38,15))"));
    std::vector<double> values = {0.005, -0.001, 0.5, -0.5, 2.5, 1.0 / 3, 0.1 + 0.2, 100, 1050, 1e-5, -1e-9,
                                  999999999999999.0, 1e15, 99999999999999.99, 12345678901234.56, 1e20, -123.455};
    // A fixed seed gives the same values on every run, so a failure can be repeated. It must not
    // be zero, because these shifts and exclusive-ors would then produce zero for ever.
    uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 400; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const double mantissa = static_cast<double>(seed % 1000000007) / 1000000007.0;
        // The remainder is 0 to 23, so the exponent runs from -8 to 15. With a mantissa below 1
        // this covers tiny fractions as well as numbers of fifteen digits.
        const int exponent = static_cast<int>((seed >> 32) % 24) - 8;
        values.push_back((seed >> 60) % 2 ? -mantissa * std::pow(10.0, exponent) : mantissa * std::pow(10.0, exponent));
    }
    const char* columns = "VWXYZQ";
    int key = 0;
    for (double v : values) {
        for (std::size_t k = 0; k < std::size(scales); ++k) {
            const double f = std::pow(10.0, scales[k]);
            // std::round takes halves away from zero. For 0.005 at scale 2 the product is 0.5,
            // which rounds to 1 and gives 0.01.
            double rounded = std::round(v * f) / f;
            // Falls back to the value itself if multiplying by the power of ten leaves the range
            // of a double.
            if (!std::isfinite(rounded)) rounded = v;
            char sql[256];
            // Seventeen significant digits are enough to give back the same double, so the SQL
            // text does not change either value. The key grows over all scales, so the first value
            // takes keys 1 to 6.
            std::snprintf(sql, sizeof sql, "INSERT INTO SCALED (K, S, N, %c) VALUES (%d, %d, %.17g, %.17g)", columns[k],
                          ++key, scales[k], rounded, v);
            ASSERT_EQ(0, conn.run(sql)) << sql;
        }
    }
    // Filtering on S selects the rows whose column k was filled. Keys follow the order of
    // insertion, so row n of the result belongs to entry n - 1 of values, which the failure
    // message relies on.
    for (std::size_t k = 0; k < std::size(scales); ++k) {
        const std::string sql =
            std::string("SELECT K, N, ") + columns[k] + " FROM SCALED WHERE S = " + std::to_string(scales[k]) + " ORDER BY K";
        SCOPED_TRACE(sql);
        int key_of_row = 0;
        char unscaled[64], scaled[64];
        ASSERT_EQ(0, oparse(&conn.cda, sql.c_str(), -1, 0, 2));
        ASSERT_EQ(0, odefin(&conn.cda, 1, &key_of_row, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, odefin(&conn.cda, 2, unscaled, sizeof unscaled, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, odefin(&conn.cda, 3, scaled, sizeof scaled, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, oexec(&conn.cda));
        std::size_t rows = 0;
        while (ofen(&conn.cda, 1) == 0) {
            ++rows;
            EXPECT_STREQ(unscaled, scaled) << "row " << key_of_row << ", value " << values[rows - 1];
        }
        // The loop stops at any nonzero code, including a cut value, so this count is what shows
        // that all rows were compared.
        EXPECT_EQ(values.size(), rows);
    }
    // A few texts by hand: halves away from zero, no trailing zeros, no leading zero.
    struct Case {
        const char* column;
        double value;
        const char* text;
    };
    // At scale 1 the value 10.04 becomes 10.0 and prints as 10. A negative value that rounds to
    // zero must lose its sign, so -0.001 reads 0.
    const Case cases[] = {{"X", 0.005, ".01"}, {"X", -0.001, "0"}, {"X", -123.455, "-123.46"}, {"X", 1050, "1050"},
                          {"W", 10.04, "10"},  {"Y", 0.1, ".1"},   {"V", 2.5, "3"},           {"V", -2.5, "-3"}};
    for (const Case& c : cases) {
        char sql[160];
        // Keeps a single row under key -1, which cannot clash with the rows above because their
        // keys start at 1. On the first pass there is nothing to delete.
        ASSERT_EQ(0, conn.run("DELETE FROM SCALED WHERE K = -1"));
        std::snprintf(sql, sizeof sql, "INSERT INTO SCALED (K, %s) VALUES (-1, %.17g)", c.column, c.value);
        ASSERT_EQ(0, conn.run(sql));
        const std::string select = std::string("SELECT ") + c.column + " FROM SCALED WHERE K = -1";
        SCOPED_TRACE(select);
        char text[64];
        ASSERT_EQ(0, oparse(&conn.cda, select.c_str(), -1, 0, 2));
        ASSERT_EQ(0, odefin(&conn.cda, 1, text, sizeof text, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, oexec(&conn.cda));
        ASSERT_EQ(0, ofen(&conn.cda, 1));
        EXPECT_STREQ(c.text, text);
    }
}

// Adds BIG, with keys 1 to 1203 and names n1, n2 and so on, except row 250, whose name has 29
// characters. Since 1203 is no multiple of 500, reading it in arrays of 500 ends with a partly
// filled one.
class ArrayFetchTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        ASSERT_EQ(0, conn.run("CREATE TABLE BIG (K INTEGER, NAME VARCHAR2(40))"));
        ASSERT_EQ(0, conn.run("INSERT INTO BIG WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 1203) "
                              "SELECT x, CASE WHEN x = 250 THEN 'a name longer than the buffer' ELSE 'n' || x END FROM s"));
        ASSERT_EQ(1203u, conn.cda.rpc);
        ASSERT_EQ(0, ocom(&conn.lda));
    }
};

TEST_F(ArrayFetchTest, ArraysCountRowsByRowsProcessed) {
    struct Step {
        int nrows;
        int rc;
        // Rows processed since the execute, not the rows of this one fetch.
        uint32_t rpc;
    };
    struct Case {
        const char* name;
        const char* sql;
        int bufl;  // of the text column
        std::vector<Step> steps;
    };
    // Without row 250 there are 1202 rows, so the third array of 500 holds 202 and returns 1403
    // together with them. Keys 250 to 1203 are 954 rows, and there 1403 takes precedence over
    // 1406, leaving the cut visible only in the column code. When 333 and 666 rows use up all 999,
    // the last full array still returns 0 and the next fetch reports the end.
    const Case cases[] = {
        {"500 at a time", "SELECT K, NAME FROM BIG WHERE K <> 250 ORDER BY K", 33,
         {{500, 0, 500}, {500, 0, 1000}, {500, 1403, 1202}, {500, 1403, 1202}}},
        {"a cut value in a full array", "SELECT K, NAME FROM BIG ORDER BY K", 10,
         {{500, 1406, 500}, {500, 0, 1000}, {500, 1403, 1203}}},
        {"a cut value in the partial array", "SELECT K, NAME FROM BIG WHERE K >= 250 ORDER BY K", 10,
         {{1000, 1403, 954}}},
        {"exact multiple", "SELECT K, NAME FROM BIG WHERE K <= 1000 AND K <> 250 ORDER BY K", 33,
         {{333, 0, 333}, {666, 0, 999}, {1, 1403, 999}}},
        {"single rows", "SELECT K, NAME FROM BIG WHERE K <= 3 ORDER BY K", 33,
         {{1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 1403, 3}, {1, 1403, 3}}},
        {"no rows", "SELECT K, NAME FROM BIG WHERE K < 0", 33, {{500, 1403, 0}}},
    };
    constexpr int kMax = 1000;
    std::vector<int32_t> keys(kMax);
    // 33 is the largest text width among the cases. A wider one would need more room here.
    std::vector<char> names(static_cast<std::size_t>(kMax) * 33);
    std::vector<int16_t> ind(kMax);
    std::vector<uint16_t> rcode(kMax);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 1, 2));
        ASSERT_EQ(0, oexec(&conn.cda));
        // Defines after oexec, as the catalog lists do.
        ASSERT_EQ(0, odefin(&conn.cda, 1, keys.data(), 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, odefin(&conn.cda, 2, names.data(), c.bufl, 5, -1, ind.data(), nullptr, -1, -1, nullptr, rcode.data()));
        uint32_t before = 0;
        for (const auto& s : c.steps) {
            EXPECT_EQ(s.rc, ofen(&conn.cda, s.nrows));
            EXPECT_EQ(s.rc, conn.cda.rc);
            EXPECT_EQ(s.rpc, conn.cda.rpc);
            // Element i of the array holds row before + i.
            for (uint32_t i = 0; i < s.rpc - before; ++i) {
                int32_t k = keys[i];
                // Texts are packed bufl bytes apart, not 33. With a width of 10, element 3 starts
                // at byte 30.
                std::string name(&names[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.bufl)]);
                if (k == 250) {
                    EXPECT_EQ(1406, rcode[i]);
                    EXPECT_EQ(29, ind[i]);
                    // A width of 10 leaves nine characters, so the name is cut to "a name lo",
                    // while the indicator keeps the full 29.
                    EXPECT_EQ(std::string("a name longer than the buffer").substr(0, static_cast<std::size_t>(c.bufl) - 1), name);
                } else {
                    EXPECT_EQ(0, rcode[i]);
                    EXPECT_EQ("n" + std::to_string(k), name);
                }
            }
            // A repeated fetch after the end leaves the count as it was, so the difference is 0
            // and no stale element is compared.
            before = s.rpc;
        }
    }
}

// A fetch needs an executed query. Both a missing execute and a statement that returns no rows
// must give 1002, as the return value and in the cursor.
TEST_F(ArrayFetchTest, FetchOutOfSequence) {
    char buf[64];
    struct Case {
        const char* name;
        const char* sql;
        bool exec;
        int rc;
    };
    const Case cases[] = {
        {"query not executed", "SELECT K FROM BIG", false, 1002},
        {"not a query", "UPDATE BIG SET K = K WHERE K = 1", true, 1002},
        {"DDL", "CREATE TABLE X1 (A NUMBER)", true, 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 0, 2));
        // The result is ignored because the update and the DDL statement have no column to define.
        odefin(&conn.cda, 1, buf, sizeof buf, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr);
        if (c.exec) {
            ASSERT_EQ(0, oexec(&conn.cda));
        }
        EXPECT_EQ(c.rc, ofen(&conn.cda, 1));
        EXPECT_EQ(c.rc, conn.cda.rc);
    }
    // Only the first column defined: the others are skipped.
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT NAME, K, K * 2 FROM BIG WHERE K = 7", -1, 0, 2));
    // Positions 2 and 3 get no buffer, and the fetch must still succeed and deliver the first
    // column.
    ASSERT_EQ(0, odefin(&conn.cda, 1, buf, sizeof buf, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
    ASSERT_EQ(0, oexec(&conn.cda));
    EXPECT_EQ(0, ofen(&conn.cda, 1));
    EXPECT_STREQ("n7", buf);
}

}  // namespace
}  // namespace ocitest
