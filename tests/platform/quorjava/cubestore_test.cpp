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
