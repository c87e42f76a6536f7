// The break report on the fixture shop table: break values shown on change, summary rows of
// two levels, counts, a distinct count and formulas, grand summaries, the single-line and
// per-function layouts, and the CSV twin. Pages are compared whole with golden files.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace {

using namespace engine_test;

constexpr const char* shop_sql =
    "select region, city, product, qty, amount, bonus from shop order by region, city";

struct BreakCase {
    const char* name;   // also the golden file stem
    std::function<void(INPUT&)> setup;
    std::vector<std::string> files;
};

TEST(BreakReport, PagesMatchGoldenFiles) {
    EngineHome h;
    const std::vector<BreakCase> cases = {
        {"two_levels",
         [](INPUT& in) {
             in.startbrk = "2;1;1";
             // Sums and counts per level, a distinct count, a formula that is undefined where
             // the bonus column is empty, and grand summaries with a grand formula.
             in.startfun =
                 "r_sum;5;2;r_count;4;2;r_sum;5;1;r_distinctcount;3;1;r_formula=r_sum5/r_count6;6;2;"
                 "r_sum;5;0;r_count;4;0;r_formula=r_sum5/r_count4;6;0";
             in.out_type = 1;
         },
         {"two_levels.csv", "two_levels.html"}},
        {"one_row_per_function",
         [](INPUT& in) {
             in.startbrk = "1;1";
             in.startfun = "r_sum;5;1;r_max;4;1;r_avg;5;0";
             in.slabel = "Total;null;Mean";
             in.onebrkline = 0;
             in.onesumline = 0;
         },
         {"one_row_per_function.html"}},
        {"paged_with_prefixes",
         [](INPUT& in) {
             in.startbrk = "1;1";
             in.startfun = "r_sum;5;1;r_min;5;1;r_sum;5;0";
             in.rprefix = "null;null;null;null;$";
             in.numfmt = "5;2;1;0";
             in.rowpages = 3;
             in.allcolor = "ffffff";
             in.altcolor = "eeeeee";
         },
         {"paged_with_prefixes.html", "paged_with_prefixes__1.htm", "paged_with_prefixes__2.htm",
          "paged_with_prefixes__last.htm"}},
        {"second_column_change",
         // Region and city form one level: a new city under the same region shows the city
         // but ends no group.
         [](INPUT& in) {
             in.startbrk = "1;2";
             in.startfun = "r_sum;5;1";
         },
         {"second_column_change.html"}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(shop_sql, c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_report_list(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) expect_golden(std::string("break/") + f, slurp(h.html(f)));
    }
}

// Summary columns the select list does not have are refused before any row is written.
TEST(BreakReport, RefusesColumnsBeyondTheSelectList) {
    EngineHome h;
    struct Case {
        const char* name;
        std::string startfun;
        std::string errmsg;
    } cases[] = {
        {"a sum of column 2147483647", "r_sum;2147483647;1",
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 2147483647\n"},
        {"a formula placed at column 2147483647", "r_formula=r_sum5*2;2147483647;1",
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 2147483647\n"},
        {"a sum of column 7 of six", "r_sum;7;0",
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 7\n"},
        {"a formula reading column 300", "r_formula=r_sum300+1;5;1",
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 300\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(shop_sql, "beyond");
        h.in.startbrk = "1;1";
        h.in.startfun = c.startfun;
        const Outcome o = run_captured([&] { return process_report_list(&h.in, 0); });
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.errmsg, c.errmsg);
        for (const std::string& f : h.files("beyond")) EXPECT_EQ(slurp(h.html(f)).find("Boston"), std::string::npos) << f;
    }
}

}  // namespace
