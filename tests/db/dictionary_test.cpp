// The dictionary through the statement texts the engine sends: table lists of the user,
// of all users and of the system, columns, procedures and their arguments, and the
// foreign-key column pairs, with every value bound as the engine binds it.
#include <array>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Fixture with two accounts, hr and scott, where scott is the logon used throughout. SetUp builds
// the schemas first and logs on last. Each test then sends statement texts over conn, either
// through rows() or by its own calls, and compares the text of the rows. The expected lists name
// exactly the objects created here, so a table or procedure added to SetUp changes several of
// them.
class DictionaryTest : public OciTest {
protected:
    void SetUp() override {
        OciTest::SetUp();
        account("hr", "hrpw1");
        account("scott", "Tiger7", "HR");
        script("hr", "CREATE TABLE JOBS (JOB_ID VARCHAR2(10) PRIMARY KEY, TITLE VARCHAR2(35));\n");
        // Each object serves a case below. PARENT has a two-column key and a separate unique
        // column. CHILD refers to the key in order, SWAPPED refers to it in reverse, and BY_UNIQUE
        // refers to the unique column. LONER has no key and one quoted mixed-case name. PKG.QUIET
        // is a packaged procedure without arguments, which the procedure lists leave out.
        script("scott",
               "CREATE TABLE PARENT (A NUMBER(4), B VARCHAR2(5), U NUMBER UNIQUE, PRIMARY KEY (A, B));\n"
               "CREATE TABLE CHILD (X NUMBER(4), Y VARCHAR2(5), Z DATE, FOREIGN KEY (X, Y) REFERENCES PARENT (A, B));\n"
               "CREATE TABLE SWAPPED (P VARCHAR2(5), Q NUMBER(4), FOREIGN KEY (P, Q) REFERENCES PARENT (B, A));\n"
               "CREATE TABLE BY_UNIQUE (R NUMBER, FOREIGN KEY (R) REFERENCES PARENT (U));\n"
               "CREATE TABLE LONER (\"Col With Blank\" CHAR(3) NOT NULL, F FLOAT, I INTEGER);\n"
               "CREATE VIEW KIDS AS SELECT X, Z FROM CHILD;\n"
               "CREATE PROCEDURE STANDALONE (P_N IN NUMBER(7,2), P_S OUT VARCHAR2(20)) AS DELETE FROM LONER\n/\n"
               "CREATE PROCEDURE NO_ARGS AS DELETE FROM LONER\n/\n"
               "CREATE PROCEDURE PKG.PROC (P_LIST IN TABLE OF NUMBER(5,2), P_DAY IN OUT DATE) AS DELETE FROM LONER\n/\n"
               "CREATE PROCEDURE PKG.QUIET AS DELETE FROM LONER\n/\n");
        ASSERT_EQ(0, conn.login("scott/Tiger7"));
    }
    Conn conn;

