// Signals: the log-off sequence run from a signal handler while a call is running.
#include <signal.h>
#include <sys/time.h>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Interrupts a long fetch with a timer signal and checks what the interrupted call and the session
// report afterwards. A signal handler gets no user argument, so the test passes its handles and
// the chosen mode through these globals, and must set them before it arms the timer. The handler
// only stores return codes, which the test checks once the fetch has come back.
Lda* g_lda = nullptr;
Cda* g_cda = nullptr;
volatile sig_atomic_t g_full_logoff = 0;
// Codes of obreak, oclose and ologof in that order; -1 means the handler did not get to that call.
volatile sig_atomic_t g_results[3] = {-1, -1, -1};

void on_alarm(int) {
    // What the engine's handler does: obreak, then oclose and ologof.
    g_results[0] = obreak(g_lda);
    if (g_full_logoff) {
        g_results[1] = oclose(g_cda);
        g_results[2] = ologof(g_lda);
    }
}

class SignalsTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott", "CREATE TABLE T (K NUMBER);\n");
        struct sigaction sa{};
        sa.sa_handler = on_alarm;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, &old_);
    }
    // The timer stops before the old action returns. An alarm arriving after that could meet the
    // default action, which ends the process.
    void TearDown() override {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
        OciTest::TearDown();
    }
    struct sigaction old_{};
};

TEST_F(SignalsTest, BreakAndLogoffDuringALongQuery) {
    // Counting to two billion keeps the fetch busy well past the moment the alarm goes off.
    const char* longQuery =
        "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 2000000000) SELECT COUNT(*) FROM s";
    struct Case {
        const char* name;
        bool fullLogoff;
    };
    const Case cases[] = {{"break only", false}, {"break, close and log-off", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conn conn;
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
        EXPECT_EQ(0, obreak(&conn.lda));  // nothing running
        ASSERT_EQ(0, conn.run("INSERT INTO T VALUES (1)"));  // left uncommitted
        g_lda = &conn.lda;
        g_cda = &conn.cda;
        g_full_logoff = c.fullLogoff;
        g_results[0] = -1;
        g_results[1] = -1;
        g_results[2] = -1;
        char buf[32];
        ASSERT_EQ(0, oparse(&conn.cda, longQuery, -1, 0, 2));
        ASSERT_EQ(0, odefin(&conn.cda, 1, buf, sizeof buf, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr));
        ASSERT_EQ(0, oexec(&conn.cda));
        itimerval timer{};
        // 200000 microseconds is 0.2 seconds. The interval stays zero, so the alarm fires once per
        // case.
        timer.it_value.tv_usec = 200000;
        setitimer(ITIMER_REAL, &timer, nullptr);
        EXPECT_EQ(1013, ofen(&conn.cda, 1));
        EXPECT_EQ(0, g_results[0]);
        if (c.fullLogoff) {
            EXPECT_EQ(0, g_results[1]);
            EXPECT_EQ(0, g_results[2]);
            // The session is gone, and its uncommitted insert with it.
            EXPECT_EQ(1001, ofen(&conn.cda, 1));
            EXPECT_EQ(1012, ocom(&conn.lda));
            conn.logon_rc = -1;
            Conn other;
            ASSERT_EQ(0, other.login("scott/Tiger7"));
            int rc = 0;
            // A second logon does the counting because the first is gone. Zero rows means the
            // insert was rolled back, unlike the ordinary log-off in the transaction tests, which
            // commits.
            auto rows = fetch_rows(&other.cda, "SELECT COUNT(*) FROM T", rc);
            ASSERT_EQ(1u, rows.size());
            EXPECT_EQ("0", rows[0][0]);
        } else {
            // The session goes on after the break.
            int rc = 0;
            auto rows = fetch_rows(&conn.cda, "SELECT COUNT(*) FROM T", rc);
            ASSERT_EQ(1u, rows.size());
            EXPECT_EQ("1", rows[0][0]);
            // Undoes the insert, so the next case starts with an empty table and its expected
            // count of 0 holds.
            orol(&conn.lda);
        }
    }
}

}  // namespace
}  // namespace ocitest
