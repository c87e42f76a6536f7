// The break report on the fixture shop table: break values shown on change, summary rows of
// two levels, counts, a distinct count and formulas, grand summaries, the single-line and
// per-function layouts, and the CSV twin. Pages are compared whole with golden files.
#include <gtest/gtest.h>

#include <cstdio>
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

// The cells of the right-aligned header cells of the first row holding label.
std::vector<std::string> summary_cells(const std::string& page, const std::string& label) {
    std::vector<std::string> cells;
    const std::size_t at = page.find(label);
    if (at == std::string::npos) return cells;
    const std::size_t end = page.find("</TR>", at);
    const std::string open = "<TH ALIGN=\"RIGHT\">";
    for (std::size_t c = page.find(open, at); c < end; c = page.find(open, c)) {
        c += open.size();
        cells.push_back(page.substr(c, page.find("</TH>", c) - c));
    }
    return cells;
}

std::string two_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A definition at the edge of the record limits: 200 columns, 60 sums of each kind and a
// formula of each kind over 39 more columns (its hidden sums and its result make 100 break and
// 100 grand records). Every summary lands under its column, and a small report run after it
// in the same process is the same as alone.
TEST(BreakReport, WideDefinitionsThenASmallOne) {
    EngineHome h;
    constexpr int columns = 200;
    constexpr int sums = 60;
    std::string sql = "select region";
    std::string labels = "Region";
    std::string prefixes;
    for (int k = 1; k < columns; ++k) {
        sql += ", amount * " + std::to_string(k);
        labels += ";C" + std::to_string(k + 1);
        prefixes += "null;";
    }
    sql += " from shop order by region";
    prefixes += "#";
    std::string startfun;
    for (const char* level : {"1", "0"})
        for (int k = 1; k <= sums; ++k) startfun += "r_sum;" + std::to_string(k + 1) + ";" + level + ";";
    // Columns 62 to 100 hold the amount times 61 to 99: 3120 times it together.
    std::string formula = "r_formula=";
    for (int c = sums + 2; c <= 100; ++c) formula += (c == sums + 2 ? "r_sum" : "+r_sum") + std::to_string(c);
    startfun += formula + ";200;1;" + formula + ";200;0";

    h.fresh(sql, "wide");
    h.in.startcol = labels;
    h.in.startbrk = "1;1";
    h.in.startfun = startfun;
    h.in.rprefix = prefixes;
    Outcome o = run_captured([&] { return process_report_list(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    const std::string page = slurp(h.html("wide.html"));
    const struct {
        const char* label;
        double amount;  // of the group
    } rows[] = {
        {"Sum of Region <FONT COLOR=\"blue\">East</FONT>", 69.75},
        {"Sum of Region <FONT COLOR=\"blue\">West</FONT>", 54},
        {"Report Sum", 123.75},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<std::string> expected;
        for (int k = 1; k <= sums; ++k) expected.push_back(two_decimals(r.amount * k));
        expected.push_back("#" + two_decimals(r.amount * 3120));
        EXPECT_EQ(summary_cells(page, r.label), expected);
    }

    h.fresh(shop_sql, "two_levels");
    h.in.startbrk = "2;1;1";
    h.in.startfun =
        "r_sum;5;2;r_count;4;2;r_sum;5;1;r_distinctcount;3;1;r_formula=r_sum5/r_count6;6;2;"
        "r_sum;5;0;r_count;4;0;r_formula=r_sum5/r_count4;6;0";
    h.in.out_type = OUT_HTML_CSV;
    o = run_captured([&] { return process_report_list(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    expect_golden("break/two_levels.html", slurp(h.html("two_levels.html")));
    expect_golden("break/two_levels.csv", slurp(h.html("two_levels.csv")));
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