    // Runs sql with text binds (name, value) and returns the rows joined with '|'.
    std::vector<std::string> rows(const std::string& sql, const std::vector<std::pair<const char*, std::string>>& binds,
                                  int& rc) {
        // Success leaves rc at 1403, not 0, because the fetch loop runs to the end of the data. A
        // parse, bind or execute error returns early with its own code and no rows, so a caller
        // that expects an empty list must check rc as well.
        std::vector<std::string> out;
        rc = oparse(&conn.cda, sql.c_str(), -1, 0, 2);
        if (rc) return out;
        // Sized once, before the first bind: obndra is given the address of each buffer and the
        // value is read from there at oexec. Growing this vector between binds would move the
        // buffers.
        std::vector<std::array<char, 256>> values(binds.size());
        for (std::size_t i = 0; i < binds.size(); ++i) {
            std::snprintf(values[i].data(), values[i].size(), "%s", binds[i].second.c_str());
            // Type 5 is a zero-terminated string, so 256 is the size of the whole buffer, and the
            // length -1 says that the name is zero-terminated too. Binding by name means a
            // placeholder used several times, such as :TA in kJoinPairs, is bound once.
            rc = obndra(&conn.cda, binds[i].first, -1, values[i].data(), 256, 5, -1, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, -1, -1);
            if (rc) return out;
        }
        rc = oexec(&conn.cda);
        if (rc) return out;
        // 33-byte name buffers, as the catalog lists define them.
        std::vector<std::array<char, 33>> cols(8);
        // Finds the number of columns by defining positions until one lies past the select list.
        // With two columns, positions 1 and 2 succeed, 3 gives 1007 and cols shrinks to two
        // entries. Columns after the eighth would not appear in the joined rows.
        for (int pos = 1; pos <= 8; ++pos)
            if (odefin(&conn.cda, pos, cols[static_cast<std::size_t>(pos - 1)].data(), 33, 5, -1, nullptr, nullptr, -1,
                       -1, nullptr, nullptr) == 1007) {
                // Making a vector smaller does not reallocate it, so the buffers already given to
                // odefin keep their addresses.
                cols.resize(static_cast<std::size_t>(pos - 1));
                break;
            }
        // 1406 means that a value was cut but the row was delivered, so the row is kept. Any other
        // nonzero code ends the loop and stays in rc for the caller.
        while ((rc = ofen(&conn.cda, 1)) == 0 || rc == 1406) {
            std::string line;
            // A NULL adds nothing between the bars. Six columns always give five bars, so a date
            // argument without precision, scale and length reads P_DAY|IN/OUT|DATE|||.
            for (std::size_t i = 0; i < cols.size(); ++i) line += (i ? "|" : "") + std::string(cols[i].data());
            out.push_back(line);
        }
        return out;
    }
};

constexpr const char* kUserTables =
    "SELECT TABLE_NAME FROM USER_CATALOG WHERE TABLE_TYPE IN ('TABLE', 'VIEW','SYNONYM') ORDER BY 1";
constexpr const char* kAllTables =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE','VIEW','SYNONYM') AND OWNER NOT IN "
    "('SYS','SYSTEM', 'PUBLIC') ORDER BY 1, 2";
constexpr const char* kSystemTables =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE','VIEW','SYNONYM') AND OWNER IN "
    "('SYS','SYSTEM') ORDER BY 1, 2";
// Sorted by name and not by position in the table, so the expected columns are in alphabetical
// order.
constexpr const char* kColumns =
    "SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = :T AND OWNER = :O ORDER BY COLUMN_NAME";
// The first half joins an object to its first argument row, which gives one line for each
// procedure that has arguments, with the package name in front for packaged ones. The second half
// adds standalone procedures with or without arguments. STANDALONE comes out of both halves and
// UNION removes the duplicate. PKG.QUIET has no argument row and is not a standalone object, so
// neither half lists it.
constexpr const char* kUserProcedures =
    "SELECT CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME\n"
    "            ELSE o.OBJECT_NAME END\n"
    "  FROM USER_OBJECTS o, USER_ARGUMENTS a\n"
    " WHERE o.OBJECT_TYPE IN ('PACKAGE','PROCEDURE') AND o.STATUS = 'VALID'\n"
    "   AND a.SEQUENCE = 1 AND a.POSITION <> 0\n"
    "   AND ((o.OBJECT_TYPE = 'PACKAGE' AND a.PACKAGE_NAME = o.OBJECT_NAME)\n"
    "     OR (o.OBJECT_TYPE = 'PROCEDURE' AND a.PACKAGE_NAME IS NULL AND a.OBJECT_NAME = o.OBJECT_NAME))\n"
    "UNION\n"
    "SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID'\n"
    "ORDER BY 1";
// Same shape as kUserProcedures with the owner added. The condition a.OWNER = o.OWNER keeps the
// arguments of one owner from joining a procedure of the same name that belongs to another.
constexpr const char* kAllProcedures =
    "SELECT o.OWNER, CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME\n"
    "            ELSE o.OBJECT_NAME END\n"
    "  FROM ALL_OBJECTS o, ALL_ARGUMENTS a\n"
    " WHERE o.OBJECT_TYPE IN ('PACKAGE','PROCEDURE') AND o.STATUS = 'VALID' AND a.OWNER = o.OWNER\n"
    "   AND a.SEQUENCE = 1 AND a.POSITION <> 0\n"
    "   AND ((o.OBJECT_TYPE = 'PACKAGE' AND a.PACKAGE_NAME = o.OBJECT_NAME)\n"
    "     OR (o.OBJECT_TYPE = 'PROCEDURE' AND a.PACKAGE_NAME IS NULL AND a.OBJECT_NAME = o.OBJECT_NAME))\n"
    "UNION\n"
    "SELECT OWNER, OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID'\n"
    "ORDER BY 1, 2";
