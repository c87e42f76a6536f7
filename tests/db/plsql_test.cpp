// PL/SQL blocks against procedures of the layer's catalog: the engine's block shape,
// scalar and PL/SQL table arguments, OUT formals, the savepoint per block, commit and
// rollback seen from a second session, and the errors of unknown or misused procedures.
#include "oci_fixture.h"

namespace ocitest {
namespace {

// The procedures leave their effect in tables, where a query can check it. FILL replaces the
// contents of SEL_DEPT with the numbers in its array, ECHO stores its array as received, and
// LOG_IT writes '/out null' when its OUT formal is NULL. BAD inserts a row before raising an
// error, so there is something to undo.
class PlsqlTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("demo", "Demo9pw");
        // A line holding only "/" ends a procedure, because a body may contain semicolons of its
        // own. SEL_DEPT refers to DEPT, which has only 10, 20 and 30, so any other number passed
        // to FILL breaks the foreign key.
        script("demo",
               "CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(14));\n"
               "INSERT INTO DEPT VALUES (10, 'ACCOUNTING');\n"
               "INSERT INTO DEPT VALUES (20, 'RESEARCH');\n"
               "INSERT INTO DEPT VALUES (30, 'SALES');\n"
               "CREATE TABLE SEL_DEPT (DEPTNO NUMBER(2) PRIMARY KEY REFERENCES DEPT (DEPTNO));\n"
               "CREATE TABLE LOG (TEXT VARCHAR2(200), N NUMBER(7,2), D DATE);\n"
               "CREATE PROCEDURE PKG.FILL (P_DEPTS IN TABLE OF NUMBER(2)) AS\n"
               "  DELETE FROM SEL_DEPT;\n"
               "  INSERT INTO SEL_DEPT (DEPTNO) SELECT value FROM json_each(:P_DEPTS)\n"
               "/\n"
               "CREATE PROCEDURE PKG.ECHO (P_LIST IN TABLE OF VARCHAR2(20)) AS\n"
               "  INSERT INTO LOG (TEXT) VALUES (:p_list)\n"
               "/\n"
               "CREATE PROCEDURE NOARGS AS INSERT INTO LOG (TEXT) VALUES ('no args; called')\n"
               "/\n"
               "CREATE PROCEDURE LOG_IT (P_TEXT IN VARCHAR2, P_N IN NUMBER(7,2), P_DAY IN DATE, P_OUT OUT VARCHAR2) AS\n"
               "  INSERT INTO LOG (TEXT, N, D) VALUES (:P_TEXT || coalesce(:P_OUT, '/out null'), :P_N, :P_DAY)\n"
               "/\n"
               "CREATE PROCEDURE BAD (P_TEXT IN VARCHAR2) AS\n"
               "  INSERT INTO LOG (TEXT) VALUES (:P_TEXT);\n"
               "  SELECT RAISE_APPLICATION_ERROR(-20001, 'refused: ' || :P_TEXT)\n"
               "/\n");
        ASSERT_EQ(0, conn.login("demo/Demo9pw"));
    }
    Conn conn;

