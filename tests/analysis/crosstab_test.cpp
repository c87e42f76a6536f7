// The cross-tab engine on the fixture shop table: pages and CSV text of the pivot compared
// whole with golden files, summaries of each kind, formula measures, the axis checks, the
// plain-report rerun, the XML document, and cells checked against the database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "../engines/engine_fixture.h"
#include "analysis/analysis.h"

namespace {

using namespace engine_test;

// Runs process_crosstab end to end against a real fixture database and judges it by return code,
// captured stdout, the INPUT it leaves behind and the files it writes. XTabHome creates the tables
// once per test; shop or calls then puts a base report into the shared INPUT, the case's setup
// changes it, and run_captured makes the run. That order matters, because the base would overwrite
// settings made before it. Successful page text is mostly compared whole with golden files, while
// failures are compared by message.
void expect_xtab_golden(const std::string& name, const std::string& text) {
    expect_golden("../analysis/" + name, text);
}

// One home serves a whole test, so the reports of a table of cases pile up in the same crosstab
// folder. The file listers below therefore have to tell reports with similar names apart.
struct XTabHome : EngineHome {
    XTabHome() {
        // The PHONE values carry characters that need care in output: an ampersand, double quotes,
        // angle brackets and a semicolon, plus one NULL measure. The XML test reads this table.
        db.run("CREATE TABLE PHONE (REGION VARCHAR2(12), CARRIER VARCHAR2(16), QUARTER VARCHAR2(7), CALLS NUMBER(6));\n"
               "INSERT INTO PHONE VALUES ('East', 'AT&T', '2024-Q1', 10);\n"
               "INSERT INTO PHONE VALUES ('East', 'AT&T', '2024-Q2', 12);\n"
               "INSERT INTO PHONE VALUES ('East', 'Bell \"B\"', '2024-Q1', 5);\n"
               "INSERT INTO PHONE VALUES ('West <W>', 'AT&T', '2024-Q2', 7);\n"
               "INSERT INTO PHONE VALUES ('West <W>', 'Dial;Up', '2024-Q1', NULL);\n"
               // Region values that clean to one page name, a carrier with "&" and one with ";".
               "CREATE TABLE CALLS (REGION VARCHAR2(12), CARRIER VARCHAR2(12), PLAN VARCHAR2(8), QUARTER VARCHAR2(2), "
               "N NUMBER(6));\n"
               "INSERT INTO CALLS VALUES ('North/East', 'AT&T', 'Basic', 'Q1', 10);\n"
               "INSERT INTO CALLS VALUES ('North/East', 'AT&T', 'Plus', 'Q2', 4);\n"
               "INSERT INTO CALLS VALUES ('North/East', 'Bell', 'Basic', 'Q1', 3);\n"
               "INSERT INTO CALLS VALUES ('North&East', 'AT&T', 'Basic', 'Q2', 7);\n"
               "INSERT INTO CALLS VALUES ('South', 'Dial;Up', 'Plus', 'Q1', 5);\n"
               "INSERT INTO CALLS VALUES ('South', 'Dial;Up', 'Plus', 'Q2', 2);\n");
    }
    // Calls by region and carrier down, quarter across, one break level.
    void calls(const std::string& name) {
        // The select list has to follow the axes: row dimensions first, then column dimensions,
        // then measures. Here Region and Carrier take columns 1 and 2, Quarter column 3 and the
        // sum column 4.
        fresh("select region, carrier, quarter, sum(n) from calls group by region, carrier, quarter "
              "order by region, carrier, quarter",
              name);
        // This is set again for every report because a run can change it: a cross-tab with an
        // empty column axis ends in STATE_REPORT.
        in.state = STATE_CROSS;
        in.axis1 = "Region;Carrier";
        in.axis3 = "Quarter";
        // The leading x is not a measure; the labels of the measures start at the second entry.
        in.axis2 = "x;Calls";
        in.meas = "1|1";
        // The first number is the count of break levels and the rest are one entry per level, so
        // this asks for one break, on Region.
        in.startbrk = "1;1";
        in.hcolor = "cccccc";
        in.scolor = "ffff99";
    }
    // Every visible file below the crosstab folder whose name starts with name, with its folder.
    std::vector<std::string> tree_files(const std::string& name) const {
        std::vector<std::string> out;
        const fs::path dir = fs::path(in.dochome) / "drovenix/user/demo/crosstab";
        // The search is recursive because n-tier pages go into a folder named after the report,
        // while drill-down pages lie directly in the crosstab folder.
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
            const std::string rel = fs::relative(e.path(), dir).string();
            // The character after the name is part of the test, so that "drill" does not pick up
            // "drill2.html" or "drill2__1_1.htm" from a later case in the same home.
            if (rel.rfind(name + ".", 0) == 0 || rel.rfind(name + "__", 0) == 0 || rel.rfind(name + "/", 0) == 0)
                out.push_back(rel);
        }
        // Directory iteration has no defined order, so the list is sorted to be comparable with
        // the expected one, which has to be written in sorted order as well.
        std::sort(out.begin(), out.end());
        return out;
    }
    // A cross-tab of the shop table: region and city down, product across.
    void shop(const std::string& name) {
        // Two measures are selected, so m1 is the quantity and m2 the amount in formulas.
        // Summaries and breaks are not set here; a case that needs them sets them in its setup.
        fresh("select region, city, product, sum(qty), sum(amount) from shop group by region, city, product "
              "order by region, city, product",
              name);
        in.state = STATE_CROSS;
        in.axis1 = "Region;City";
        in.axis3 = "Product";
        in.axis2 = "x;Qty;Amount";
        in.hcolor = "cccccc";
        in.scolor = "ffff99";
    }
    fs::path crosstab(const std::string& file) const {
        return fs::path(in.dochome) / "drovenix/user/demo/crosstab" / file;
    }
    std::vector<std::string> crosstab_files(const std::string& name) const {
        std::vector<std::string> out;
        const fs::path dir = fs::path(in.dochome) / "drovenix/user/demo/crosstab";
        // A missing folder gives an empty list, where directory_iterator would throw. Folders
        // below it are not searched, so this lister does not see n-tier pages.
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(name + ".", 0) == 0 || f.rfind(name + "__", 0) == 0) out.push_back(f);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// One report of the shop table. The setup runs after the base settings and may replace any of
// them; files is the complete sorted list the run must leave, and stdout_text the exact output.
struct PageCase {
    const char* name;
    std::function<void(INPUT&)> setup;
    std::vector<std::string> files;
    const char* stdout_text;
};

TEST(Crosstab, PagesMatchGoldenFiles) {
    XTabHome h;
    const std::vector<PageCase> cases = {
        {"sums",
         // Row totals of both measures, column totals by region and for the whole table, CSV twin.
         [](INPUT& in) {
             // Measures are separated by semicolons. Within one, the number before the bar sets
             // the row summary and the one after it the column summary, so "0|1" would give column
             // totals without a row total.
             in.meas = "1|1;1|1";
             in.startbrk = "1;1";
             in.out_type = OUT_HTML_CSV;
         },
         {"sums.csv", "sums.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/sums.html\n"},
        {"paged",
         // Three grid rows a page; the repeated region shows as an empty cell.
         [](INPUT& in) {
             in.meas = "0|1;0|0";
             in.startbrk = "1;1";
             in.rowpages = 2;
             // The first label belongs to the region break and the last to the grand total. The 0
             // after the bar clears the flag of the region label.
             in.slabel = "Region total|0;All shops";
         },
         {"paged.html", "paged__1.htm", "paged__last.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/paged.html\n"},
        {"percent",
         // Row percentages of the quantity, share of the grand total and column percentages.
         [](INPUT& in) {
             // The quantity entry has no bar, which counts as 0 after it, so only the amount gets
             // a column summary.
             in.meas = "2;4|2";
             in.startbrk = "1;1";
             in.needheader = 0;
         },
         {"percent.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/percent.html\n"},
        {"formula",
         // Amount per item, with a division by zero where a product has no quantity; a
         // formula with a negative operand.
         [](INPUT& in) {
             // Subtracting 4 makes the divisor m1 zero for a group with a quantity of exactly 4,
             // and negative for a smaller one, which gives m2-m1 its negative operand.
             in.sql = "select region, product, sum(qty) - 4, sum(amount) from shop group by region, product "
                      "order by region, product";
             in.axis1 = "Region";
             in.flabel = "Per item;Difference";
             in.startfun = "m2/m1;m2-m1";
             // Formula columns follow the plain measures, so the first two entries belong to Qty
             // and Amount and the last two to "Per item" and "Difference".
             in.meas = "1|1;1|1;1|1;1|3";
         },
         {"formula.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/formula.html\n"},
        {"master",
         // A master block per region above its table, pages of three rows.
         [](INPUT& in) {
             in.repstyle = STYLE_MASTER_ROW;
             in.meas = "1|1;0|1";
             in.startbrk = "1;1";
             in.rowpages = 3;
             in.mcolor = "eeeeee";
         },
         {"master.html", "master__1.htm", "master__last.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/master.html\n"},
        {"master_rows",
         // Style 4, three row dimensions, two break levels: every master pair on its own row.
         [](INPUT& in) {
             in.sql = "select region, city, product, sum(qty) from shop group by region, city, product "
                      "order by region, city, product";
             in.axis1 = "Region;City;Product";
             in.axis3 = "Region";
             // Region is selected a second time because it serves as both the first row dimension
             // and the column dimension, and each use needs a select column of its own, in axis
             // order.
             in.sql = "select region, city, product, region, sum(qty) from shop group by region, city, product "
                      "order by region, city, product";
             in.axis2 = "x;Qty";
             in.repstyle = STYLE_MASTER_PAIRS;
             in.meas = "1|1";
             in.startbrk = "2;1;1";
             in.mcolor = "eeeeee";
         },
         {"master_rows.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/master_rows.html\n"},
        {"conditions",
         // Quantities above 4 in red, up to 1 in yellow with a blue font; the amounts plain.
         [](INPUT& in) {
             in.meas = "1|1;0|1";
             in.startbrk = "1;1";
             // Semicolons separate the measures and bars the conditions of one measure. A quantity
             // of 5 turns red, 1 turns yellow with a blue font, and 3 meets neither condition and
             // stays plain; null leaves the amounts without conditions.
             in.bgcond = "> 4 bg=ff0000|<= 1 bg=ffff00 fg=0000ff;null";
         },
         {"conditions.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/conditions.html\n"},
        {"csv",
         [](INPUT& in) {
             in.repstyle = STYLE_CSV;
             in.meas = "1|1;0|1";
             in.startbrk = "1;1";
         },
         {"csv.csv", "csv.csv_null"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/csv.csv\n"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.shop(c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
        // A failed run stops the test here with the engine's message, instead of going on to a row
        // of golden mismatches that would hide the cause.
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, c.stdout_text);
        // The lists must be equal, so a page too many fails just like a missing one.
        EXPECT_EQ(h.crosstab_files(c.name), c.files);
        // The csv_null file is only checked for existence through the list above; its content has
        // no golden file.
        for (const std::string& f : c.files)
            if (f.find("csv_null") == std::string::npos) expect_xtab_golden("crosstab/" + f, slurp(h.crosstab(f)));
    }
    // The row files are gone.
    for (const auto& e : fs::directory_iterator(fs::path(h.in.dochome) / "drovenix/tmp"))
        EXPECT_NE(e.path().extension(), ".rdb") << e.path();
}

}  // namespace

namespace {

TEST(Crosstab, AxisChecksFailTheBlock) {
    XTabHome h;
    struct Case {
        const char* name;
        std::function<void(INPUT&)> setup;
        const char* message;
    };
    // The leading x does not count, so the first case has 17 entries but 16 measures, one over the
    // limit. Likewise four row and four column dimensions make 8, one over 7.
    const std::vector<Case> cases = {
        {"sixteen measures", [](INPUT& in) { in.axis2 = "x;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16"; },
         "Error: QUOR-0837: Too many measures: 16, Max=15\n"},
        {"eight dimensions",
         [](INPUT& in) {
             in.axis1 = "a;b;c;d";
             in.axis3 = "e;f;g;h";
         },
         "Error: QUOR-0838: Too many dimension columns: 8, we spport at most 7\n"},
        {"drill-down with one row dimension",
         [](INPUT& in) {
             // A valid break is set on purpose, so that the single row dimension is the only thing
             // left to object to and the missing-break message cannot come first.
             in.axis1 = "Region";
             in.repstyle = STYLE_DRILL;
             in.startbrk = "1;1";
         },
         "Error: QUOR-0839: Please note that a drill-down or N-tier crosstab report can not be generated with only "
         "one vertical axis\n"},
        {"n-tier without break", [](INPUT& in) { in.ntiers = 1; },
         "Error: QUOR-0840: Can't generate drill/ntier crosstab report without break\n"},
        {"drill-down with break count 0",
         [](INPUT& in) {
             // The level count is the first number, so 0 means no break even though an entry
             // follows it.
             in.repstyle = STYLE_SUBSTYLE_DRILL;
             in.startbrk = "0;1";
         },
         "Error: QUOR-0840: Can't generate drill/ntier crosstab report without break\n"},
        {"drill-down without a vertical summary",
         [](INPUT& in) {
             // Break and row dimensions are in order here. What is missing is the second half of
             // both measure entries: "1|0" sets it to 0 and "1" leaves it out, so only row
             // summaries remain.
             in.repstyle = STYLE_DRILL;
             in.startbrk = "1;1";
             in.meas = "1|0;1";
         },
         "Error: QUOR-0841: Please note that a drill-down or N-tier report requires a vertical summary for measure "
         "fields.  Please double click on your measure fields to select a vertical summary\n"},
        {"column-based XML", [](INPUT& in) { in.out_type = OUT_XML_COLUMNS; },
         "Error: QUOR-1155: Column based XML is not supported in Crosstab\n"},
        {"no row", [](INPUT& in) { in.sql = "select region, city, product, qty, amount from shop where 1 = 0"; },
         "Error: QUOR-0328: Query returns no row, can't generate crosstab report\n"},
        {"two formula labels, one equation",
         [](INPUT& in) {
             // Labels and equations are paired by position, so their counts have to agree; here
             // "b" would have no equation.
             in.flabel = "a;b";
             in.startfun = "m1+m2";
         },
         "Error: QUOR-0300: Command line error, number formula equations: 1 != number of formula label: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.shop("checks");
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
        // A rejected block reports through the return code, the error flag and the message in
        // INPUT. It must print nothing, since an htmlfile line would announce a page that was not
        // made.
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.errmsg, c.message);
        EXPECT_EQ(h.in.error, 1);
        EXPECT_EQ(o.out, "");
    }
}

TEST(Crosstab, XmlDocumentEscapesItsTexts) {
    XTabHome h;
    h.fresh("select region, carrier, quarter, calls from phone order by region, carrier, quarter", "phone");
    h.in.state = STATE_CROSS;
    h.in.axis1 = "Region;Carrier";
    h.in.axis3 = "Quarter";
    // The quotes in the measure label test that labels are escaped as well as database values.
    h.in.axis2 = "x;Calls \"all\"";
    h.in.out_type = OUT_XML;
    const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/phone.xml\n");
    const fs::path xml = h.crosstab("phone.xml");
    const std::string text = slurp(xml);
    expect_xtab_golden("crosstab/phone.xml", text);
    EXPECT_NE(text.find("AT&amp;T"), std::string::npos);
    // Semicolons separate entries in the settings, but one inside a database value must not split
    // it.
    EXPECT_NE(text.find("Dial;Up"), std::string::npos);
    // Null cells are held as a tiny negative number, about -1.115e-200, which six decimals would
    // print as -0.000000. Finding that text would mean a null was written as a value.
    EXPECT_EQ(text.find("-0.000000"), std::string::npos);
    // xmllint only parses the file and prints nothing. Where the tool is not installed the shell
    // returns a nonzero status, so the test fails then too.
    EXPECT_EQ(std::system(("xmllint --noout '" + xml.string() + "' 2>/dev/null").c_str()), 0);
}

TEST(Crosstab, OneAxisTables) {
    XTabHome h;
    struct Case {
        const char* name;
        std::string sql;
        const char* axis3;
        std::function<void(INPUT&)> setup;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"one_dim", "select product, sum(qty), sum(amount) from shop group by product order by product", "Product",
         [](INPUT& in) { in.meas = "1;2"; }, "one_dim.html"},
        // Two dimensions: a caption and a table per region; the pad of the east has no row.
        {"two_dims",
         "select region, product, sum(qty), sum(amount) from shop group by region, product order by region, product",
         "Region;Product",
         [](INPUT& in) {
             // The formula is a third column without a summary entry of its own; entries left out
             // count as 0.
             in.meas = "1;0";
             in.flabel = "Per item";
             in.startfun = "m2/m1";
         },
         "two_dims.html"},
        {"one_axis_csv",
         "select region, product, sum(qty), sum(amount) from shop group by region, product order by region, product",
         "Region;Product",
         [](INPUT& in) {
             in.meas = "2;1";
             in.repstyle = STYLE_CSV;
         },
         "one_axis_csv.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.shop(c.name);
        h.in.sql = c.sql;
        // With no row axis, the dimensions all sit on axis3, and the select list then starts
        // directly with them.
        h.in.axis1 = "";
        h.in.axis3 = c.axis3;
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, std::string("\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/") + c.file + "\n");
        expect_xtab_golden(std::string("crosstab/") + c.file, slurp(h.crosstab(c.file)));
    }
}

TEST(Crosstab, PlainReportRerunOfEmptyColumnAxis) {
    XTabHome h;
    h.shop("rerun");
    // The product column is dropped along with the column axis, so the measures directly follow
    // Region and City.
    h.in.sql = "select region, city, sum(qty), sum(amount) from shop group by region, city order by region, city";
    h.in.axis3 = "";
    h.in.meas = "1|1;0|0";
    h.in.startbrk = "1;1";
    h.in.slabel = "Region total;All";
    const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
    ASSERT_EQ(o.rc, 0) << h.in.errmsg;
    EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/rerun.html\n");
    // The run switches INPUT to the report state and keeps the old one in prev_state. The settings
    // checked below are the cross-tab's own, translated for the report engine.
    EXPECT_EQ(h.in.state, STATE_REPORT);
    EXPECT_EQ(h.in.prev_state, STATE_CROSS);
    // Column 3 is Qty, after Region and City. Its "1|1" becomes two sums, one with level 1 for the
    // region break and one with level 0 for the whole table, in the order of the labels. Amount
    // has "0|0" and gets none.
    EXPECT_EQ(h.in.startfun, "r_sum;3;1;r_sum;3;0");
    EXPECT_EQ(h.in.slabel, "Region total;All");
    EXPECT_EQ(h.in.startcol, "Region;City;Qty;Amount");
    expect_xtab_golden("crosstab/rerun.html", slurp(h.crosstab("rerun.html")));
    // A failing engine is reported, and the block still ends normally.
    h.shop("rerun_fail");
    h.in.axis3 = "";
    h.in.sql = "select nosuch from shop";
    const Outcome f = run_captured([&] { return process_crosstab(&h.in, 0); });
    // Unlike the axis checks, a failing select in the rerun does not fail the block: the result
    // line points to a page in the tmp folder instead of the crosstab folder, and the error flag
    // is back at 0.
    EXPECT_EQ(f.rc, 0);
    EXPECT_NE(f.out.find("htmlfile=/quorvmb/drovenix/tmp/rerun_fail.html"), std::string::npos) << f.out;
    EXPECT_EQ(h.in.error, 0);
}

}  // namespace

namespace {

TEST(Crosstab, DrillDownAndNTierPageTrees) {
    XTabHome h;
    struct Case {
        const char* name;
        std::function<void(INPUT&)> setup;
        std::vector<std::string> files;
        const char* stdout_text;
    };
    const std::vector<Case> cases = {
        {"drill",
         // The top page lists the regions with their totals; each links to its carriers.
         [](INPUT& in) { in.repstyle = STYLE_DRILL; },
         {"drill.html", "drill__1_1.htm", "drill__1_2.htm", "drill__1_3.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/drill.html\n"},
        {"ntier",
         // Pages named after the values; "North/East" and "North&East" clean to one name and
         // still get a page each.
         [](INPUT& in) { in.ntiers = 1; },
         {"ntier/ntier.html", "ntier/ntier__Region_North_East.html", "ntier/ntier__Region_North_East_2.html",
          "ntier/ntier__Region_South.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/ntier/ntier.html\n"},
        {"drill2",
         // Two break levels over three row dimensions, sums and their shares, row totals.
         [](INPUT& in) {
             // Plan is added as a third row dimension, because each of the two break levels needs
             // a further dimension below it to list.
             in.sql = "select region, carrier, plan, quarter, sum(n) from calls group by region, carrier, plan, "
                      "quarter order by region, carrier, plan, quarter";
             in.axis1 = "Region;Carrier;Plan";
             in.repstyle = STYLE_SUBSTYLE_DRILL;
             // Two levels give two sets of pages. Level 1 has one for each of the three regions;
             // level 2 has four, for the region and carrier pairs: North/East with AT&T and Bell,
             // North&East with AT&T, and South with Dial;Up.
             in.startbrk = "2;1;1";
             in.meas = "1|3";
         },
         {"drill2.html", "drill2__1_1.htm", "drill2__1_2.htm", "drill2__1_3.htm", "drill2__2_1.htm",
          "drill2__2_2.htm", "drill2__2_3.htm", "drill2__2_4.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/drill2.html\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.calls(c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, c.stdout_text);
        // tree_files is used because the n-tier case writes into its own folder, which
        // crosstab_files would miss.
        EXPECT_EQ(h.tree_files(c.name), c.files);
        for (const std::string& f : c.files) expect_xtab_golden("crosstab/" + f, slurp(h.crosstab(f)));
    }
}

}  // namespace

namespace {

// Without column dimensions the drill-down and n-tier cross-tabs are run by the drill engines.
TEST(Crosstab, DrillReruns) {
    XTabHome h;
    struct Case {
        const char* name;
        std::function<void(INPUT&)> setup;
        std::vector<std::string> files;
        const char* stdout_text;
    };
    const std::vector<Case> cases = {
        {"rdrill", [](INPUT& in) { in.repstyle = STYLE_DRILL; },
         {"rdrill.csv", "rdrill.html", "rdrill__0_1.htm", "rdrill__0_2.htm", "rdrill__0_3.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/rdrill.html\n"},
        // The n-tier pages start at the second break level.
        {"rntier",
         [](INPUT& in) {
             in.ntiers = 1;
             // This replaces the two-dimension query set in the loop, since the setup runs after
             // it. Three row dimensions are needed for two break levels.
             in.sql = "select region, carrier, plan, sum(n) from calls group by region, carrier, plan "
                      "order by region, carrier, plan";
             in.axis1 = "Region;Carrier;Plan";
             in.startbrk = "2;1;1";
         },
         {"rntier/rntier.csv", "rntier/rntier.html", "rntier/rntier__Region_North_East.html",
          "rntier/rntier__Region_North_East_2.html", "rntier/rntier__Region_North_East_Carrier_AT_T.html",
          "rntier/rntier__Region_North_East_Carrier_AT_T_2.html", "rntier/rntier__Region_North_East_Carrier_Bell.html",
          "rntier/rntier__Region_South.html", "rntier/rntier__Region_South_Carrier_Dial;Up.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/rntier/rntier.html\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.calls(c.name);
        h.in.sql = "select region, carrier, sum(n) from calls group by region, carrier order by region, carrier";
        h.in.axis3 = "";
        h.in.meas = "1|1";
        // The CSV twin is asked for in both cases, which is why each expected list starts with a
        // .csv file.
        h.in.out_type = OUT_HTML_CSV;
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_crosstab(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, c.stdout_text);
        EXPECT_EQ(h.in.error, 0) << h.in.errmsg;
        EXPECT_EQ(h.tree_files(c.name), c.files);
        // These pages have no golden files. The text of the whole tree, CSV included, is joined,
        // so a value may stand in any of the files.
        std::string pages;
        for (const std::string& f : c.files) pages += slurp(h.crosstab(f));
        // 17 is the total of North/East, 10 + 4 + 3. No single row holds it, so finding it shows
        // that the rows were summed.
        for (const char* v : {"North/East", "North&East", "AT&T", "Dial;Up", "17"})
            EXPECT_NE(pages.find(v), std::string::npos) << v;
    }
}

}  // namespace
