// The cube builder's store from a data file: every level of every dimension summed, whatever
// the data file's line ends and however long its lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cubestore.h"
#include "launcher.h"
#include "support/files.h"

namespace {

using test_support::spit;

namespace fs = std::filesystem;

// A cube folder of three dimensions (r, t, p) and two measures (m, n) whose data file is given.
class CubeFolder {
public:
    CubeFolder() {
        std::string t = (fs::temp_directory_path() / "quorcube-XXXXXX").string();
        dir_ = mkdtemp(t.data());
        spit(dir_ / "c.str", "\"/htdocs/kelui/\"\n0\n\"c\" \"DBengine\" \".\" \"r\" \"t\" \"p\" \"Measure\"");
        for (const char* d : {"r", "t", "p"}) spit(dir_ / (std::string(d) + ".hie"), "\"" + std::string(d) + "\" @\n");
        spit(dir_ / "Measure.hie", "\"Measure\"\n\n\"m\"\n\"n\"\n");
    }
    ~CubeFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Builds the store from the rows after the data file's two head lines: 0 or -1 with error.
    int build(const std::string& rows, std::string& error) const {
        spit(dir_ / "c.dat", ";4;Measure\nr;t;p;m;n\n" + rows);
        Invocation call;
        call.class_name = "quorvmb.CubeStore.BuildStore";
        call.args = {"2003", "c", "-", (dir_ / "c.str").string()};
        error.clear();
        return build_cube_store(call, error);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

}  // namespace

TEST(CubeStore, EveryLevelSummedFromTheDataFile) {
    std::string t = (fs::temp_directory_path() / "quorcube-XXXXXX").string();
    const fs::path dir = mkdtemp(t.data());
    spit(dir / "c.str", "\"/htdocs/kelui/\"\n0\n\"c\" \"DBengine\" \".\" \"r\" \"t\" \"p\" \"Measure\"");
    for (const char* d : {"r", "t", "p"}) spit(dir / (std::string(d) + ".hie"), "\"" + std::string(d) + "\" @\n");
    spit(dir / "Measure.hie", "\"Measure\"\n\n\"m\"\n\"n\"\n");
    const std::string head = ";4;Measure\nr;t;p;m;n\n";
    // A member longer than any read buffer, on a line ended by "\r\n" and on one ended by "\n".
    for (const char* end : {"\r\n", "\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
        const std::string long_member(70000, 'X');
        spit(dir / "c.dat", head + long_member + ";2002:Q1;A;25;4" + end +
                                "E;2001:Q1;A;100;1\n\nE;2001:Q1;A;50;2\r\nW;2001:Q2;B;-2147483647;3");  // no line end
        Invocation call;
        call.class_name = "quorvmb.CubeStore.BuildStore";
        call.args = {"2003", "c", "-", (dir / "c.str").string()};
        std::string error;
        ASSERT_EQ(build_cube_store(call, error), 0) << error;
        CubeStoreContents store;
        ASSERT_EQ(read_cube_store((dir / "c.cst").string(), store, error), 0) << error;
        EXPECT_EQ(store.measures, (std::vector<std::string>{"m", "n"}));
        // Members by region: 4 (3 and the whole); the three rows' cells and all their uppers.
        EXPECT_EQ(store.cells.size(), 32u);
        struct Expected {
            std::string key;
            long long m, n, rows;
        } expected[] = {
            {"@;@;@", 175, 10, 4},
            {"E;2001:Q1;A", 150, 3, 2},
            {"E;@;@", 150, 3, 2},
            {"W;2001;@", 0, 3, 1},
            {"@;2001;@", 150, 6, 3},
            {"@;@;A", 175, 7, 3},
            {long_member + ";2002;A", 25, 4, 1},
            {long_member + ";@;@", 25, 4, 1},
        };
        for (const Expected& e : expected) {
            const auto it = store.cells.find(e.key);
            ASSERT_NE(it, store.cells.end()) << e.key.substr(0, 40);
            EXPECT_EQ(it->second.sums, (std::vector<long long>{e.m, e.n})) << e.key.substr(0, 40);
            EXPECT_EQ(it->second.rows, e.rows) << e.key.substr(0, 40);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Rows the builder refuses, each with the line and the reason it names; a refused run leaves
// no store.
TEST(CubeStore, RefusedRowsNameTheirLine) {
    const CubeFolder cube;
    const std::string good = "E;2001:Q1;A;1;2\n";
    const struct {
        std::string rows;
        const char* reason;
    } cases[] = {
        {good + "E;2001:Q1;A;1\n", "c.dat line 4 does not have 5 fields"},
        {good + "E;2001:Q1;A;1;2;3\n", "c.dat line 4 does not have 5 fields"},
        // An escaped ";" is no field end; a "\" that ends the line escapes nothing.
        {good + "E;2001:Q1;A;1\\;2\n", "c.dat line 4 does not have 5 fields"},
        {good + "E;2001:Q1;A;1;2\\\n", "c.dat line 4 has the measure value \"2\\\", not a number"},
        {good + "E;2001:Q1;A;1;2\\;\n", "c.dat line 4 has the measure value \"2\\;\", not a number"},
        {good + ";2001:Q1;A;1;2\n", "c.dat line 4 has an empty member of r"},
        {good + "E;;A;1;2\n", "c.dat line 4 has an empty member of t"},
        {good + "E;2001;A;1;2\n", "c.dat line 4 gives t 1 levels, not 2"},
        // A member first seen as the upper level of another is still one level deep.
        {good + "E;2001:Q1:x;A;1;2\n", "c.dat line 4 gives t 3 levels, not 2"},
        {good + "E;2001:Q1;A:x;1;2\n", "c.dat line 4 gives p 2 levels, not 1"},
        {good + "E;2001:Q1;A;12a;2\n", "c.dat line 4 has the measure value \"12a\", not a number"},
        {good + "E;2001:Q1;A;1;+5\n", "c.dat line 4 has the measure value \"+5\", not a number"},
        {good + "E;2001:Q1;A;;2\n", "c.dat line 4 has the measure value \"\", not a number"},
        {good + "E;2001:Q1;A;-;2\n", "c.dat line 4 has the measure value \"-\", not a number"},
        {good + "E;2001:Q1;A; 5;2\n", "c.dat line 4 has the measure value \" 5\", not a number"},
        {good + "E;2001:Q1;A;1.5;2\n", "c.dat line 4 has the measure value \"1.5\", not a number"},
        {good + "E;2001:Q1;A;9223372036854775808;2\n",
         "c.dat line 4 has the measure value \"9223372036854775808\", not a number"},
        {good + "E;2001:Q1;A;-9223372036854775809;2\n",
         "c.dat line 4 has the measure value \"-9223372036854775809\", not a number"},
        {good + "\nE;2001:Q1:x;A;1;2\n", "c.dat line 5 gives t 3 levels, not 2"},
        // Sums past the largest integer: in one cell, and only where cells meet at an upper level.
        {"E;2001:Q1;A;1;9223372036854775807\nE;2001:Q1;A;1;1\n",
         "c.dat line 4 takes the sum of n beyond the largest a cube holds"},
        {"E;2001:Q1;A;-9223372036854775807;1\nW;2001:Q1;A;-2;1\n",
         "c.dat sums m beyond the largest a cube holds"},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(cube.path("c.cst"), ec);
        std::string error;
        EXPECT_EQ(cube.build(c.rows, error), -1) << c.rows;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.rows << "\n" << error;
        EXPECT_FALSE(fs::exists(cube.path("c.cst"))) << c.rows;
    }
}

// Measure texts at the edges of what the data file holds: the widest integers, leading zeros,
// negative zero and the empty-measure mark.
TEST(CubeStore, MeasureTextsAtTheirEdges) {
    const CubeFolder cube;
    const struct {
        const char* rows;
        const char* key;
        long long m, n, rows_in_cell;
    } cases[] = {
        // Alone, as any sum with them would leave the range.
        {"E;2001:Q1;A;9223372036854775807;-9223372036854775808\n", "E;2001:Q1;A", 9223372036854775807LL,
         -9223372036854775807LL - 1, 1},
        {"E;2001:Q1;B;007;-0\n", "E;2001:Q1;B", 7, 0, 1},
        {"E;2001:Q1;C;-2147483647;-2147483646\nE;2001:Q1;C;0000000000000000000000012;-000000000000000000000001\n",
         "E;2001:Q1;C", 12, -2147483647, 2},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_EQ(cube.build(c.rows, error), 0) << c.rows << error;
        CubeStoreContents store;
        ASSERT_EQ(read_cube_store(cube.path("c.cst").string(), store, error), 0) << error;
        const auto it = store.cells.find(c.key);
        ASSERT_NE(it, store.cells.end()) << c.key;
        EXPECT_EQ(it->second.sums, (std::vector<long long>{c.m, c.n})) << c.rows;
        EXPECT_EQ(it->second.rows, c.rows_in_cell) << c.rows;
    }
}

// Members in the cube files' member form: a "\" takes the character after it, so a member's
// own ":" is no level and its own ";" no field; the store and its reader keep the form.
TEST(CubeStore, EscapedMembersStayWhole) {
    const CubeFolder cube;
    const struct {
        const char* rows;
        const char* key;
        long long m, n, rows_in_cell;
    } cases[] = {
        {"http\\://x;2001:Q\\:1;A;5;1\nx;2001:Q2;A;7;2\n", "http\\://x;2001:Q\\:1;A", 5, 1, 1},
        {"http\\://x;2001:Q\\:1;A;5;1\nx;2001:Q2;A;7;2\n", "@;2001;@", 12, 3, 2},
        {"a\\;b;2001:Q1;c\\\\;5;1\na\\;b;2001:Q1;c\\\\;1;1\n", "a\\;b;2001:Q1;c\\\\", 6, 2, 2},
        {"a\\;b;2001:Q1;c\\\\;5;1\na\\;b;2001:Q1;c\\\\;1;1\n", "a\\;b;@;@", 6, 2, 2},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_EQ(cube.build(c.rows, error), 0) << c.rows << error;
        CubeStoreContents store;
        ASSERT_EQ(read_cube_store(cube.path("c.cst").string(), store, error), 0) << error;
        const auto it = store.cells.find(c.key);
        ASSERT_NE(it, store.cells.end()) << c.key;
        EXPECT_EQ(it->second.sums, (std::vector<long long>{c.m, c.n})) << c.key;
        EXPECT_EQ(it->second.rows, c.rows_in_cell) << c.key;
    }
    // An escaped ":" is no level: beside a member of one level, the builder does not refuse it.
    std::string error;
    EXPECT_EQ(cube.build("a\\:b;2001:Q1;A;1;1\nx;2001:Q1;A;1;1\n", error), 0) << error;
    EXPECT_EQ(cube.build("a:b;2001:Q1;A;1;1\nx;2001:Q1;A;1;1\n", error), -1);
    EXPECT_NE(error.find("c.dat line 4 gives r 1 levels, not 2"), std::string::npos) << error;
}