    // Joins the columns of each row with "|", so a row of three values compares as one string. It
    // parses on conn.cda and so replaces the statement there; row counts and error texts of an
    // earlier call have to be read first.
    std::vector<std::string> column(const std::string& sql) {
        int rc = 0;
        std::vector<std::string> out;
        for (auto& row : fetch_rows(&conn.cda, sql, rc)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
            out.push_back(line);
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(1403, rc) << sql;
        return out;
    }
};

// A bind as the engine makes it: type 5 (256 bytes a value), 3 (int32), 4 (float) or 12
// (seven bytes); "NULL" is the NULL indicator; array binds carry every value.
struct BindSpec {
    const char* name;
    int type;
    // One element for a scalar; an array bind passes them all.
    std::vector<std::string> values;
    bool array = false;
};

// Memory behind one bind. obndra is given addresses and the values are read at execute, so the
// object must outlive oexec and its vectors must not be resized in between.
struct BoundBuffers {
    std::vector<unsigned char> data;
    std::vector<int16_t> ind;
    std::vector<uint16_t> len;
    uint32_t count = 0;
};

// Lays the values out one after another at a fixed width, with an indicator and a length for each,
// and returns the code of obndra.
int bind_spec(Cda* cda, const BindSpec& b, BoundBuffers& buf) {
    // Width of one value, also used as the step from one array element to the next.
    const int room = b.type == 5 ? 256 : (b.type == 12 ? 7 : 4);
    const std::size_t n = b.values.size();
    // The zero fill supplies the terminator of string values, which are copied below without one.
    // A string therefore has to be shorter than 256 bytes.
    buf.data.assign(n * static_cast<std::size_t>(room), 0);
    buf.ind.assign(n, 0);
    buf.len.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* p = buf.data.data() + i * static_cast<std::size_t>(room);
        const std::string& v = b.values[i];
        // Only the indicator makes the value NULL. The conversion below still runs and fills the
        // slot, but its content does not count.
        if (v == "NULL") buf.ind[i] = -1;
        if (b.type == 5) {
            std::memcpy(p, v.c_str(), v.size());
            // The length includes the terminator: "hello" gives 6.
            buf.len[i] = static_cast<uint16_t>(v.size() + 1);
        } else if (b.type == 3) {
            int32_t x = std::atoi(v.c_str());
            // Copied bytewise because the buffer is an array of unsigned char, not of int32_t.
            std::memcpy(p, &x, 4);
            buf.len[i] = 4;
        } else if (b.type == 4) {
            float x = std::strtof(v.c_str(), nullptr);
            std::memcpy(p, &x, 4);
            buf.len[i] = 4;
        } else {  // "YYYY-MM-DD"
            int y = std::atoi(v.substr(0, 4).c_str()), m = std::atoi(v.substr(5, 2).c_str()),
                d = std::atoi(v.substr(8, 2).c_str());
            // Oracle's 7-byte date keeps century and year with 100 added, and hour, minute and
            // second with 1 added. 2004-01-15 becomes 120, 104, 1, 15, 1, 1, 1, which is midnight
            // of that day.
            unsigned char date[7] = {static_cast<unsigned char>(y / 100 + 100), static_cast<unsigned char>(y % 100 + 100),
                                     static_cast<unsigned char>(m), static_cast<unsigned char>(d), 1, 1, 1};
            std::memcpy(p, date, 7);
            buf.len[i] = 7;
        }
    }
    buf.count = static_cast<uint32_t>(n);
    // A current-size pointer is what makes the bind a PL/SQL table. An array of one value still
    // passes it and so differs from a scalar, which passes 0 and nullptr.
    return obndra(cda, b.name, -1, buf.data.data(), room, b.type, -1, buf.ind.data(), buf.len.data(), nullptr,
                  b.array ? 1024 : 0, b.array ? &buf.count : nullptr, nullptr, -1, -1);
}

