// The master-detail report on the fixture shop table (regions and cities): master blocks of
// styles 3 and 4, break and grand summaries, a level of two columns, pages that repeat the
// master block and one-page tables split by rows. Pages are compared with golden files.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace {

using namespace engine_test;

// Drives master_detail_report with an INPUT filled in by hand, then checks the return code, the
// files written and their text. EngineHome supplies the INPUT and the output folder: fresh gives
// it a statement and an output name, the test adds labels, break levels and functions, and the
// call runs inside run_captured. One table of cases covers whole pages, a query for one row is
// checked piece by piece, and a second table covers refused input. The order of the select list
// fixes the column numbers that the function lists use: 4 is qty and 5 is amount.
constexpr const char* shop_sql =
    "select region, city, product, qty, amount, bonus from shop order by region, city";
constexpr const char* shop_labels = "Region;City;Product;Qty;Amount;Bonus";

struct MasterCase {
    const char* name;  // also the golden file stem
    std::function<void(INPUT&)> setup;
    // Compared as a whole and in order, so a missing file, an extra file or a changed order fails
    // the case. The plain page comes first because "." sorts before "_".
    std::vector<std::string> files;
};

TEST(MasterDetail, PagesMatchGoldenFiles) {
    EngineHome h;
    const std::vector<MasterCase> cases = {
        {"style3_two_levels",
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             // The first number is how many levels there are and the rest give the columns in
             // each, so 2;1;1 makes region level 1 and city level 2.
             in.startbrk = "2;1;1";
             // Triples of function, column and level: r_sum;5;2 sums amount per city, r_sum;5;1
             // per region, and level 0 stands for the whole report.
             in.startfun = "r_sum;5;2;r_count;4;2;r_sum;5;1;r_sum;5;0;r_count;4;0";
             in.onebrkline = 0;
             in.mcolor = "ffffcc;fg=red";
         },
         {"style3_two_levels.html"}},
        {"style4_summary_lines",
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_PAIRS;
             in.startbrk = "2;1;1";
             in.startfun = "r_sum;5;2;r_sum;5;1;r_sum;5;0";
             in.onebrkline = 1;
         },
         {"style4_summary_lines.html"}},
        {"no_break_columns",
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             in.rowpages = 4;
             in.startfun = "r_sum;5;0";
         },
         {"no_break_columns.html", "no_break_columns__1.htm", "no_break_columns__last.htm"}},
        {"second_column_of_a_level",
         // Region and city form one level: a new city under the same region starts no group.
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             in.startbrk = "1;2";
             in.startfun = "r_sum;5;1";
             in.onebrkline = 0;
         },
         {"second_column_of_a_level.html"}},
        {"pages_repeat_the_master",
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             in.startbrk = "1;1";
             in.startfun = "r_sum;4;1";
             in.onebrkline = 0;
             in.rowpages = 2;
         },
         {"pages_repeat_the_master.html", "pages_repeat_the_master__1.htm", "pages_repeat_the_master__2.htm",
          "pages_repeat_the_master__3.htm", "pages_repeat_the_master__last.htm"}},
        {"one_page_split_tables",
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             in.startbrk = "1;1";
             in.onepage = 1;
             // With onepage set, rowpages splits tables inside the page instead of starting new
             // files, so one file is expected.
             in.rowpages = 2;
         },
         {"one_page_split_tables.html"}},
    };
    for (const MasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(shop_sql, c.name);
        h.in.startcol = shop_labels;
        // Labels go in before the case's own setup, so a case can still replace them.
        c.setup(h.in);
        const Outcome o = run_captured([&] { return master_detail_report(&h.in, 0); });
        // Stops the whole test on a failed run, because the file checks below would have no pages
        // to compare.
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) expect_golden(std::string("master_detail/") + f, slurp(h.html(f)));
    }
}

// A single row shows no value for averages, maxima and minima.
TEST(MasterDetail, SingleRowHasNoAverageMaximumOrMinimum) {
    EngineHome h;
    h.fresh("select region, qty, amount from shop where city = 'Reno'", "single");
    h.in.repstyle = STYLE_MASTER_ROW;
    h.in.startcol = "Region;Qty;Amount";
    h.in.startbrk = "1;1";
    // The sum over the same single row is the control: it must still show 2.00 while the other
    // three functions stay blank.
    h.in.startfun = "r_avg;3;1;r_max;2;1;r_sum;3;1;r_min;3;0";
    h.in.onebrkline = 0;
    ASSERT_EQ(run_captured([&] { return master_detail_report(&h.in, 0); }).rc, 0) << h.in.errmsg;
    const std::string page = slurp(h.html("single.html"));
    EXPECT_NE(page.find("<TH ALIGN=LEFT COLSPAN=1>Average of Region <font color=blue>West</font></TH><TH ALIGN=RIGHT><BR></TH>"),
              std::string::npos)
        << page;
    // Qty is the first detail column, so its value would share the label's cell; a cell that
    // closes right after the colon shows there is none.
    EXPECT_NE(page.find("Maximum of Region <font color=blue>West</font>: </TH>"), std::string::npos) << page;
    EXPECT_NE(page.find("Sum of Region <font color=blue>West</font></TH><TH ALIGN=RIGHT>2.00</TH>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("Report Minimum</TH><TH ALIGN=RIGHT><BR></TH>"), std::string::npos) << page;
}

// Each input must give -1 and the exact message, line feed included. In the first case 2;1;1
// claims both selected columns and leaves no detail; in the second, two labels meet three select
// items.
TEST(MasterDetail, Refusals) {
    EngineHome h;
    struct Case {
        const char* name;
        std::string sql;
        std::string startcol;
        std::string startbrk;
        std::string errmsg;
    } cases[] = {
        {"every column a break column", "select region, city from shop", "Region;City", "2;1;1",
         "Error: QUOR-0375: Need at least one detail column for break report\n"},
        {"labels short of the select list", "select region, city, qty from shop", "Region;City", "1;1",
         "Error: QUOR-0374: Invalid number of columns\n"},
        {"a statement that is not a query", "delete from shop", "Region", "",
         "Error: QUOR-0372: Invalid SQL statement! only select allow here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, "refused");
        h.in.repstyle = STYLE_MASTER_ROW;
        h.in.startcol = c.startcol;
        h.in.startbrk = c.startbrk;
        const Outcome o = run_captured([&] { return master_detail_report(&h.in, 0); });
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.errmsg, c.errmsg);
    }
}

}  // namespace
