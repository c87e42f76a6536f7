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
             in.out_type = OUT_HTML_CSV;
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
        {"formatted_twin",
         // The CSV twin carries the values as the number formats show them on the page.
         [](INPUT& in) {
             in.startbrk = "1;1";
             in.numfmt = "5;2;1;1;6;1;0;0";
             in.out_type = OUT_HTML_CSV;
         },
         {"formatted_twin.csv", "formatted_twin.html"}},
        {"second_column_change",
         // Region and city form one level: a new city under the same region shows the city
         // but ends no group.
         [](INPUT& in) {
             in.startbrk = "1;2";
             in.startfun = "r_sum;5;1";
         },
         {"second_column_change.html"}},
        {"conditions",
         // Text and number conditions; the quantity condition names a recipient, so its
         // values also go on an alert page.
         [](INPUT& in) {
             in.startbrk = "1;1";
             in.startfun = "r_sum;4;1";
             in.bgcond = "null;null;= ink bg=yellow;> 3 bg=red fg=white al=boss@x.org|all x fsize=2";
         },
         {"conditions.html", "conditions__alert_QTY_all.html", "conditions__alert_QTY_gt_3.html"}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(shop_sql, c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_report_list(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) {
            // Alert pages link to the report through a coded address that changes per run.
            if (f.find("__alert_") != std::string::npos) continue;
            expect_golden(std::string("break/") + f, slurp(h.html(f)));
        }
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

// Every holding value of a column with recipients is a row of its id's page.
TEST(BreakReport, AlertPagesListTheFiredValues) {
    EngineHome h;
    h.fresh(shop_sql, "alerts");
    h.in.startbrk = "1;1";
    h.in.bgcond = "null;null;null;> 3 bg=red al=boss@x.org";
    const Outcome o = run_captured([&] { return process_report_list(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    const std::string page = slurp(h.html("alerts__alert_QTY_gt_3.html"));
    std::vector<std::string> values;
    for (std::size_t at = 0; (at = page.find("TARGET=alert> ", at)) != std::string::npos;) {
        at += 14;
        values.push_back(page.substr(at, page.find('<', at) - at));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"5", "4", "6"})) << page;
    EXPECT_EQ(page.rfind("<HTML>\n<CENTER>\n<TABLE BORDER>\n<TR>\n<TH ALIGN=LEFT>QTY_gt_3</TH><TH BGCOLOR=red>", 0), 0u)
        << page;
}

}  // namespace
