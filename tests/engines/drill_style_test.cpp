// The drill-to-style report on the fixture shop table: the sub-style checks, master-detail
// pages under a drill list, break-report tables split by rowpages, n-tier page names with
// awkward values and a colliding pair, and the ".dsc" page list.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace {

using namespace engine_test;

constexpr const char* shop_sql =
    "select region, city, product, qty, amount from shop order by region, city, product, amount";

TEST(DrillToStyle, RefusesBadSubstyles) {
    EngineHome h;
    struct Case {
        std::string substyle;
        std::string message;
    };
    const std::string sq1621 = "Error: QUOR-1621: Substyle Report need to begin at least at second break\n";
    const std::vector<Case> cases = {
        {"1;1|0", sq1621},
        {"1;3", sq1621},
        {"1", sq1621},
        {"0;2|3", "Error: QUOR-1620: Only one sub report style allow.\n"},
        {"1;2|6",
         "Error: QUOR-1622: Only master detail report, form, label, drill, and break style allow in substyle "
         "report.\n"},
        {"", "Error: QUOR-1675: Substyle is not set.\n"},
        // Two break levels cannot start a sub-style at level 3.
        {"1;3|0", "Error: QUOR-0325: Number of break < sub level\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("substyle=" + c.substyle);
        h.fresh(shop_sql, "bad_substyle");
        h.in.repstyle = STYLE_SUBSTYLE_DRILL;
        h.in.substyle = c.substyle;
        h.in.startbrk = "2;1;1";
        h.in.startcol = "Region;City;Product;Qty;Amount";
        const Outcome o = run_captured([&] { return process_drill_to_style(&h.in, 0); });
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.error, 1);
        EXPECT_EQ(h.in.errmsg, c.message);
    }
}

struct StyleCase {
    const char* name;  // also the golden file stem
    std::string sql;
    std::function<void(INPUT&)> setup;
    std::vector<std::string> files;  // in the user's html folder, n-tier pages with their folder
};

TEST(DrillToStyle, PageTreesMatchGoldenFiles) {
    EngineHome h;
    const std::vector<StyleCase> cases = {
        // Level 1 a drill list, from level 2 on master rows and detail tables; the level-1 sums
        // as cells of the first page and as the summary line of each level-2 page.
        {"master", shop_sql,
         [](INPUT& in) {
             in.substyle = "1;2|3";
             in.startbrk = "2;1;1";
             in.startfun = "r_sum;5;1;r_count;5;1;r_sum;5;2;r_sum;5;0";
         },
         {"master.html", "master__2_1.htm", "master__2_2.htm"}},
        // Break-report sub-style, two records a table: East's four records in two tables.
        {"break_tables", "select region, city, amount from shop order by region, city, amount",
         [](INPUT& in) {
             in.substyle = "1;2|0";
             in.startbrk = "2;1;1";
             in.startcol = "Region;City;Amount";
             in.rowpages = 2;
         },
         {"break_tables.html", "break_tables__2_1.htm", "break_tables__2_2.htm"}},
        {"no_rows", "select region, city, product, qty, amount from shop where qty > 100",
         [](INPUT& in) {
             in.substyle = "1;2|3";
             in.startbrk = "2;1;1";
         },
         {"no_rows.html"}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, c.name);
        h.in.repstyle = STYLE_SUBSTYLE_DRILL;
        h.in.state = STATE_REPORT;
        h.in.startcol = "Region;City;Product;Qty;Amount";
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_drill_to_style(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/html/" + std::string(c.name) + ".html\n");
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) expect_golden(std::string("drill_style/") + f, slurp(h.html(f)));
    }
}

TEST(DrillToStyle, NtierPagesAreNamedFromTheirValues) {
    EngineHome h;
    h.fresh("select 'R&D/EU' as dept, 'x' as team, 1 as n union all select 'R_D_EU', 'y', 2 "
            "union all select '#1 Team', 'z', 3 union all select '..', 'w', 4 order by 1",
            "tiers");
    h.in.repstyle = STYLE_SUBSTYLE_DRILL;
    h.in.state = STATE_REPORT;
    h.in.ntiers = 1;
    h.in.use_comm = 1;  // outputs are registered: the page list is written
    h.in.substyle = "1;2|3";
    h.in.startbrk = "2;1;1";
    h.in.startcol = "Dept/x;Team;N";
    const Outcome o = run_captured([&] { return process_drill_to_style(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    // The registration reads the list and closes it; close it here when it did not.
    h.in.dsc_file.close();
    const fs::path dir = h.html("tiers");
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] != '.') files.insert(e.path().filename().string());  // not the set's list
    // "R&D/EU" and "R_D_EU" clean to the same name: the later one is numbered.
    const std::set<std::string> expected = {"tiers.html", "tiers__Dept_x_._.html", "tiers__Dept_x_1_Team.html",
                                            "tiers__Dept_x_R_D_EU.html", "tiers__Dept_x_R_D_EU_2.html"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(slurp(h.html("tiers.dsc")),
              "tiers__Dept_x_1_Team.html\ntiers__Dept_x_._.html\ntiers__Dept_x_R_D_EU.html\n"
              "tiers__Dept_x_R_D_EU_2.html\n");
    // Each level-2 page shows its own value; each link of the first page names a written page.
    EXPECT_NE(slurp(dir / "tiers__Dept_x_R_D_EU.html").find("R&amp;D/EU"), std::string::npos);
    EXPECT_NE(slurp(dir / "tiers__Dept_x_R_D_EU_2.html").find("R_D_EU"), std::string::npos);
    const std::string top = slurp(dir / "tiers.html");
    static const std::regex href("HREF=\"[^\"]*/html/tiers/([^\"]*)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(top.begin(), top.end(), href); it != std::sregex_iterator(); ++it, ++links)
        EXPECT_TRUE(fs::exists(dir / (*it)[1].str())) << (*it)[1];
    EXPECT_EQ(links, 4);
    EXPECT_EQ(h.in.onepage, 0);
}

}  // namespace
