/*
 * Checks how table, column, function and pager lists and saved SQL are taken from files below the
 * home, and when a database query is used instead. lookup_dbtype records the database types for
 * which lookup files apply; after that the lookup functions either print a list from the file or
 * put a SELECT into INPUT::sql for the caller to run. Output is collected with captured, so the
 * tests compare the printed text together with the changes made to INPUT. The cases of a test
 * share one home, so files written by one are still there for the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "core/catalog.h"
#include "core/lookup.h"
#include "home_fixture.h"
#include "session_fixture.h"

// A name matches when it begins with a known one, in any case: "oracle8i" gives 1, but "ORACL" is
// too short and gives 0, the code for unknown.
TEST(Lookup, DatabaseTypeNames) {
    struct Case {
        std::string name;
        int code;
    } cases[] = {
        {"ORACLE", 1}, {"oracle8i", 1}, {"DB2", 2}, {"SQL SERVER", 5}, {"SQL", 0}, {"CROSSACCES", 17},
        {"excel", 9},  {"Text", 10},    {"MDI", 21}, {"", 0},           {"ORACL", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_dbtype(c.name), c.code);
    }
    INPUT in;
    // The unknown name and the empty piece after the last ";" take no slot. set_lookup_flag then
    // switches on the table lookup, which has types, and leaves the column lookup off.
    lookup_dbtype(&in, "ORACLE;DB2;NOPE;", LOOKUP_KIND_TABLE);
    EXPECT_EQ(in.lookup_table_count, 2);
    EXPECT_EQ(in.lookup_table_types[0], 1);
    EXPECT_EQ(in.lookup_table_types[1], 2);
    set_lookup_flag(&in);
    EXPECT_EQ(in.lookup_table_on, 1);
    EXPECT_EQ(in.lookup_column_on, 0);
}

// Here the whole name has to match, though still in any case: "oracle8i" gives 0, and the spelling
// differs from the list above, with "SQLSERVER" written without a blank and "CROSSACCESS" in full.
TEST(Lookup, DatabaseTypeFullNames) {
    struct Case {
        std::string name;
        int code;
    } cases[] = {
        {"ORACLE", 1},     {"oracle", 1},       {"oracle8i", 0}, {"SQLSERVER", 5}, {"sqlserver", 5},
        {"SQL SERVER", 0}, {"CROSSACCESS", 17}, {"CROSSACCES", 0}, {"excel", 9},   {"TEXT", 10},
        {"MDI", 21},       {"DEFAULT", 0},      {"", 0},         {"ORACL", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_dbtype_full_name(c.name), c.code);
    }
}

// The file is split into sections by DBTYPE lines, and only the section of the current type
// counts. Within it the user's own entry comes before "all", and names match in any case, so user
// "u1" finds "U1;MINE". METHOD=DBUSER looks for the login name instead, which is how "SCOTT" finds
// "scott".
TEST(Lookup, TableAndColumnFiles) {
    TempHome home;
    struct Case {
        const char* name;
        std::string table_cfg;  // empty: no file
        std::string user;
        std::string db_user;
        // -1 means that nothing was printed, not that something failed. A SELECT entry returns it
        // too, but then the query is in sql and state has gone from 4 to 6; without a matching
        // entry both stay as they were.
        int rc;
        std::string out;
        std::string sql;
        int state;
    } cases[] = {
        {"literal list for everyone", "DBTYPE=ORACLE\nall;EMP;DEPT;\n", "u1", "U1", 0, "EMP;DEPT;\n", "std", 4},
        {"SELECT entry goes to the list", "DBTYPE=ORACLE\nall;SELECT OWNER, TABLE_NAME FROM ALL_TABLES;\n", "u1", "U1",
         -1, "", "SELECT OWNER, TABLE_NAME FROM ALL_TABLES", 6},
        {"entry of the tree owner first", "DBTYPE=ORACLE\nU1;MINE\nall;EVERYONE\n", "u1", "X", 0, "MINE;\n", "std", 4},
        {"DBUSER method keys by the login name", "METHOD=DBUSER\nDBTYPE=ORACLE\nscott;SCOTTS\nall;ALL\n", "u1", "SCOTT",
         0, "SCOTTS;\n", "std", 4},
        {"another type's section is not used", "DBTYPE=DB2\nall;NO\nDBTYPE=ORACLE\nu1;YES\n", "u1", "U1", 0, "YES;\n",
         "std", 4},
        {"no matching entry", "DBTYPE=ORACLE\nsomeone;X\n", "u1", "U1", -1, "", "std", 4},
        {"no file", "", "u1", "U1", -1, "", "std", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "no file" case would read the file of the case before it.
        std::filesystem::remove(home.dir / "drovenix/admin/table.cfg");
        if (!c.table_cfg.empty()) home.write("drovenix/admin/table.cfg", c.table_cfg);
        INPUT in;
        in.home = home.path();
        in.user = c.user;
        in.db_user = c.db_user;
        in.state = BlockCode{4};
        // A marker that shows whether the lookup replaced the statement.
        in.sql = "std";
        lookup_dbtype(&in, "ORACLE;DB2", LOOKUP_KIND_TABLE);
        int rc = 0;
        EXPECT_EQ(captured([&] { rc = lookup_user_table(&in); }), c.out);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(in.sql, c.sql);
        EXPECT_EQ(code_value(in.state), c.state);
    }

    home.write("drovenix/admin/column.cfg",
               "DBTYPE=ORACLE\nall;SELECT C, T FROM COLS WHERE TAB = '%TABLE%' AND OWN = '%OWNER%' OR X = '%TABLE%';\n");
    INPUT in;
    in.home = home.path();
    lookup_dbtype(&in, "ORACLE", LOOKUP_KIND_COLUMN);
    in.sql = "std";
    // The arguments are owner, then table. A quote in a name is doubled, so O'BRIEN stays inside
    // its SQL literal as 'O''BRIEN'. %TABLE% is filled in where it first occurs; the second one
    // stays as text.
    EXPECT_EQ(lookup_column(&in, "DEMO", "O'BRIEN"), -1);
    EXPECT_EQ(in.sql, "SELECT C, T FROM COLS WHERE TAB = 'O''BRIEN' AND OWN = 'DEMO' OR X = '%TABLE%'");
    home.write("drovenix/admin/column.cfg", "DBTYPE=ORACLE\nall;DELETE FROM COLS\n");
    in.sql = "std";
    lookup_column(&in, "DEMO", "EMP");
    // An entry that doesn't start with SELECT is not taken over, so the DELETE from the file never
    // reaches sql.
    EXPECT_EQ(in.sql, "std");

    // With the table lookup on, the other table lists are empty and the user list needs no query.
    in.lookup_table_on = 1;
    in.connected = 1;
    in.lda = std::make_unique<OciSession>();
    in.user = "u1";
    home.write("drovenix/admin/table.cfg", "DBTYPE=ORACLE\nall;EMP;DEPT\n");
    lookup_dbtype(&in, "ORACLE", LOOKUP_KIND_TABLE);
    // State 6 asks for a different list than state 4. It comes out as a bare ";", while state 4
    // prints the file's entry with a closing ";" added.
    in.state = BlockCode{6};
    EXPECT_EQ(captured([&] { process_tables(&in); }), ";\n");
    in.state = BlockCode{4};
    EXPECT_EQ(captured([&] { process_tables(&in); }), "EMP;DEPT;\n");
}

TEST(Lookup, FunctionPagerAndSavedSql) {
    TempHome home;
    std::filesystem::create_directories(home.dir / "drovenix/sql");
    // Each run of blanks, tabs and line feeds becomes one blank, and the run at the start is
    // dropped. The tab and line feed after EMP leave the blank that stands before the final line
    // feed of the expected output.
    home.write("drovenix/sql/q.sql", "\tSELECT ENAME\n\n\t  FROM EMP\t\n");
    // Each line would fit by itself; together they come to more than 120000 bytes, so the limit of
    // 98304 has to be applied to the whole statement.
    home.write("drovenix/sql/long.sql", std::string(60000, 'x') + "\n" + std::string(60000, 'y') + "\n");
    struct Case {
        const char* name;
        // Runs against the shared home, so the order of the cases matters: the built-in functions
        // are asked for before oracle.fun exists, and the oversized file then replaces the one
        // written by the case before.
        std::function<void(INPUT*)> setup;
        std::function<int(INPUT*)> call;
        std::string out;
    } cases[] = {
        {"built-in functions", [](INPUT*) {}, [](INPUT* p) { return getdbfun(p); },
         "AVG( );COUNT( );MAX( );MIN( );SUM( );\n"},
        {"function file", [&](INPUT*) { home.write("drovenix/admin/oracle.fun", "NVL( , );"); },
         [](INPUT* p) { return getdbfun(p); }, "NVL( , );\n"},
        {"too large a function file", [&](INPUT*) { home.write("drovenix/admin/oracle.fun", std::string(8191, 'f')); },
         [](INPUT* p) { return getdbfun(p); }, ""},
        {"pager file", [&](INPUT*) { home.write("drovenix/admin/pager.cfg", "# carriers\nA|@a.example;\n"); },
         [](INPUT* p) { return getpagercfg(p); }, "A|@a.example;\n"},
        {"saved SQL comes as one line", [](INPUT*) {}, [](INPUT* p) { return read_sql(p, "q.sql"); },
         "SELECT ENAME FROM EMP \n"},
        {"missing saved SQL", [](INPUT*) {}, [](INPUT* p) { return read_sql(p, "none.sql"); },
         "Error: QUOR-0070: Can't Open sql file: none.sql\n"},
        {"saved SQL too long", [](INPUT*) {}, [](INPUT* p) { return read_sql(p, "long.sql"); },
         "Error: QUOR-0071: SQL too long, only handle upto 98304 bytes\n"},
        {"saved SQL outside the folder", [](INPUT*) {}, [](INPUT* p) { return read_sql(p, "../admin/vembsql.cfg"); },
         "Error: invalid document path\n"},
        {"save under the name before '.'", [](INPUT* p) { p->sql = "SELECT 1 FROM DUAL"; },
         [](INPUT* p) { return write_sql(p, "mine.txt"); }, ""},
        {"save refuses a path", [](INPUT* p) { p->sql = "x"; }, [](INPUT* p) { return write_sql(p, "../../evil"); },
         "Error: invalid document path\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        c.setup(&in);
        // The return value is dropped because these functions report errors in their output, which
        // is compared.
        EXPECT_EQ(captured([&] { c.call(&in); }), c.out);
    }
    // The name was cut at its "." and given the .sql extension, so "mine.txt" is found as
    // mine.sql.
    std::ifstream saved(home.dir / "drovenix/sql/mine.sql");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_EQ(text.str(), "SELECT 1 FROM DUAL");
    EXPECT_FALSE(std::filesystem::exists(home.dir.parent_path() / "evil.sql"));
    // With the file gone the built-in carrier list is used. It is checked by how it starts and by
    // its number of lines.
    std::filesystem::remove(home.dir / "drovenix/admin/pager.cfg");
    INPUT in;
    in.home = home.path();
    const std::string builtin = captured([&] { getpagercfg(&in); });
    EXPECT_EQ(builtin.substr(0, 9), "PageNet|@");
    EXPECT_EQ(std::count(builtin.begin(), builtin.end(), '\n'), 7);
}
