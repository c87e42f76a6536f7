// Binds: names without regard to case, values read at execute time, the external types
// and their conversions, and the errors of bad binds.
#include <array>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Gives each test a logged-in connection and a USERS table with two rows: ann with a password and
// bob with a NULL one. The NULL row is what the empty-password cases depend on.
class BindTest : public OciTest {
protected:
    Conn conn;
    void SetUp() override {
        OciTest::SetUp();
        account("scott", "Tiger7");
        script("scott",
               "CREATE TABLE USERS (NAME VARCHAR2(30), PASSWD VARCHAR2(30), N NUMBER, F NUMBER, D DATE, G NUMBER);\n"
               "INSERT INTO USERS (NAME, PASSWD) VALUES ('ann', 'secret');\n"
               "INSERT INTO USERS (NAME, PASSWD) VALUES ('bob', NULL);\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
    }
    // Binds a zero-terminated text, which is external type 5; the -1 after the name says that the
    // name is zero-terminated too. Only the buffer's address is handed over, so it must stay alive
    // and in place until the statement has been executed.
    int bind_text(const char* name, char* value, int room = 256) {
        return obndra(&conn.cda, name, -1, value, room, 5, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
    }
    // Defines the output column, executes and fetches until a nonzero code. It returns a value, so
    // it can't use the ASSERT macros; a failed define or execute comes back as a marker such as
    // "oexec 1008", which then shows up in the caller's comparison.
    std::vector<std::string> names_found() {
        std::vector<std::string> out;
        char buf[64];
        if (odefin(&conn.cda, 1, buf, sizeof buf, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr)) return {"odefin"};
        if (int rc = oexec(&conn.cda)) return {"oexec " + std::to_string(rc)};
        while (ofen(&conn.cda, 1) == 0) out.emplace_back(buf);
        return out;
    }
};

TEST_F(BindTest, NamesAndTextValues) {
    // The verification shape: an empty password is bound as NULL and finds the NULL row.
    const char* verify = "SELECT NAME FROM USERS WHERE NAME = :user AND (PASSWD = :p OR (PASSWD IS NULL AND :P IS NULL))";
    struct Case {
        const char* sql;
        std::vector<std::pair<const char*, const char*>> binds;
        std::vector<std::string> found;
    };
    // The verify statement writes its placeholder as both :p and :P, and one bind must fill both.
    // For bob, an empty password becomes NULL: PASSWD = NULL isn't true, but the IS NULL branch
    // finds him. For ann the same empty password finds nothing, since her PASSWD isn't NULL.
    const Case cases[] = {
        {verify, {{":USER", "ann"}, {":p", "secret"}}, {"ann"}},
        {verify, {{"user", "ann"}, {":P", "wrong"}}, {}},
        {verify, {{":User", "bob"}, {":p", ""}}, {"bob"}},
        {verify, {{":user", "ann"}, {":p", ""}}, {}},
        {"SELECT NAME FROM USERS WHERE NAME IN (:1, :2) ORDER BY NAME", {{":1", "bob"}, {":2", "ann"}}, {"ann", "bob"}},
        {"SELECT NAME FROM USERS WHERE NAME LIKE :pat", {{":pat", "a%"}}, {"ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 1, 2));
        // Sized in full before the first bind, because growing the vector later would move the
        // arrays and leave the binds with stale addresses. It also has to outlive names_found,
        // which executes the statement.
        std::vector<std::array<char, 256>> values(c.binds.size());
        for (std::size_t i = 0; i < c.binds.size(); ++i) {
            std::snprintf(values[i].data(), values[i].size(), "%s", c.binds[i].second);
            ASSERT_EQ(0, bind_text(c.binds[i].first, values[i].data()));
        }
        EXPECT_EQ(c.found, names_found());
    }
}

TEST_F(BindTest, BufferIsReadAtExecute) {
    // No row has this name, so finding bob below shows that the text present at bind time was not
    // the one used.
    char value[256] = "nobody";
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT NAME FROM USERS WHERE NAME = :n", -1, 1, 2));
    ASSERT_EQ(0, bind_text(":n", value));
    std::snprintf(value, sizeof value, "%s", "bob");
    EXPECT_EQ(std::vector<std::string>{"bob"}, names_found());
    // Re-executing reads the buffer again.
    std::snprintf(value, sizeof value, "%s", "ann");
    // There is no new parse or bind in between; the existing bind serves a second execution.
    EXPECT_EQ(std::vector<std::string>{"ann"}, names_found());
}

// Binds one value of each kind and reads it back through SQL. The two floating-point binds both
// use type 4, and the length picks the C type: 4 bytes for float, 8 for double.
TEST_F(BindTest, ExternalTypesAreStoredAsOracleWould) {
    int32_t n = 42;
    float f4 = 12.34f;
    double f8 = -0.125;
    // Oracle's 7-byte date adds 100 to century and year and 1 to hour, minute and second: 120 and
    // 104 give 20 and 04, 11 gives hour 10, 21 gives minute 20, and 1 gives second 0. Month and
    // day are stored as they are.
    unsigned char date[7] = {120, 104, 1, 15, 11, 21, 1};  // 2004-01-15 10:20:00
    char name[8] = "typed";
    ASSERT_EQ(0, oparse(&conn.cda, "INSERT INTO USERS (NAME, N, F, D, G) VALUES (:name, :n, :f, :d, :f8)", -1, 1, 2));
    ASSERT_EQ(0, bind_text(":name", name, 8));
    ASSERT_EQ(0, obndra(&conn.cda, ":n", -1, &n, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
    ASSERT_EQ(0, obndra(&conn.cda, ":f", -1, &f4, 4, 4, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
    ASSERT_EQ(0, obndra(&conn.cda, ":d", -1, date, 7, 12, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
    ASSERT_EQ(0, obndra(&conn.cda, ":f8", -1, &f8, 8, 4, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1));
    ASSERT_EQ(0, oexec(&conn.cda));
    EXPECT_EQ(1u, conn.cda.rpc);
    int rc = 0;
    auto rows = fetch_rows(&conn.cda,
                           "SELECT N, F, TO_CHAR(D, 'DD.MM.YYYY HH24:MI:SS'), G, typeof(N), D FROM USERS WHERE NAME = 'typed'", rc);
    ASSERT_EQ(1u, rows.size());
    // 12.34f is really about 12.3400002, so "12.34" requires rounding to float precision before
    // storing. Numbers below one have no leading zero, as in Oracle. D appears as 15-JAN-04
    // because this fixture sets no date format.
    const std::vector<std::string> expected = {"42", "12.34", "15.01.2004 10:20:00", "-.125", "integer", "15-JAN-04"};
    EXPECT_EQ(expected, rows[0]);
    // The stored text is the canonical form.
    rows = fetch_rows(&conn.cda, "SELECT '[' || D || ']' FROM USERS WHERE NAME = 'typed'", rc);
    ASSERT_EQ(1u, rows.size());
    // Selecting D by itself formats it as a date, but joining it to other text with || exposes the
    // text that is kept in the table.
    EXPECT_EQ("[2004-01-15 10:20:00]", rows[0][0]);
}

TEST_F(BindTest, IndicatorLengthAndBadBinds) {
    char text[16] = "annXXXX";
    // The length takes precedence over the terminator: only the first 3 characters of "annXXXX"
    // are compared, so ann is found.
    uint16_t alen = 3;
    int16_t nullInd = -1;
    ASSERT_EQ(0, oparse(&conn.cda, "SELECT NAME FROM USERS WHERE NAME = :n", -1, 1, 2));
    ASSERT_EQ(0, obndra(&conn.cda, ":n", -1, text, 16, 5, -1, nullptr, &alen, nullptr, 0, nullptr, nullptr, -1, -1));
    EXPECT_EQ(std::vector<std::string>{"ann"}, names_found());
    // Binding the same placeholder again replaces the earlier bind without a new parse. The
    // indicator -1 makes the value NULL whatever the buffer holds, and NAME = NULL matches no row.
    ASSERT_EQ(0, obndra(&conn.cda, ":n", -1, text, 16, 5, -1, &nullInd, &alen, nullptr, 0, nullptr, nullptr, -1, -1));
    EXPECT_EQ(std::vector<std::string>{}, names_found());

    int32_t n = 1;
    unsigned char badMonth[7] = {120, 104, 13, 15, 1, 1, 1};
    unsigned char badDay[7] = {120, 104, 2, 30, 1, 1, 1};
    unsigned char badHour[7] = {120, 104, 2, 3, 25, 1, 1};
    struct Bind {
        const char* var;
        void* buf;
        int len;
        int type;
        uint32_t maxsiz;
    };
    struct BadCase {
        const char* what;
        const char* sql;
        Bind bind;
        int bindRc;
        int execRc;
    };
    // Shows which call reports which mistake. A wrong name, an array or an unsupported type is
    // refused by the bind, and the placeholder then stays unbound, so execution gives 1008. Date
    // bytes are judged only at execution: month 13, 30 February and hour byte 25, which means hour
    // 24, all bind with 0 and fail afterwards.
    const BadCase cases[] = {
        {"unknown name", "SELECT NAME FROM USERS WHERE N = :a", {":b", &n, 4, 3, 0}, 1036, 1008},
        {"unbound placeholder", "SELECT NAME FROM USERS WHERE N = :a AND F = :c", {":a", &n, 4, 3, 0}, 0, 1008},
        {"array outside PL/SQL", "SELECT NAME FROM USERS WHERE N = :a", {":a", &n, 4, 3, 10}, 1036, 1008},
        {"unsupported type", "SELECT NAME FROM USERS WHERE N = :a", {":a", &n, 4, 68, 0}, 3115, 1008},
        {"bad month", "SELECT NAME FROM USERS WHERE D = :a", {":a", badMonth, 7, 12, 0}, 0, 1843},
        {"bad day", "SELECT NAME FROM USERS WHERE D = :a", {":a", badDay, 7, 12, 0}, 0, 1847},
        {"bad hour", "SELECT NAME FROM USERS WHERE D = :a", {":a", badHour, 7, 12, 0}, 0, 1850},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t cursiz = 0;
        ASSERT_EQ(0, oparse(&conn.cda, c.sql, -1, 1, 2));
        EXPECT_EQ(c.bindRc, obndra(&conn.cda, c.bind.var, -1, c.bind.buf, c.bind.len, c.bind.type, -1, nullptr, nullptr,
                                   nullptr, c.bind.maxsiz, c.bind.maxsiz ? &cursiz : nullptr, nullptr, -1, -1));
        EXPECT_EQ(c.execRc, oexec(&conn.cda));
        EXPECT_EQ(c.execRc, conn.cda.rc);
    }
}

// The names :1, :10, :100 and :1000 begin alike, so placeholders must be matched by their whole
// name. Index 10 puts "bob" at :11 and index 999 puts "ann" at :1000, the last one; mixing up or
// dropping a bind would lose a row.
TEST_F(BindTest, ThousandPlaceholdersInOneList) {
    std::string sql = "SELECT NAME FROM USERS WHERE NAME IN (";
    for (int i = 1; i <= 1000; ++i) sql += (i > 1 ? ", :" : ":") + std::to_string(i);
    sql += ") ORDER BY NAME";
    ASSERT_EQ(0, oparse(&conn.cda, sql.c_str(), -1, 1, 2));
    std::vector<std::array<char, 8>> values(1000);
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(values[static_cast<std::size_t>(i)].data(), 8, "%s", i == 10 ? "bob" : (i == 999 ? "ann" : "x"));
        // This string is gone at the end of the pass, long before execution, so the bind must not
        // depend on the name's address afterwards. The values, by contrast, live until names_found
        // has run.
        std::string name = ":" + std::to_string(i + 1);
        ASSERT_EQ(0, bind_text(name.c_str(), values[static_cast<std::size_t>(i)].data(), 8));
    }
    EXPECT_EQ((std::vector<std::string>{"ann", "bob"}), names_found());
}

}  // namespace
}  // namespace ocitest