// The test for a non-null ARGUMENT_NAME drops the element row that follows a table argument, since
// that row has no name of its own.
constexpr const char* kArguments =
    "SELECT ARGUMENT_NAME, IN_OUT, DATA_TYPE, DATA_PRECISION, DATA_SCALE, DATA_LENGTH FROM ALL_ARGUMENTS WHERE "
    "OBJECT_NAME = :P AND OWNER = :O AND ARGUMENT_NAME IS NOT NULL ORDER BY SEQUENCE";
constexpr const char* kPackageArguments =
    "SELECT ARGUMENT_NAME, IN_OUT, DATA_TYPE, DATA_PRECISION, DATA_SCALE, DATA_LENGTH FROM ALL_ARGUMENTS WHERE "
    "OBJECT_NAME = :P AND OWNER = :O AND PACKAGE_NAME = :K AND ARGUMENT_NAME IS NOT NULL ORDER BY SEQUENCE";
// The first half pairs a table argument with its element row, which has the next SEQUENCE. For
// PKG.PROC, P_LIST is row 1 and its element row 2, giving 1|PL/SQL TABLE|NUMBER|2. The second half
// takes the other named arguments and repeats their own type, so P_DAY gives 3|DATE|DATE|. Row 2
// never stands alone because it has no name.
constexpr const char* kArgumentTypes =
    "SELECT a.SEQUENCE, a.DATA_TYPE, e.DATA_TYPE, e.DATA_SCALE\n"
    "  FROM ALL_ARGUMENTS a, ALL_ARGUMENTS e\n"
    " WHERE a.OWNER = :O AND a.OBJECT_NAME = :P AND a.PACKAGE_NAME = :K\n"
    "   AND a.DATA_TYPE = 'PL/SQL TABLE'\n"
    "   AND e.OWNER = a.OWNER AND e.OBJECT_NAME = a.OBJECT_NAME\n"
    "   AND e.PACKAGE_NAME = a.PACKAGE_NAME AND e.SEQUENCE = a.SEQUENCE + 1\n"
    "UNION\n"
    "SELECT SEQUENCE, DATA_TYPE, DATA_TYPE, DATA_SCALE FROM ALL_ARGUMENTS\n"
    " WHERE OWNER = :O AND OBJECT_NAME = :P AND PACKAGE_NAME = :K\n"
    "   AND ARGUMENT_NAME IS NOT NULL AND DATA_TYPE <> 'PL/SQL TABLE'\n"
    "ORDER BY 1";
// Columns are paired by their POSITION in the two constraints, not by name or table order. For
// SWAPPED, P is first in its key and B first in the reference, so P pairs with PARENT.B. The
// second half exchanges the A and B binds, so the caller may name the two tables in either order
// and the referring column still comes out on the left.
constexpr const char* kJoinPairs =
    "SELECT DISTINCT a.OWNER || '.' || a.TABLE_NAME || '.' || a.COLUMN_NAME,\n"
    "                b.OWNER || '.' || b.TABLE_NAME || '.' || b.COLUMN_NAME\n"
    "  FROM ALL_CONSTRAINTS c, ALL_CONS_COLUMNS a, ALL_CONS_COLUMNS b\n"
    " WHERE c.CONSTRAINT_TYPE = 'R' AND c.TABLE_NAME IN (:TA, :TB)\n"
    "   AND a.OWNER = c.OWNER AND a.CONSTRAINT_NAME = c.CONSTRAINT_NAME\n"
    "   AND b.OWNER = c.R_OWNER AND b.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME\n"
    "   AND a.POSITION = b.POSITION\n"
    "   AND a.OWNER = :OA AND a.TABLE_NAME = :TA AND b.OWNER = :OB AND b.TABLE_NAME = :TB\n"
    "UNION ALL\n"
    "SELECT DISTINCT a.OWNER || '.' || a.TABLE_NAME || '.' || a.COLUMN_NAME,\n"
    "                b.OWNER || '.' || b.TABLE_NAME || '.' || b.COLUMN_NAME\n"
    "  FROM ALL_CONSTRAINTS c, ALL_CONS_COLUMNS a, ALL_CONS_COLUMNS b\n"
    " WHERE c.CONSTRAINT_TYPE = 'R' AND c.TABLE_NAME IN (:TA, :TB)\n"
    "   AND a.OWNER = c.OWNER AND a.CONSTRAINT_NAME = c.CONSTRAINT_NAME\n"
    "   AND b.OWNER = c.R_OWNER AND b.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME\n"
    "   AND a.POSITION = b.POSITION\n"
    "   AND a.OWNER = :OB AND a.TABLE_NAME = :TB AND b.OWNER = :OA AND b.TABLE_NAME = :TA";