// Each case empties the tables, parses a block, binds, executes, and then compares a query's rows,
// so the cases do not depend on each other.
TEST_F(PlsqlTest, BlocksCallProceduresAsTheEngineBindsThem) {
    struct Case {
        const char* what;
        const char* block;
        std::vector<BindSpec> binds;
        // An unknown procedure is already reported by the first bind. Blocks without binds can
        // only report it at execute.
        int bindRc;  // of the first failing bind, else 0
        int execRc;
        // Must be set whenever execRc is not 0, because it is searched for without a null check.
        const char* textPart;  // in the error text, when execRc != 0
        const char* check;     // query run after the block
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"engine shape without parentheses", "BEGIN\n\tDEMO.NOARGS;\nEND;", {}, 0, 0, nullptr, "SELECT TEXT FROM LOG",
         {"no args; called"}},
        {"one-part name of the login owner", "BEGIN noargs; END;", {}, 0, 0, nullptr, "SELECT COUNT(*) FROM LOG", {"1"}},
        {"array of three numbers fills the selection", "BEGIN\n\tDEMO.PKG.FILL(:A);\nEND;",
         {{":A", 3, {"10", "20", "30"}, true}}, 0, 0, nullptr, "SELECT DEPTNO FROM SEL_DEPT ORDER BY 1",
         {"10", "20", "30"}},
        {"package.procedure of the login owner", "BEGIN PKG.FILL(:A); END;", {{":A", 3, {"20"}, true}}, 0, 0, nullptr,
         "SELECT DEPTNO FROM SEL_DEPT", {"20"}},
        {"array arrives as one JSON array", "BEGIN\n\tDEMO.PKG.ECHO(:L);\nEND;",
         {{":L", 5, {"a", "b \"c\"", "NULL"}, true}}, 0, 0, nullptr, "SELECT TEXT FROM LOG",
         {"[\"a\",\"b \\\"c\\\"\",null]"}},
        {"scalars of each bind type, OUT left unbound",
         "BEGIN\n\tDEMO.LOG_IT(:T, :N, :D, :O);\nEND;",
         {{":T", 5, {"hello"}}, {":N", 4, {"12.34"}}, {":D", 12, {"2004-01-15"}}}, 0, 0, nullptr,
         "SELECT TEXT, N, TO_CHAR(D, 'YYYY-MM-DD') FROM LOG", {"hello/out null|12.34|2004-01-15"}},
        {"OUT formal bound anyway starts as NULL", "BEGIN DEMO.LOG_IT(:T, :N, NULL, :O); END;",
         {{":T", 5, {"x"}}, {":N", 3, {"7"}}, {":O", 5, {"ignored"}}}, 0, 0, nullptr, "SELECT TEXT, N FROM LOG",
         {"x/out null|7"}},
        {"named notation and expressions", "BEGIN LOG_IT(P_N => :N * 2, P_OUT => :O, P_DAY => SYSDATE, P_TEXT => UPPER('named')); END;",
         {{":N", 3, {"21"}}}, 0, 0, nullptr, "SELECT TEXT, N FROM LOG", {"NAMED/out null|42"}},
        {"DML and calls in one block", "BEGIN INSERT INTO LOG (TEXT) VALUES (:T); NULL; DEMO.NOARGS; END;",
         {{":T", 5, {"dml"}}}, 0, 0, nullptr, "SELECT TEXT FROM LOG ORDER BY 1", {"dml", "no args; called"}},
        {"a failing body leaves nothing", "BEGIN\n\tDEMO.BAD(:T);\nEND;", {{":T", 5, {"boom"}}}, 0, 20001,
         "ORA-20001: refused: boom (in DEMO.BAD)", "SELECT COUNT(*) FROM LOG", {"0"}},
        {"the whole block is undone", "BEGIN INSERT INTO LOG (TEXT) VALUES ('first'); DEMO.BAD('x'); END;", {}, 0,
         20001, "(in DEMO.BAD)", "SELECT COUNT(*) FROM LOG", {"0"}},
        {"constraint errors keep their code", "BEGIN DEMO.PKG.FILL(:A); END;", {{":A", 3, {"10", "99"}, true}}, 0, 2291,
         "(in DEMO.PKG.FILL)", "SELECT COUNT(*) FROM SEL_DEPT", {"0"}},
        {"unknown procedure at the first bind", "BEGIN\n\tDEMO.NOPE(:A);\nEND;", {{":A", 3, {"1"}}}, 6550, 6550,
         "ORA-06550: line 2, column 2: PLS-00201: identifier 'DEMO.NOPE' must be declared", "SELECT COUNT(*) FROM LOG",
         {"0"}},
        {"unknown package", "BEGIN OTHER.FILL(:A); END;", {{":A", 3, {"1"}}}, 6550, 6550, "'OTHER.FILL'",
         "SELECT COUNT(*) FROM LOG", {"0"}},
        {"too many actuals", "BEGIN DEMO.NOARGS(1); END;", {}, 0, 6550,
         "PLS-00306: wrong number or types of arguments in call to 'NOARGS'", "SELECT COUNT(*) FROM LOG", {"0"}},
        {"too few actuals", "BEGIN DEMO.LOG_IT('a', 1); END;", {}, 0, 6550, "PLS-00306", "SELECT COUNT(*) FROM LOG",
         {"0"}},
        {"a literal cannot receive an OUT value", "BEGIN DEMO.LOG_IT('a', 1, NULL, 'x'); END;", {}, 0, 6550,
         "PLS-00363", "SELECT COUNT(*) FROM LOG", {"0"}},
        {"an unbound IN placeholder", "BEGIN DEMO.BAD(:T); END;", {}, 0, 1008, "ORA-01008", "SELECT COUNT(*) FROM LOG",
         {"0"}},
        {"other PL/SQL is refused", "BEGIN IF 1 = 1 THEN NULL; END IF; END;", {}, 0, 3001, "ORA-03001",
         "SELECT COUNT(*) FROM LOG", {"0"}},
        {"declarations are refused", "DECLARE N NUMBER; BEGIN NULL; END;", {}, 0, 3001, "ORA-03001",
         "SELECT COUNT(*) FROM LOG", {"0"}},
        {"a block needs its END", "BEGIN DEMO.NOARGS;", {}, 0, 6550, "PLS-00103", "SELECT COUNT(*) FROM LOG", {"0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, conn.run("DELETE FROM SEL_DEPT"));
        ASSERT_EQ(0, conn.run("DELETE FROM LOG"));
        // Commits the clean-up. Otherwise the orol of a failing case would bring back the rows of
        // the case before it.
        ASSERT_EQ(0, ocom(&conn.lda));
        ASSERT_EQ(0, oparse(&conn.cda, c.block, -1, 1, 2));  // deferred, as the engine parses blocks
        // Sized once before binding, so no element moves while the cursor holds addresses into it.
        std::vector<BoundBuffers> buffers(c.binds.size());
        int bindRc = 0;
        // Stops at the first failing bind, so bindRc keeps that code.
        for (std::size_t i = 0; i < c.binds.size() && bindRc == 0; ++i) bindRc = bind_spec(&conn.cda, c.binds[i], buffers[i]);
        EXPECT_EQ(c.bindRc, bindRc);
        // Executed even after a failed bind, since the kept parse error must come back here as
        // well.
        const int rc = oexec(&conn.cda);
        EXPECT_EQ(c.execRc, rc);
        if (rc == 0) {
            // A block counts as one processed row however many it changes: FILL with three
            // departments also gives 1.
            EXPECT_EQ(1u, conn.cda.rpc);
            EXPECT_EQ(0, ocom(&conn.lda));
        } else {
            // Read before the rollback and the check query, while this error is still the last
            // one.
            const std::string text = conn.message(rc);
            EXPECT_NE(std::string::npos, text.find(c.textPart)) << text;
            // The caller prints the text as one line, so even a message that gives a line and
            // column must not contain a line break.
            EXPECT_EQ(std::string::npos, text.find('\n')) << text;
            EXPECT_EQ(0, orol(&conn.lda));
        }
        // Comes last because column() parses its query on the cursor the block used.
        EXPECT_EQ(c.rows, column(c.check));
    }
}

// After every step the same count is taken in both sessions. The two may differ only while a call
// is not yet committed.
TEST_F(PlsqlTest, CommitShowsTheChangeToAnotherSessionAndRollbackUndoesIt) {
    Conn other;
    ASSERT_EQ(0, other.login("demo/Demo9pw"));
    auto seen_by_other = [&other] {
        int rc = 0;
        auto rows = fetch_rows(&other.cda, "SELECT COUNT(*) FROM SEL_DEPT", rc);
        // The "?" makes a failed query show up as a mismatch and avoids indexing an empty result.
        return rows.empty() ? std::string("?") : rows[0][0];
    };
    struct Step {
        const char* what;
        std::vector<std::string> depts;  // empty: no call
        // ocom or orol, called after the block; nullptr leaves the transaction open for the next
        // step.
        int (*finish)(Lda*);
        const char* ownCount;
        const char* otherCount;
    };
    // FILL deletes before it inserts, so the counts replace each other and never add up. Three
    // rows are visible only to their own session until the commit. The call with 10 would leave
    // one row, but the rollback restores three. The last call swaps them for 30 alone, and after
    // its commit both sessions count 1.
    const Step steps[] = {
        {"call, not yet committed", {"10", "20", "30"}, nullptr, "3", "0"},
        {"commit", {}, ocom, "3", "3"},
        {"call again, then roll back", {"10"}, orol, "3", "3"},
        {"call and commit", {"30"}, ocom, "1", "1"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.depts.empty()) {
            // Parsed again in every step, because column() has put its own query on this cursor in
            // the meantime.
            ASSERT_EQ(0, oparse(&conn.cda, "BEGIN\n\tDEMO.PKG.FILL(:A);\nEND;", -1, 1, 2));
            BoundBuffers buf;
            ASSERT_EQ(0, bind_spec(&conn.cda, {":A", 3, s.depts, true}, buf));
            ASSERT_EQ(0, oexec(&conn.cda));
        }
        if (s.finish) {
            ASSERT_EQ(0, s.finish(&conn.lda));
        }
        EXPECT_EQ(std::vector<std::string>{s.ownCount}, column("SELECT COUNT(*) FROM SEL_DEPT"));
        EXPECT_EQ(s.otherCount, seen_by_other());
    }
}

// Goes through run_sql_script directly, because the fixture's script() treats any failure as fatal
// and most of these definitions have to fail.
TEST_F(PlsqlTest, ProcedureDefinitionsAreCheckedWhenInstalled) {
    struct Case {
        const char* text;
        const char* error;  // part of the message; nullptr when it installs
    };
    // The first three rows depend on their order: P1 is created, refused as a duplicate, then
    // replaced. The faulty definitions can all use the name P2 because none of them installs; each
    // is refused for its own fault and not as an existing name. D in the first row has no mode,
    // which is accepted.
    const Case cases[] = {
        {"CREATE PROCEDURE P1 (A IN NUMBER, B OUT VARCHAR2, C IN OUT DATE, D TABLE OF INTEGER) AS DELETE FROM LOG", nullptr},
        {"CREATE PROCEDURE P1 AS DELETE FROM LOG", "ORA-00955"},
        {"CREATE OR REPLACE PROCEDURE P1 AS DELETE FROM LOG", nullptr},
        {"CREATE PROCEDURE P2 (A IN BOOLEAN) AS DELETE FROM LOG", "unsupported argument type \"BOOLEAN\""},
        {"CREATE PROCEDURE P2 (A IN NUMBER, A IN NUMBER) AS DELETE FROM LOG", "given twice"},
        {"CREATE PROCEDURE P2 (A IN NUMBER) DELETE FROM LOG", "AS or IS expected"},
        {"CREATE PROCEDURE P2 (A IN NUMBER) AS", "no body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        // The "/" line added here ends the procedure text, as in the fixture's script.
        int rc = ocilite::run_sql_script(root.path, "default", "demo", std::string(c.text) + "\n/\n", why);
        if (c.error) {
            EXPECT_EQ(-1, rc);
            EXPECT_NE(std::string::npos, why.find(c.error)) << why;
        } else {
            EXPECT_EQ(0, rc) << why;
        }
    }
    // The replaced P1 has no arguments left.
    Conn fresh;
    ASSERT_EQ(0, fresh.login("demo/Demo9pw"));
    int rc = 0;
    auto rows = fetch_rows(&fresh.cda, "SELECT COUNT(*) FROM USER_ARGUMENTS WHERE OBJECT_NAME = 'P1'", rc);
    ASSERT_EQ(1u, rows.size());
    // The first P1 had four arguments, A to D. A count of 0 shows that replacing it removed their
    // entries too, not only the body.
    EXPECT_EQ("0", rows[0][0]);
}

}  // namespace
}  // namespace ocitest
