// The drill-down report on the fixture shop table: page trees with detail pages, CSV detail
// files and no details, detail tables split by rowpages, an empty result, a compound member,
// the break-level checks, and a walk of every link from the top page.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <set>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace {

using namespace engine_test;

constexpr const char* region_city_amount = "select region, city, amount from shop order by region, city, amount";

struct DrillCase {
    const char* name;  // also the golden file stem
    std::string sql;
    std::function<void(INPUT&)> setup;
    std::vector<std::string> files;
};

// Every link target named in the pages of an output, as bare file names.
std::set<std::string> link_targets(const std::string& text) {
    std::set<std::string> out;
    static const std::regex href("HREF=\"([^\"]*)\"", std::regex::icase);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator(); ++it) {
        std::string url = (*it)[1];
        out.insert(url.substr(url.rfind('/') + 1));
    }
    return out;
}

TEST(DrillReport, PageTreesMatchGoldenFiles) {
    EngineHome h;
    const std::vector<DrillCase> cases = {
        // One level: the top page links to one detail page per region, each leading back up.
        {"one_level", region_city_amount,
         [](INPUT& in) {
             in.repstyle = STYLE_DRILL;
             in.startbrk = "1;1";
             in.startcol = "Region;City;Amount";
             in.startfun = "r_sum;3;1;r_count;3;1;r_sum;3;0;r_count;3;0";
             in.detail = 1;
         },
         {"one_level.html", "one_level__0_1.htm", "one_level__0_2.htm"}},
        // Two levels, CSV details: the level pages link to CSV files whose lines begin with
        // the city ("NULL VALUE" where it is empty).
        {"two_levels_csv",
         "select region, case when city = 'Reno' then null else city end, product, amount from shop "
         "order by region, 2, product",
         [](INPUT& in) {
             in.repstyle = STYLE_DRILL;
             in.startbrk = "2;1;1";
             in.startcol = "Region;City;Product;Amount";
             in.startfun = "r_sum;4;2;r_sum;4;1";
             in.detail = 2;
         },
         {"two_levels_csv.html", "two_levels_csv__0_1.csv", "two_levels_csv__0_2.csv", "two_levels_csv__0_3.csv",
          "two_levels_csv__0_4.csv", "two_levels_csv__2_1.htm", "two_levels_csv__2_2.htm"}},
        // No details: the deepest values carry an empty link.
        {"no_detail", region_city_amount,
         [](INPUT& in) {
             in.repstyle = STYLE_DRILL;
             in.startbrk = "2;1;1";
             in.startcol = "Region;City;Amount";
             in.startfun = "r_sum;3;2;r_sum;3;1";
             in.detail = 0;
         },
         {"no_detail.html", "no_detail__2_1.htm", "no_detail__2_2.htm"}},
        // Two detail rows a table: East's four rows fill two tables, each with its header.
        {"split_tables", region_city_amount,
         [](INPUT& in) {
             in.repstyle = STYLE_DRILL;
             in.startbrk = "1;1";
             in.startcol = "Region;City;Amount";
             in.rowpages = 2;
         },
         {"split_tables.html", "split_tables__0_1.htm", "split_tables__0_2.htm"}},
        {"no_rows", "select region, city, amount from shop where qty > 100",
         [](INPUT& in) {
             in.repstyle = STYLE_DRILL;
             in.startbrk = "1;1";
             in.startcol = "Region;City;Amount";
             in.startfun = "r_sum;3;1";
         },
         {"no_rows.html"}},
    };
    for (const DrillCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_drill_report(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/html/" + std::string(c.name) + ".html\n");
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) expect_golden(std::string("drill/") + f, slurp(h.html(f)));
        // Every link resolves to a written file of the tree.
        for (const std::string& f : c.files) {
            for (const std::string& target : link_targets(slurp(h.html(f))))
                EXPECT_TRUE(fs::exists(h.html(target))) << f << " links to " << target;
        }
        // The run's own settings do not outlive it.
        EXPECT_EQ(h.in.onepage, 0);
        EXPECT_EQ(h.in.pagenum, 1);
    }
}

TEST(DrillReport, RefusesBadBreakLevels) {
    EngineHome h;
    std::string deep = "31";
    for (int i = 0; i < 31; ++i) deep += ";1";
    struct Case {
        const char* name;
        std::string sql;
        std::string startbrk;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"city_alone", "select region, city, amount from shop order by region, city", "1;2",
         "Error: QUOR-0353: User error, Break that has more than one columns must be one-to-one for drill report, "
         "just break the columns into separate break level\n"},
        {"too_deep", region_city_amount, deep, "Error: A drill report allows at most 30 break levels\n"},
        {"no_breaks", region_city_amount, "",
         "Error: QUOR-0388: No break columns exist, At least one break column is required\n"},
        {"all_breaks", region_city_amount, "2;2;1",
         "Error: QUOR-0375: Need at least one detail column for break report\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, c.name);
        h.in.repstyle = STYLE_DRILL;
        h.in.startbrk = c.startbrk;
        h.in.startcol = "Region;City;Amount";
        const Outcome o = run_captured([&] { return process_drill_report(&h.in, 0); });
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.error, 1);
        EXPECT_EQ(h.in.errmsg, c.message);
        if (c.startbrk == deep) {
            EXPECT_TRUE(h.files(c.name).empty());
        }
    }
}

TEST(DrillReport, CompoundMemberNamesItsPagesAndLeavesTheSharedPageOpen) {
    EngineHome h;
    const fs::path shared_path = fs::path(h.in.dochome) / "shared.html";
    File shared(shared_path, "w");
    ASSERT_TRUE(shared);
    struct Case {
        const char* name;
        std::string sql;
        int rc;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"member", region_city_amount, 0, {"member__d3_0_1.htm", "member__d3_0_2.htm"}},
        // A database error: no SQL error page for a member, and the shared page stays open.
        {"member_error", "select nosuch from shop", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, c.name);
        h.in.repstyle = STYLE_DRILL;
        h.in.startbrk = "1;1";
        h.in.startcol = "Region;City;Amount";
        h.in.compound = 1;
        h.in.compound_out = shared.get();
        const Outcome o = run_captured([&] { return process_drill_report(&h.in, 3); });
        EXPECT_EQ(o.rc, c.rc) << h.in.errmsg;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(h.files(c.name), c.files);
        EXPECT_EQ(h.in.compound_out, shared.get());
        EXPECT_GE(std::fputs("<P>after the member</P>\n", shared.get()), 0);
        EXPECT_EQ(std::fflush(shared.get()), 0);
    }
    const std::string text = slurp(shared_path);
    EXPECT_NE(text.find("member__d3_0_2.htm"), std::string::npos);
    EXPECT_NE(text.find("<P>after the member</P>\n<P>after the member</P>\n"), std::string::npos);
}

}  // namespace