TEST_F(DictionaryTest, EngineStatementsListWhatTheLogonSees) {
    struct Case {
        const char* what;
        const char* setup;  // statement run first, or nullptr
        const char* sql;
        // The names keep their leading colon, as obndra receives them unchanged.
        std::vector<std::pair<const char*, std::string>> binds;
        std::vector<std::string> rows;
    };
    // All cases share one logon and run in this order. FRESH, made by a setup statement, stays for
    // the cases after it, so the full table lists have to come earlier. Rows are compared in
    // sequence, including for statements without ORDER BY. In the details of PARENT, A|22|4|0|N|1
    // is NUMBER(4) made not nullable by the primary key, while U is only unique and stays
    // nullable.
    const Case cases[] = {
        {"own tables and views; layer tables hidden", nullptr, kUserTables, {},
         {"BY_UNIQUE", "CHILD", "KIDS", "LONER", "PARENT", "SWAPPED"}},
        {"every owner the logon may use", nullptr, kAllTables, {},
         {"HR|JOBS", "SCOTT|BY_UNIQUE", "SCOTT|CHILD", "SCOTT|KIDS", "SCOTT|LONER", "SCOTT|PARENT", "SCOTT|SWAPPED"}},
        {"system tables are the dictionary", nullptr,
         "SELECT TABLE_NAME FROM ALL_CATALOG WHERE OWNER IN ('SYS','SYSTEM') AND TABLE_NAME IN ('DUAL', "
         "'ALL_CATALOG', 'USER_ARGUMENTS') ORDER BY 1",
         {}, {"ALL_CATALOG", "DUAL", "USER_ARGUMENTS"}},
        {"no layer table and no account table anywhere", nullptr,
         "SELECT COUNT(*) FROM ALL_CATALOG WHERE TABLE_NAME LIKE 'OCI$%' OR TABLE_NAME LIKE 'sqlite%' OR "
         "TABLE_NAME = 'ACCOUNTS'",
         {}, {"0"}},
        {"columns of a table with odd names and FLOAT", nullptr, kColumns, {{":T", "LONER"}, {":O", "SCOTT"}},
         {"Col With Blank|CHAR", "F|FLOAT", "I|NUMBER"}},
        {"columns of another owner's table", nullptr, kColumns, {{":T", "JOBS"}, {":O", "HR"}},
         {"JOB_ID|VARCHAR2", "TITLE|VARCHAR2"}},
        {"lower-case names find nothing", nullptr, kColumns, {{":T", "loner"}, {":O", "scott"}}, {}},
        {"a table right after CREATE TABLE", "CREATE TABLE FRESH (AMOUNT NUMBER(9,2), WHEN_ DATE)", kColumns,
         {{":T", "FRESH"}, {":O", "SCOTT"}}, {"AMOUNT|NUMBER", "WHEN_|DATE"}},
        {"column details for column.cfg statements", nullptr,
         "SELECT COLUMN_NAME, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, COLUMN_ID FROM USER_TAB_COLUMNS "
         "WHERE TABLE_NAME = :T ORDER BY COLUMN_ID",
         {{":T", "PARENT"}}, {"A|22|4|0|N|1", "B|5|||N|2", "U|22|||Y|3"}},
        {"own procedures: standalone ones and packaged ones with arguments", nullptr, kUserProcedures, {},
         {"NO_ARGS", "PKG.PROC", "STANDALONE"}},
        {"all procedures with their owner", nullptr, kAllProcedures, {},
         {"SCOTT|NO_ARGS", "SCOTT|PKG.PROC", "SCOTT|STANDALONE"}},
        {"arguments of a standalone procedure", nullptr, kArguments, {{":P", "STANDALONE"}, {":O", "SCOTT"}},
         {"P_N|IN|NUMBER|7|2|", "P_S|OUT|VARCHAR2|||20"}},
        {"arguments of a packaged procedure", nullptr, kPackageArguments,
         {{":P", "PROC"}, {":O", "SCOTT"}, {":K", "PKG"}}, {"P_LIST|IN|PL/SQL TABLE|||", "P_DAY|IN/OUT|DATE|||"}},
        {"the element row follows the table argument", nullptr,
         "SELECT SEQUENCE, DATA_LEVEL, ARGUMENT_NAME, DATA_TYPE, DATA_SCALE FROM ALL_ARGUMENTS WHERE OWNER = :O AND "
         "PACKAGE_NAME = :K AND OBJECT_NAME = :P ORDER BY SEQUENCE",
         {{":O", "SCOTT"}, {":K", "PKG"}, {":P", "PROC"}}, {"1|0|P_LIST|PL/SQL TABLE|", "2|1||NUMBER|2", "3|0|P_DAY|DATE|"}},
        {"argument types for the binds", nullptr, kArgumentTypes, {{":O", "SCOTT"}, {":P", "PROC"}, {":K", "PKG"}},
         {"1|PL/SQL TABLE|NUMBER|2", "3|DATE|DATE|"}},
        {"foreign-key pairs of a two-column key", nullptr, kJoinPairs,
         {{":OA", "SCOTT"}, {":TA", "CHILD"}, {":OB", "SCOTT"}, {":TB", "PARENT"}},
         {"SCOTT.CHILD.X|SCOTT.PARENT.A", "SCOTT.CHILD.Y|SCOTT.PARENT.B"}},
        {"the same pairs with the tables exchanged", nullptr, kJoinPairs,
         {{":OA", "SCOTT"}, {":TA", "PARENT"}, {":OB", "SCOTT"}, {":TB", "CHILD"}},
         {"SCOTT.CHILD.X|SCOTT.PARENT.A", "SCOTT.CHILD.Y|SCOTT.PARENT.B"}},
        {"a key that lists the parent columns in another order", nullptr, kJoinPairs,
         {{":OA", "SCOTT"}, {":TA", "SWAPPED"}, {":OB", "SCOTT"}, {":TB", "PARENT"}},
         {"SCOTT.SWAPPED.P|SCOTT.PARENT.B", "SCOTT.SWAPPED.Q|SCOTT.PARENT.A"}},
        {"a reference to a unique key pairs nothing rather than wrong columns", nullptr, kJoinPairs,
         {{":OA", "SCOTT"}, {":TA", "BY_UNIQUE"}, {":OB", "SCOTT"}, {":TB", "PARENT"}}, {}},
        {"unrelated tables", nullptr, kJoinPairs,
         {{":OA", "SCOTT"}, {":TA", "LONER"}, {":OB", "SCOTT"}, {":TB", "PARENT"}}, {}},
        {"DUAL", nullptr, "SELECT DUMMY FROM DUAL", {}, {"X"}},
        {"tables and views of owners", nullptr,
         "SELECT OWNER, TABLE_NAME FROM ALL_TABLES WHERE OWNER = 'HR' UNION ALL SELECT OWNER, VIEW_NAME FROM ALL_VIEWS",
         {}, {"HR|JOBS", "SCOTT|KIDS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup) {
            ASSERT_EQ(0, conn.run(c.setup));
        }
        int rc = 0;
        EXPECT_EQ(c.rows, rows(c.sql, c.binds, rc));
        // 1403 shows that the fetch reached the end of the data. Without this check a statement
        // that failed to parse would pass wherever the expected list is empty.
        EXPECT_EQ(1403, rc) << conn.message(rc);
    }
    // The system list of the engine's own text is the dictionary views and DUAL.
    int rc = 0;
    auto sys = rows(kSystemTables, {}, rc);
    EXPECT_EQ(1403, rc);
    // Only the count is compared, so adding or removing a dictionary view means changing this
    // number.
    EXPECT_EQ(15u, sys.size());
}

// The temp objects of a logon, names joined with ','.
std::string temp_objects(Conn& c) {
    int rc = 0;
    std::string names;
    // sqlite_temp_master is SQLite's own list of the temp objects of one connection. This query
    // names no dictionary view, so asking does not add to the answer. The sort makes the joined
    // text comparable with the expected strings, which are therefore alphabetical.
    for (const auto& row : fetch_rows(&c.cda, "SELECT name FROM sqlite_temp_master ORDER BY name", rc))
        names += (names.empty() ? "" : ",") + row[0];
    return names;
}

TEST_F(DictionaryTest, ALogonMakesOnlyTheDictionaryObjectsItsStatementsName) {
    struct Case {
        const char* sql;
        const char* made;  // temp objects after the statement
    };
    // A USER_ view can bring along the ALL_ view of the same name: user_tables makes both, while
    // ALL_CATALOG comes alone. The lower-case cases show that the search for names ignores case.
    const Case cases[] = {
        {"SELECT COUNT(*) FROM LONER", ""},
        {"SELECT DUMMY FROM DUAL", "DUAL"},
        {"select table_name from user_tables", "ALL_TABLES,USER_TABLES"},
        {"SELECT OWNER FROM ALL_CATALOG WHERE 1 = 0", "ALL_CATALOG"},
        {"SELECT COUNT(*) FROM USER_OBJECTS, dual", "ALL_OBJECTS,DUAL,USER_OBJECTS"},
        {"SELECT 'dual' FROM LONER", "DUAL"},  // a word in a literal makes it early, nothing worse
        {"SELECT DUALITY FROM LONER", ""},     // whole words only
        {"BEGIN INSERT INTO LONER SELECT 'abc', 1, 1 FROM DUAL; END;", "DUAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Temp objects last as long as their connection, so each case needs its own logon. On a
        // shared one the objects of earlier cases would still be listed.
        Conn fresh;
        ASSERT_EQ(0, fresh.login("scott/Tiger7"));
        EXPECT_EQ("", temp_objects(fresh));
        // The result is not compared: DUALITY, for example, is no column of LONER. Only the
        // objects left behind matter here.
        fresh.run(c.sql);
        EXPECT_EQ(c.made, temp_objects(fresh));
    }
}

TEST_F(DictionaryTest, ObjectsMadeInARolledBackTransactionAreMadeAgain) {
    // The insert opens a transaction, so the dictionary objects needed by the next query are made
    // inside it and are undone with it.
    ASSERT_EQ(0, conn.run("INSERT INTO LONER VALUES ('abc', 1, 1)"));
    int rc = 0;
    EXPECT_EQ(std::vector<std::vector<std::string>>{{"1"}},
              fetch_rows(&conn.cda, "SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'LONER'", rc));
    ASSERT_EQ(0, orol(&conn.lda));
    // Confirms that the rollback really removed the objects. If they had survived, the cases below
    // would not show that they are made again.
    EXPECT_EQ("", temp_objects(conn));
    struct Case {
        const char* sql;
        std::vector<std::vector<std::string>> rows;
    };
    // The first case needs an object that existed and was lost, the second one that this logon has
    // not used before. Both must work after the rollback.
    const Case cases[] = {
        {"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'LONER'", {{"1"}}},
        {"SELECT DUMMY FROM DUAL", {{"X"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.rows, fetch_rows(&conn.cda, c.sql, rc));
        EXPECT_EQ(1403, rc) << conn.message(rc);
    }
}

}  // namespace
}  // namespace ocitest
