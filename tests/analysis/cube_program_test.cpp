// Cubes through the real quorsql program and launcher on a small install home: a fixture table
// of two dimensions (a region with a literal hierarchy, a year and quarter path with a SELECT
// hierarchy) and two measures. The cube files are compared exactly, the store's totals with
// the database's GROUP BY, and the refusals and the OLAP run are checked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <ocilite_admin.h>

#include "../e2e/small_home.h"

namespace {

using small_home::Result;
using small_home::SmallHome;
namespace fs = std::filesystem;

// Seven rows picked so that the totals can be worked by hand: AMOUNT adds up to 145.5 and QTY to
// 21. East 2001 Q1 occurs twice (10.25 and 0.99), so one cell must sum two rows, and West 2002 has
// a NULL quantity, so NULL handling shows up in the files and in the totals. A change to any row
// changes the literal texts expected further down.
constexpr const char* FIXTURE =
    "CREATE TABLE CUBE_SALES (REGION VARCHAR2(12), YR VARCHAR2(4), QTR VARCHAR2(2), AMOUNT NUMBER(10,2), QTY NUMBER);\n"
    "INSERT INTO CUBE_SALES VALUES ('East', '2001', 'Q1', 10.25, 1);\n"
    "INSERT INTO CUBE_SALES VALUES ('East', '2001', 'Q2', 20.5, 2);\n"
    "INSERT INTO CUBE_SALES VALUES ('West', '2001', 'Q1', 5, 3);\n"
    "INSERT INTO CUBE_SALES VALUES ('West', '2002', 'Q1', 7.75, NULL);\n"
    "INSERT INTO CUBE_SALES VALUES ('East', '2002', 'Q3', 1.01, 4);\n"
    "INSERT INTO CUBE_SALES VALUES ('North', '2001', 'Q1', 100, 5);\n"
    "INSERT INTO CUBE_SALES VALUES ('East', '2001', 'Q1', 0.99, 6);\n";

// The lines must end in a line feed themselves, or the closing marker would be joined to the last
// of them.
std::string cube(const std::string& lines) { return "cube-start\n" + lines + "cube-end\n"; }

// The ORDER BY makes the data file comparable byte for byte. The amount is part of it because two
// rows share East, 2001 and Q1; without it their order would be open.
const std::string QUERY = "startqry=SELECT REGION, YR, QTR, AMOUNT, QTY FROM CUBE_SALES ORDER BY 1, 2, 3, 4\n";
// The startbrk value reads as two dimensions, the first of one column and the second of two, so 1
// + 2 dimension columns and two measures account for the five selected items. In the literal
// hierarchy "|" parts the members on a line and "~" starts the next line.
const std::string GOOD = QUERY +
                         "startbrk=2;1;2\ndim=t.region;time\nmeas=amount;qty\n"
                         "hier=East|West~North;select yr, qtr from cube_sales\n";

// The tests share one install home and one loaded table, which they only read. They keep apart by
// giving their reports different names, since a report's name decides its output folder, and by
// getting the configuration file put back after each test.
class CubeProgram : public ::testing::Test {
protected:
    // Nothing is asserted here: a home that isn't ok or a load that exits with an error leaves
    // loaded_ false, and SetUp then fails each test with that as the cause.
    static void SetUpTestSuite() {
        home_ = new SmallHome();
        if (!home_->ok()) return;
        home_->write("fixture.sql", FIXTURE);
        const std::string quordb = SmallHome::q(home_->path("bin/quordb").string()) + " --home " +
                                   SmallHome::q(home_->home());
        loaded_ = small_home::shell(quordb + " run-sql default DEMO " + SmallHome::q(home_->path("fixture.sql").string()) +
                                    " >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    // A failed assertion here skips the test body, but TearDown still runs. The configuration is
    // read only after the assertion, so config_ stays empty in that case.
    void SetUp() override {
        ASSERT_TRUE(home_ && home_->ok() && loaded_);
        config_ = home_->read("drovenix/admin/vembsql.cfg");
    }
    // Takes back the JAVAPATH and OLAPHOME lines that some tests append, which would otherwise
    // send later tests to a fake builder or a wrong OLAP home. The check for an empty text keeps a
    // failed SetUp from overwriting the file with nothing.
    void TearDown() override {
        if (home_ && !config_.empty()) home_->write("drovenix/admin/vembsql.cfg", config_);
    }

    // Stores the definition as the demo user's report and runs it in batch. The name serves as
    // report file and output name at once, so using a name again replaces the earlier definition.
    static Result run(const std::string& name, const std::string& definition) {
        home_->write("drovenix/user/demo/rpt/" + name + ".rpt", definition);
        return home_->batch("demo/rpt/" + name + ".rpt", name);
    }
    static std::string cube_file(const std::string& name, const std::string& file) {
        return home_->read("drovenix/user/demo/cube/" + name + "/" + file);
    }
    // Reads the expected values straight from the database, not through the program under test.
    // The first row delivered holds the column names and is dropped. An error is recorded without
    // ending the test, and the rows read so far are returned, so callers that loop over the result
    // also check how many rows they saw.
    static std::vector<std::vector<std::string>> query(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        std::string err;
        bool header = true;
        ocilite::run_query(home_->path("database").string(), "default", "DEMO", sql,
                           [&](const std::vector<std::string>& row) {
                               if (!header) rows.push_back(row);
                               header = false;
                           },
                           err);
        EXPECT_EQ(err, "") << sql;
        return rows;
    }

    static SmallHome* home_;
    static bool loaded_;
    std::string config_;
};
SmallHome* CubeProgram::home_ = nullptr;
bool CubeProgram::loaded_ = false;

// Cells of a store: "region;time" -> "amount;qty;rows".
std::map<std::string, std::string> store_cells(const std::string& text) {
    // The key ends at the second ";", so this fits only stores of two dimensions. A line
    // "East;2001:Q1;1124;700;2" gives the key "East;2001:Q1" and the value "1124;700;2". Lines
    // starting with "#" are the store's head, not cells.
    std::map<std::string, std::string> cells;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) continue;
        std::size_t cut = line.find(';');
        cut = line.find(';', cut + 1);
        cells[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return cells;
}

// Brings a decimal text to the whole hundredths the store keeps, so 11.24 becomes 1124. Rounding
// is needed because the floating-point product can land just below the whole number. An empty
// text, as for the sum of nothing but NULLs, becomes 0.
long long hundredths(const std::string& number) { return std::llround(std::atof(number.c_str()) * 100); }

TEST_F(CubeProgram, CubeFilesStoreAndPage) {
    const Result r = run("sales", cube(GOOD));
    EXPECT_NE(r.out.find("\nhtmlfile=quorvmb/drovenix/user/demo/cube/sales.html\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out;

    // The 3 in the head counts the two dimensions and the measures as one more. Both measures are
    // scaled by 100, so a quantity of 6 reads 600, and the NULL quantity is written as -2147483647
    // to stay distinct from a real 0.
    EXPECT_EQ(cube_file("sales", "sales.dat"),
              ";3;Measure\nregion;time;amount;qty\n"
              "East;2001:Q1;99;600\nEast;2001:Q1;1025;100\nEast;2001:Q2;2050;200\nEast;2002:Q3;101;400\n"
              "North;2001:Q1;10000;500\nWest;2001:Q1;500;300\nWest;2002:Q1;775;-2147483647\n");
    EXPECT_EQ(cube_file("sales", "sales.str"),
              "\"/htdocs/kelui/\"\n0\n\"sales\" \"DBengine\" \".\" \"region\" \"time\" \"Measure\"");
    EXPECT_EQ(cube_file("sales", "region.hie"), "\"region\" @\n\n\"East\" \"West\" \n\"North\" \n");
    // Three blocks lead from the top member to the years, from each year to its quarters, and then
    // to the lowest members. A quarter is named with its own value first, "Q1:2001", whereas the
    // data file writes the path from the top, "2001:Q1". After the "@" stands the quarter alone,
    // without its year.
    EXPECT_EQ(cube_file("sales", "time.hie"),
              "\"time\" @\n\n\"All time\" \"2001\" \"2002\" \n\n"
              "\"2001\" \"Q1:2001\" \"Q2:2001\" \n\"2002\" \"Q1:2002\" \"Q3:2002\" \n\n"
              "\"Q1:2001@Q1\" \n\"Q2:2001@Q2\" \n\"Q1:2002@Q1\" \n\"Q3:2002@Q3\" \n\n");
    EXPECT_EQ(cube_file("sales", "Measure.hie"), "\"Measure\"\n\n\"amount\"\n\"qty\"\n");
    EXPECT_EQ(cube_file("sales", "sales.log"), "");
    EXPECT_FALSE(fs::exists(home_->path("drovenix/user/demo/cube/sales.mat")));
    for (const auto& e : fs::directory_iterator(home_->path("drovenix/tmp")))
        EXPECT_FALSE(e.path().filename().string().starts_with("quorsh.")) << "script folder left: " << e.path();
    // The mask drops the file type bits from the mode, leaving only the permissions to compare.
    struct stat st {};
    ASSERT_EQ(stat(home_->path("drovenix/user/demo/cube/sales").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    const std::string page = home_->read("drovenix/user/demo/cube/sales.html");
    for (const char* param : {"<param name=dim1 value=@region.hie>", "<param name=dim2 value=@time.hie>",
                              "<param name=dim3 value=@Measure.hie>", "<param name=axisorder value=\"1,2,3\">",
                              "<param name=path value=\"/quorvmb/drovenix/user/demo/cube/sales\">",
                              "<param name=database value=\"sales\">"})
        EXPECT_NE(page.find(param), std::string::npos) << param << "\n" << page;

    // The viewer's copy beside the store: the same cells, sums as decimal numbers.
    const std::string view = cube_file("sales", "sales.json");
    EXPECT_TRUE(view.starts_with("{\"cube\":\"sales\",\"dimensions\":[\"region\",\"time\"],"
                                 "\"measures\":[\"amount\",\"qty\"],\"all\":\"@\",\"cells\":[\n"))
        << view;
    // "@" stands for a whole dimension, so the first cell is the grand total over seven rows. The
    // last one covers the single West row of 2002: its NULL quantity counts as a row but adds 0,
    // which shows that the data file's NULL number isn't summed as a value.
    for (const char* cell : {"[\"@\",\"@\",145.5,21,7]", "[\"East\",\"2001:Q1\",11.24,7,2]", "[\"West\",\"2002\",7.75,0,1]"})
        EXPECT_NE(view.find(cell), std::string::npos) << cell << "\n" << view;
    // One line per cell in both, after the store's three head lines and before the view's end.
    const std::string store_text = cube_file("sales", "sales.cst");
    // The view opens with one line where the store has three, hence the difference of 2. With this
    // fixture's 21 cells that makes 22 line feeds against 24.
    EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), std::count(store_text.begin(), store_text.end(), '\n') - 2);

    // Totals read back from the store equal the database's GROUP BY at every level.
    const std::map<std::string, std::string> cells = store_cells(cube_file("sales", "sales.cst"));
    // Each entry pairs a GROUP BY with the way to build the store key from its row. The six
    // entries cross the region (whole or single) with the time (whole, year or quarter). The sums
    // and the count must stay the last three columns, because the loop below finds them by
    // counting from the end of the row.
    const struct {
        const char* sql;
        std::string (*key)(const std::vector<std::string>&);
    } levels[] = {
        {"SELECT SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES", [](const auto&) { return std::string("@;@"); }},
        {"SELECT REGION, SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES GROUP BY REGION",
         [](const auto& r) { return r[0] + ";@"; }},
        {"SELECT YR, SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES GROUP BY YR",
         [](const auto& r) { return "@;" + r[0]; }},
        {"SELECT YR || ':' || QTR, SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES GROUP BY YR, QTR",
         [](const auto& r) { return "@;" + r[0]; }},
        {"SELECT REGION, YR || ':' || QTR, SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES GROUP BY REGION, YR, QTR",
         [](const auto& r) { return r[0] + ";" + r[1]; }},
        {"SELECT REGION, YR, SUM(AMOUNT), SUM(QTY), COUNT(*) FROM CUBE_SALES GROUP BY REGION, YR",
         [](const auto& r) { return r[0] + ";" + r[1]; }},
    };
    std::size_t checked = 0;
    for (const auto& level : levels) {
        for (const auto& row : query(level.sql)) {
            const std::string key = level.key(row);
            const std::size_t n = row.size();
            const std::string expected = std::to_string(hundredths(row[n - 3])) + ";" +
                                         std::to_string(hundredths(row[n - 2])) + ";" + row[n - 1];
            const auto it = cells.find(key);
            ASSERT_NE(it, cells.end()) << key;
            EXPECT_EQ(it->second, expected) << level.sql << " at " << key;
            ++checked;
        }
    }
    // The loop proves that each database group is in the store; this proves the reverse, that the
    // store has no further cells. The levels give 1 + 3 + 2 + 4 + 6 + 5 = 21 groups.
    EXPECT_EQ(cells.size(), checked) << "every cell is one of the database's groups";
}

// Members holding ":" (the level separator of a path), "\" and "@" in a flat and a path
// dimension: the files carry them escaped, the builder keeps every member whole, and the store's
// totals are the database's.
TEST_F(CubeProgram, MembersHoldingTheFilesSeparators) {
    const Result r = run("colons", cube("startqry=SELECT 'http://' || REGION || ':80', YR, CASE WHEN QTR = 'Q1' "
                                        "THEN 'a:b' WHEN QTR = 'Q2' THEN 'a\\b' ELSE QTR END, AMOUNT FROM CUBE_SALES\n"
                                        "startbrk=2;1;2\ndim=site;time\nmeas=amount\n"));
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out << r.err;
    const std::string data = cube_file("colons", "colons.dat");
    // A backslash marks a ":" that belongs to a value, while the bare ":" after 2001 still parts
    // the year from the quarter. The query has no ORDER BY, so single lines are looked up here and
    // the file isn't compared as a whole.
    EXPECT_NE(data.find("\nhttp\\://East\\:80;2001:a\\:b;1025\n"), std::string::npos) << data;
    EXPECT_NE(data.find("\nhttp\\://East\\:80;2001:a\\\\b;2050\n"), std::string::npos) << data;
    EXPECT_EQ(cube_file("colons", "site.hie"),
              "\"site\" @\n\"All site\" \"http\\://East\\:80\" \"http\\://North\\:80\" \"http\\://West\\:80\" \n"
              "\"http\\://East\\:80\"\n\"http\\://North\\:80\"\n\"http\\://West\\:80\"\n");
    // Members are sorted within their year by character code: "a:b" comes before "a\b" in 2001,
    // and "Q3" before "a:b" in 2002 because capitals precede small letters.
    EXPECT_EQ(cube_file("colons", "time.hie"),
              "\"time\" @\n\n\"All time\" \"2001\" \"2002\" \n\n"
              "\"2001\" \"a\\:b:2001\" \"a\\\\b:2001\" \n\"2002\" \"Q3:2002\" \"a\\:b:2002\" \n\n"
              "\"a\\:b:2001@a\\:b\" \n\"a\\\\b:2001@a\\\\b\" \n\"Q3:2002@Q3\" \n\"a\\:b:2002@a\\:b\" \n\n");
    const std::map<std::string, std::string> cells = store_cells(cube_file("colons", "colons.cst"));
    // Rebuilds the escaped form independently of the program: "a:b" becomes "a\:b" and "a\b"
    // becomes "a\\b". Only these two characters are handled, as the values of this test hold no
    // other separator.
    const auto member = [](std::string text) {
        std::string out;
        for (char c : text) {
            if (c == ':' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    // Must stay the same expression as in the definition above, or the database's groups would no
    // longer be the store's members.
    const std::string quarter = "CASE WHEN QTR = 'Q1' THEN 'a:b' WHEN QTR = 'Q2' THEN 'a\\b' ELSE QTR END";
    std::size_t checked = 0;
    for (const auto& row : query("SELECT 'http://' || REGION || ':80', YR, " + quarter +
                                 ", SUM(AMOUNT), COUNT(*) FROM CUBE_SALES GROUP BY 1, 2, 3")) {
        // Each value is escaped before joining, so the ";" between the dimensions and the ":"
        // between year and quarter remain bare separators.
        const std::string key = member(row[0]) + ";" + row[1] + ":" + member(row[2]);
        const auto it = cells.find(key);
        ASSERT_NE(it, cells.end()) << key;
        EXPECT_EQ(it->second, std::to_string(hundredths(row[3])) + ";" + row[4]) << key;
        ++checked;
    }
    // The fixture has six different combinations of region, year and quarter. The count also keeps
    // the test from passing when the query returns nothing and the loop never runs.
    EXPECT_EQ(checked, 6u);
    // JSON escapes the backslash once more, so the store's "a\:b" appears here as "a\\:b". The
    // cell sums the two East rows, 10.25 + 0.99 = 11.24.
    EXPECT_NE(cube_file("colons", "colons.json").find("[\"http\\\\://East\\\\:80\",\"2001:a\\\\:b\",11.24,2]"),
              std::string::npos)
        << cube_file("colons", "colons.json");
}

// A cube of many rows: its data and value files are written in blocks, and every row's line
// must be there once, in the query's order, across the block boundaries.
TEST_F(CubeProgram, ManyRowsReachEveryFileInOrder) {
    // Joining the seven rows with themselves five times gives 7^5 = 16807 rows. The sort covers
    // each selected column, so rows that tie are identical and their order can't change the text.
    // The definition and the checking query share this string to get the same sequence.
    const std::string from =
        " FROM CUBE_SALES a, CUBE_SALES b, CUBE_SALES c, CUBE_SALES d, CUBE_SALES e"
        " ORDER BY a.REGION, b.YR, c.QTR, d.AMOUNT, e.QTY";
    const Result r = run("many", cube("startqry=SELECT a.REGION, b.YR, c.QTR, d.AMOUNT, e.QTY" + from +
                                      "\nstartbrk=3;1;1;1\ndim=region;yr;qtr\nmeas=amount;qty\n"));
    ASSERT_NE(r.out.find("htmlfile="), std::string::npos) << r.out << r.err;
    std::string dat = ";4;Measure\nregion;yr;qtr;amount;qty\n";
    std::string values[3];
    std::size_t rows = 0;
    // The database does the scaling and the NULL replacement, which yields the numbers the data
    // file should hold. Sorting still uses the plain columns, so both queries agree on where the
    // NULL quantities come.
    for (const auto& row :
         query("SELECT a.REGION, b.YR, c.QTR, d.AMOUNT * 100, COALESCE(e.QTY * 100, -2147483647)" + from)) {
        dat += row[0] + ";" + row[1] + ";" + row[2] + ";" + std::to_string(std::llround(std::atof(row[3].c_str()))) +
               ";" + std::to_string(std::llround(std::atof(row[4].c_str()))) + "\n";
        // Each dimension's value file has one line per row, repeats included, unlike the hierarchy
        // file, which names a member once.
        for (int i = 0; i < 3; ++i) values[i] += row[static_cast<std::size_t>(i)] + "\n";
        ++rows;
    }
    ASSERT_EQ(rows, 16807u);
    // Makes sure the data exceeds 262144 bytes; with a smaller fixture the comparison would pass
    // without crossing the block boundaries it is meant to cover.
    ASSERT_GT(dat.size(), 4u * 65536) << "several blocks of the data file";
    // Compared as a plain truth value so that a failure doesn't print two texts of this size.
    EXPECT_TRUE(cube_file("many", "many.dat") == dat) << "the data file differs";
    const char* names[] = {"region.hdt", "yr.hdt", "qtr.hdt"};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cube_file("many", names[i]) == values[i]) << names[i] << " differs";
    EXPECT_EQ(cube_file("many", "yr.hie"), "\"yr\" @\n\"All yr\" \"2001\" \"2002\" \n\"2001\"\n\"2002\"\n");
}

// A dimension of thousands of members (every one a distinct value): each is in its hierarchy
// once, sorted, however often and in whatever order the rows repeat it.
TEST_F(CubeProgram, ManyMembersEachOnceInTheHierarchy) {
    // Three amounts and a quantity, seven different values each, give 7^4 = 2401 members. COALESCE
    // turns the NULL quantity into 0, which no row uses, so it counts as a seventh value and keeps
    // the member from being NULL.
    const std::string member = "a.AMOUNT || '/' || b.AMOUNT || '/' || c.AMOUNT || '/' || COALESCE(d.QTY, 0)";
    const std::string from = " FROM CUBE_SALES a, CUBE_SALES b, CUBE_SALES c, CUBE_SALES d, CUBE_SALES e";
    // The fifth table repeats each member seven times. Sorting by its quantity first puts the
    // repeats far apart, so dropping only adjacent duplicates would not be enough.
    const Result r = run("members", cube("startqry=SELECT " + member + ", e.AMOUNT" + from + " ORDER BY e.QTY, d.AMOUNT" +
                                         "\nstartbrk=1;1\ndim=member\nmeas=amount\n"));
    ASSERT_NE(r.out.find("htmlfile="), std::string::npos) << r.out << r.err;
    std::string hie = "\"member\" @\n\"All member\" ";
    std::string lines;
    std::size_t members = 0;
    for (const auto& row : query("SELECT DISTINCT " + member + from + " ORDER BY 1")) {
        hie += "\"" + row[0] + "\" ";
        lines += "\"" + row[0] + "\"\n";
        ++members;
    }
    ASSERT_GT(members, 1000u);
    EXPECT_TRUE(cube_file("members", "member.hie") == hie + "\n" + lines) << "the hierarchy differs";
}

TEST_F(CubeProgram, RefusedDefinitionsAndValues) {
    // Some cases pin down the order or reach of the checks. The eight-dimension case also has too
    // few names, yet the limit must be reported. In the two path cases the offending value sits in
    // the last row, West 2002, after East has already brought in the year 2002, so a check made
    // only when a year is new would miss it.
    const struct {
        const char* name;
        std::string definition;
        const char* message;
    } cases[] = {
        {"colliding names", cube(QUERY + "startbrk=2;1;2\ndim=a.region;b.region\nmeas=amount;qty\n"),
         "both name the cube file region.hie"},
        {"a dimension named like the measure file", cube(QUERY + "startbrk=2;1;2\ndim=Measure;time\nmeas=amount;qty\n"),
         "can't name a cube file"},
        {"a value with a line feed",
         cube("startqry=SELECT 'East' || char(10) || 'x', YR, AMOUNT FROM CUBE_SALES\nstartbrk=2;1;1\n"
              "dim=region;yr\nmeas=amount\n"),
         "value \"East\\nx\" holds a line break"},
        {"a semicolon in the last row's path, its upper level seen before",
         cube("startqry=SELECT REGION, YR, CASE WHEN REGION = 'West' AND YR = '2002' THEN QTR || ';x' ELSE QTR END, "
              "AMOUNT FROM CUBE_SALES ORDER BY 1, 2\nstartbrk=2;1;2\ndim=region;time\nmeas=amount\n"),
         "value \"Q1;x\" holds \";\""},
        {"an empty value after the same path's upper level",
         cube("startqry=SELECT REGION, YR, CASE WHEN REGION = 'West' AND YR = '2002' THEN NULL ELSE QTR END, "
              "AMOUNT FROM CUBE_SALES ORDER BY 1, 2\nstartbrk=2;1;2\ndim=region;time\nmeas=amount\n"),
         "Error: QUOR-0342: Dimension contain null value, can't generate cube"},
        {"a quote in a value",
         cube("startqry=SELECT REGION || '\"', AMOUNT FROM CUBE_SALES\nstartbrk=1;1\ndim=region\nmeas=amount\n"),
         "holds \"\"\""},
        {"eight dimensions", cube(QUERY + "startbrk=8;1;1;1;1;1;1;1;1\ndim=a\nmeas=m\n"),
         "Error: QUOR-0331: Too many dimensions, max allow = 7"},
        {"names against dimensions", cube(QUERY + "startbrk=2;1;2\ndim=a;b;c\nmeas=amount;qty\n"),
         "Error: Dimension column error startbrk=(2), dim=(3) mismatched"},
        {"select list against dimensions and measures", cube(QUERY + "startbrk=2;1;1\ndim=a;b\nmeas=amount;qty\n"),
         "Error: QUOR-0334: select-list items (5), dim+measure is 4 mismatched"},
        {"no rows",
         cube("startqry=SELECT REGION, AMOUNT FROM CUBE_SALES WHERE 1 = 0\nstartbrk=1;1\ndim=region\nmeas=amount\n"),
         "Error: QUOR-0311: Query returns no row, can't generate cube"},
        {"an empty dimension value",
         cube("startqry=SELECT NULL, AMOUNT FROM CUBE_SALES\nstartbrk=1;1\ndim=region\nmeas=amount\n"),
         "Error: QUOR-0342: Dimension contain null value, can't generate cube"},
    };
    // The cases share one report name, each replacing the last. A refusal needs three signs: its
    // message, no page announced, and the job reported as unsuccessful.
    for (const auto& c : cases) {
        const Result r = run("bad", c.definition);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ":\n" << r.out;
        EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << c.name;
        EXPECT_NE(r.out.find("Schedule job ran unsuccessfully"), std::string::npos) << c.name;
    }

    // A builder's error line fails the run.
    home_->write("fakejava", "#!/bin/sh\necho 'error: store disk full'\n");
    fs::permissions(home_->path("fakejava"), fs::perms::owner_all);
    home_->append_config("JAVAPATH=" + home_->path("fakejava").string());
    const Result r = run("broken", cube(GOOD));
    EXPECT_NE(r.out.find("Error: QUOR-0314: error: store disk full"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("htmlfile="), std::string::npos);
    // A builder that leaves no store and no error line still fails.
    home_->write("fakejava", "#!/bin/sh\necho 'building'\n");
    const Result quiet = run("broken", cube(GOOD));
    EXPECT_NE(quiet.out.find("Error: QUOR-0314: building"), std::string::npos) << quiet.out;
}

TEST_F(CubeProgram, OlapRunCopiesTheAppletBlock) {
    fs::create_directories(home_->path("olap/server"));
    home_->append_config("OLAPHOME=" + home_->path("olap").string());
    const Result r = run("olap", cube(GOOD));
    EXPECT_NE(r.out.find("\nhtmlfile=quorvmb/drovenix/user/demo/cube/olap.html\n"), std::string::npos) << r.out;
    const std::string page = home_->read("drovenix/user/demo/cube/olap.html");
    EXPECT_NE(page.find("code=quorvmb.VembOLAP.VOApplet"), std::string::npos) << page;
    for (const char* param : {"<param name=database value=\"olap\">\n", "<param name=dim1 value=@region.hie>\n",
                              "<param name=dim3 value=@Measure.hie>\n", "<param name=axisorder value=\"1,2,3\">\n"})
        EXPECT_NE(page.find(param), std::string::npos) << param << "\n" << page;
    // Read together with the log check below: the log keeps the "<applet>" line, while the page
    // gets the parameter lines without it.
    EXPECT_EQ(page.find("<applet>\n"), std::string::npos) << "the block's own markers are not copied";
    EXPECT_TRUE(page.ends_with("</HTML>\n"));
    EXPECT_NE(cube_file("olap", "olap.log").find("<applet>"), std::string::npos);

    // An OLAP home that is not there: the shell's complaint is the log's last line.
    home_->append_config("OLAPHOME=" + home_->path("no-such-olap").string());
    const Result bad = run("olapbad", cube(GOOD));
    EXPECT_NE(bad.out.find("Error: QUOR-1714:"), std::string::npos) << bad.out;
    EXPECT_EQ(bad.out.find("htmlfile="), std::string::npos) << bad.out;
}

}  // namespace

// A drill chart hands its one-dimension cube to the real builder, which accepts its files
// and stores the sums of the last break level.
namespace {

TEST_F(CubeProgram, DrillChartRunsTheRealBuilder) {
    // Column 3 is summed at break level 2, giving one total for each year within a region. The
    // output goes to the html folder, not the cube folder, so the files are read by full path
    // here.
    const Result r = run("dc", "report-start\nstartqry=SELECT REGION, YR, AMOUNT FROM CUBE_SALES ORDER BY 1, 2\n"
                               "startcol=Region;Year;Amount\nstartbrk=2;1;1\nstartfun=r_sum;3;2\nrepstyle=6\n"
                               "report-end\n");
    EXPECT_NE(r.out.find("\nhtmlfile=quorvmb/drovenix/user/demo/html/dc.html\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out;
    const fs::path dir = home_->path("drovenix/user/demo/html/dc");
    EXPECT_EQ(home_->read("drovenix/user/demo/html/dc/dc.log"), "");
    const std::string store = home_->read("drovenix/user/demo/html/dc/dc.cst");
    // East 2001 holds 10.25 + 20.5 + 0.99; the store keeps the data file's hundredths.
    EXPECT_NE(store.find("2001(East)"), std::string::npos) << store;
    EXPECT_NE(store.find("3174"), std::string::npos) << store;
}

// Break values holding ":" ";" and "@" are carried in the member form of the cube files, and
// the drill-across file names each member as the hierarchy file does, for the viewer's call.
// A quote, which the hierarchy file can't carry, is refused before the builder runs.
TEST_F(CubeProgram, DrillChartMembersHoldingSeparators) {
    // The closing marker is left off so that it can be added at the call. Only East gets the value
    // with ";" and "@", and detail=1 goes with the drill-across file checked below.
    const std::string head = "report-start\nstartqry=SELECT CASE WHEN REGION = 'East' THEN 'E;a@st' ELSE REGION END, "
                             "'http://' || YR, AMOUNT FROM CUBE_SALES ORDER BY 1, 2\n"
                             "startcol=Region;Year;Amount\nstartbrk=2;1;1\nstartfun=r_sum;3;2\nrepstyle=6\ndetail=1\n";
    const Result r = run("dcsep", head + "report-end\n");
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out << r.err;
    const std::string dir = "drovenix/user/demo/html/";
    const std::string data = home_->read(dir + "dcsep/dcsep.dat");
    EXPECT_NE(data.find("\nhttp\\://2001(E\\;a\\@st);3174\n"), std::string::npos) << data;
    const std::string hie = home_->read(dir + "dcsep/Region.hie");
    // The bare "@" parts the member from its short name, while the "\@" inside belongs to the
    // value; without the backslash the line would split at the wrong place.
    EXPECT_NE(hie.find("\n\"http\\://2001(E\\;a\\@st)@http\\://2001\"\n"), std::string::npos) << hie;
    EXPECT_NE(hie.find("\n\"E\\;a\\@st\" \"http\\://2001(E\\;a\\@st)\" \"http\\://2002(E\\;a\\@st)\" \n"),
              std::string::npos)
        << hie;
    const std::string mat = home_->read(dir + "dcsep.mat");
    // East's 2002 is the second group in the query's order, which matches the number in its page's
    // name.
    EXPECT_NE(mat.find("http\\://2002(E\\;a\\@st);" + home_->path(dir + "dcsep__m2.htm").string() + "\n"),
              std::string::npos)
        << mat;
    // The builder keeps each member whole: one field, its own sum.
    const std::string store = home_->read(dir + "dcsep/dcsep.cst");
    // The row count is 1 although three table rows make up the sum, because the chart hands the
    // builder one line already totalled for the group.
    EXPECT_NE(store.find("\nhttp\\://2001(E\\;a\\@st);3174;1\n"), std::string::npos) << store;

    // The quote is appended to each region, and the sort brings East first, so the message names
    // East's value along with the column title.
    const Result bad = run("dcquote", "report-start\nstartqry=SELECT REGION || '\"', YR, AMOUNT FROM CUBE_SALES "
                                      "ORDER BY 1, 2\nstartcol=Region;Year;Amount\nstartbrk=2;1;1\nstartfun=r_sum;3;2\n"
                                      "repstyle=6\nreport-end\n");
    EXPECT_NE(bad.out.find("Error: The Region value \"East\"\" holds \"\"\", which the drill chart's files can't carry"),
              std::string::npos)
        << bad.out;
    EXPECT_EQ(bad.out.find("htmlfile="), std::string::npos) << bad.out;
}

}  // namespace
