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

void expect_xtab_golden(const std::string& name, const std::string& text) {
    expect_golden("../analysis/" + name, text);
}

struct XTabHome : EngineHome {
    XTabHome() {
        db.run("CREATE TABLE PHONE (REGION VARCHAR2(12), CARRIER VARCHAR2(16), QUARTER VARCHAR2(7), CALLS NUMBER(6));\n"
               "INSERT INTO PHONE VALUES ('East', 'AT&T', '2024-Q1', 10);\n"
               "INSERT INTO PHONE VALUES ('East', 'AT&T', '2024-Q2', 12);\n"
               "INSERT INTO PHONE VALUES ('East', 'Bell \"B\"', '2024-Q1', 5);\n"
               "INSERT INTO PHONE VALUES ('West <W>', 'AT&T', '2024-Q2', 7);\n"
               "INSERT INTO PHONE VALUES ('West <W>', 'Dial;Up', '2024-Q1', NULL);\n");
    }
    // A cross-tab of the shop table: region and city down, product across.
    void shop(const std::string& name) {
        fresh("select region, city, product, sum(qty), sum(amount) from shop group by region, city, product "
              "order by region, city, product",
              name);
        in.state = 81;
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
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(name + ".", 0) == 0 || f.rfind(name + "__", 0) == 0) out.push_back(f);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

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
             in.meas = "1|1;1|1";
             in.startbrk = "1;1";
             in.out_type = 1;
         },
         {"sums.csv", "sums.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/sums.html\n"},
        {"paged",
         // Three grid rows a page; the repeated region shows as an empty cell.
         [](INPUT& in) {
             in.meas = "0|1;0|0";
             in.startbrk = "1;1";
             in.rowpages = 2;
             in.slabel = "Region total|0;All shops";
         },
         {"paged.html", "paged__1.htm", "paged__last.htm"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/paged.html\n"},
        {"percent",
         // Row percentages of the quantity, share of the grand total and column percentages.
         [](INPUT& in) {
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
             in.sql = "select region, product, sum(qty) - 4, sum(amount) from shop group by region, product "
                      "order by region, product";
             in.axis1 = "Region";
             in.flabel = "Per item;Difference";
             in.startfun = "m2/m1;m2-m1";
             in.meas = "1|1;1|1;1|1;1|3";
         },
         {"formula.html"},
         "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/formula.html\n"},
        {"csv",
         [](INPUT& in) {
             in.repstyle = 1;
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
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(o.out, c.stdout_text);
        EXPECT_EQ(h.crosstab_files(c.name), c.files);
        for (const std::string& f : c.files)
            if (f.find("csv_null") == std::string::npos) expect_xtab_golden("crosstab/" + f, slurp(h.crosstab(f)));
    }
    // The row files are gone.
    for (const auto& e : fs::directory_iterator(fs::path(h.in.dochome) / "drovenix/tmp"))
        EXPECT_NE(e.path().extension(), ".rdb") << e.path();
}

}  // namespace
