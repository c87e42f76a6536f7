// Transactions: two logons are separate transactions; commit, rollback, DDL and log-off
// end them as Oracle does; a failing statement undoes only itself.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// Plays short scripts of steps on two logons, A and B, and checks after each step the return code
// or the number of rows that logon can see. Table T has a primary key, so inserting the same
// number twice is a simple way to make a statement fail. A second test stays within one logon and
// checks that its cursors do not disturb each other, and that closed or never opened areas are
// refused with a code.
class TransactionsTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott", "CREATE TABLE T (K NUMBER(4) PRIMARY KEY);\n");
    }
};

// Counts the rows this logon sees, its own uncommitted ones included. A failed query gives -1,
// which matches no expected count.
int count_rows(Conn& c) {
    int rc = 0;
    auto rows = fetch_rows(&c.cda, "SELECT COUNT(*) FROM T", rc);
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
}

TEST_F(TransactionsTest, VisibilityBetweenSessions) {
    enum Op { Exec, Commit, Rollback, Logoff, Count };
    struct Step {
        char who;  // 'A' or 'B'
        Op op;
        const char* sql;
        int expected;  // rc for Exec/Commit/Rollback, row count for Count
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the failing-statement case the third insert adds 2 and then hits the existing 1. The 2
    // must go as well, so A still counts 1. In the DDL case CREATE TABLE commits the insert, so
    // the rollback after it finds nothing to undo and A still counts 1. T9 is not dropped
    // afterwards, so a further case would need another table name.
    const Case cases[] = {
        {"commit publishes",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Count, nullptr, 1}, {'B', Count, nullptr, 0},
          {'A', Commit, nullptr, 0}, {'B', Count, nullptr, 1}}},
        {"rollback undoes",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Rollback, nullptr, 0}, {'A', Count, nullptr, 0},
          {'B', Count, nullptr, 0}}},
        {"DDL commits what came before",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Exec, "CREATE TABLE T9 (X NUMBER)", 0},
          {'B', Count, nullptr, 1}, {'A', Rollback, nullptr, 0}, {'A', Count, nullptr, 1}}},
        {"log-off commits",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Logoff, nullptr, 0}, {'B', Count, nullptr, 1}}},
        {"a failing statement keeps earlier changes",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Exec, "INSERT INTO T VALUES (1)", 1},
          {'A', Exec, "INSERT INTO T SELECT 2 UNION ALL SELECT 1", 1}, {'A', Count, nullptr, 1},
          {'A', Commit, nullptr, 0}, {'B', Count, nullptr, 1}}},
        {"COMMIT and ROLLBACK statements",
         {{'A', Exec, "INSERT INTO T VALUES (1)", 0}, {'A', Exec, "COMMIT", 0}, {'B', Count, nullptr, 1},
          {'A', Exec, "INSERT INTO T VALUES (2)", 0}, {'A', Exec, "ROLLBACK WORK", 0}, {'B', Count, nullptr, 1}}},
        {"nothing open", {{'A', Commit, nullptr, 0}, {'A', Rollback, nullptr, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Committed rows outlive a case, so the table is emptied first. The delete is
            // committed and this connection goes out of scope before A and B log on.
            Conn clean;
            ASSERT_EQ(0, clean.login("scott/Tiger7"));
            ASSERT_EQ(0, clean.run("DELETE FROM T"));
            ASSERT_EQ(0, ocom(&clean.lda));
        }
        Conn a, b;
        ASSERT_EQ(0, a.login("scott/Tiger7"));
        ASSERT_EQ(0, b.login("scott/Tiger7"));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            Conn& who = s.who == 'A' ? a : b;
            switch (s.op) {
                case Exec: EXPECT_EQ(s.expected, who.run(s.sql)); break;
                case Commit: EXPECT_EQ(s.expected, ocom(&who.lda)); break;
                case Rollback: EXPECT_EQ(s.expected, orol(&who.lda)); break;
                case Count: EXPECT_EQ(s.expected, count_rows(who)); break;
                // The cursor is closed before its logon. Using either again must give a code: 1012
                // for the logon and 1001 for the cursor. The step's expected value is not used
                // here.
                case Logoff:
                    EXPECT_EQ(0, oclose(&who.cda));
                    EXPECT_EQ(0, ologof(&who.lda));
                    EXPECT_EQ(1012, ologof(&who.lda));
                    EXPECT_EQ(1001, oparse(&who.cda, "SELECT 1 FROM DUAL", -1, 0, 2));
                    // Keeps the rollback after the steps from running on a logon that has ended.
                    who.logon_rc = -1;
                    break;
            }
        }
        // Only A changes rows in these cases, so only A can have something left to undo.
        if (a.logon_rc == 0) orol(&a.lda);
    }
}

TEST_F(TransactionsTest, CursorsOfOneLogonAndClosedAreas) {
    Conn a;
    ASSERT_EQ(0, a.login("scott/Tiger7"));
    // The rows stay uncommitted, so the private cursor can find K = 3 only by sharing this logon's
    // transaction.
    ASSERT_EQ(0, a.run("INSERT INTO T SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"));
    // A private cursor works while the shared one has an unfinished query.
    char buf[16];
    ASSERT_EQ(0, oparse(&a.cda, "SELECT K FROM T ORDER BY K", -1, 0, 2));
    ASSERT_EQ(0, odefin(&a.cda, 1, buf, sizeof buf, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
    ASSERT_EQ(0, oexec(&a.cda));
    // Each fetch writes the next K into buf. After this one, 2 and 3 are still to come and the
    // query stays open.
    ASSERT_EQ(0, ofen(&a.cda, 1));
    EXPECT_STREQ("1", buf);
    Cda priv{};
    ASSERT_EQ(0, oopen(&priv, &a.lda, nullptr, -1, -1, nullptr, -1));
    ASSERT_EQ(0, oparse(&priv, "UPDATE T SET K = K + 10 WHERE K = 3", -1, 1, 2));
    ASSERT_EQ(0, oexec(&priv));
    // Only the row with K = 3 matches and becomes 13, so one row is counted as processed.
    EXPECT_EQ(1u, priv.rpc);
    ASSERT_EQ(0, oclose(&priv));
    EXPECT_EQ(1001, oparse(&priv, "SELECT 1 FROM DUAL", -1, 0, 2));
    EXPECT_EQ(1001, oclose(&priv));
    // The open query carries on at its second row, although another cursor of the logon has
    // changed the table and been closed in between.
    ASSERT_EQ(0, ofen(&a.cda, 1));
    EXPECT_STREQ("2", buf);

    // Zeroed areas stand for ones never logged on or opened. Calls that need the logon give 1012
    // and calls on the cursor give 1001, which is also stored in its rc.
    Lda zeroL{};
    Cda zeroC{};
    EXPECT_EQ(1012, oopen(&zeroC, &zeroL, nullptr, -1, -1, nullptr, -1));
    EXPECT_EQ(1012, ocom(&zeroL));
    EXPECT_EQ(1001, oexec(&zeroC));
    EXPECT_EQ(1001, zeroC.rc);
}

}  // namespace
}  // namespace ocitest
