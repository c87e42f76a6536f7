// The read-only check: after oparse a caller that allows only queries can make sure the
// statement cannot write, whatever its first word looks like.
#include "oci_fixture.h"

namespace ocitest {
namespace {

class ReadOnlyTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott", "CREATE TABLE T (K NUMBER(4) PRIMARY KEY);\nINSERT INTO T VALUES (1);\n");
    }
};

TEST_F(ReadOnlyTest, OnlyQueriesThatCannotWritePass) {
    struct Case {
        const char* sql;
        int expected;
    };
    const Case cases[] = {
        {"SELECT K FROM T", 0},
        {"select count(*) from t where k > 0", 0},
        {"WITH x AS (SELECT K FROM T) SELECT K FROM x", 0},
        {"DELETE FROM T", 1031},
        {"UPDATE T SET K = 2", 1031},
        {"INSERT INTO T VALUES (5)", 1031},
        {"CREATE TABLE U (A NUMBER)", 1031},
        {"WITH x AS (SELECT 1 FROM DUAL) DELETE FROM T", 1031},
        {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-YYYY'", 1031},
    };
    Conn c;
    ASSERT_EQ(0, c.login("scott/Tiger7"));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        if (oparse(&c.cda, k.sql, -1, 0, 2) != 0) {
            // A shape the layer refuses at parse never runs either.
            EXPECT_NE(k.expected, 0);
            continue;
        }
        EXPECT_EQ(k.expected, oreadonly(&c.cda));
        if (k.expected != 0) {
            // The refused statement must not run through a later oexec.
            EXPECT_NE(0, oexec(&c.cda));
        }
    }
    int rc = 0;
    auto rows = fetch_rows(&c.cda, "SELECT COUNT(*) FROM T", rc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("1", rows[0][0]);
}

}  // namespace
}  // namespace ocitest
