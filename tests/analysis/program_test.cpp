// Cross-tabs through the real quorsql program on a demo install home: a definition in the
// demo user's rpt folder pivots the SALES table (regions down, quarters across, sums and
// counts with row and column totals), and every cell and total is checked against the
// database's GROUP BY; its CSV twin, its XML form and the break report of an empty axis3.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <ocilite_admin.h>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "support/install_home.h"

namespace {

namespace fs = std::filesystem;

using test_support::slurp;

// A copy of the suite's demo home.
class DemoHome : public test_support::InstallHome {
public:
    DemoHome() : InstallHome(Kind::demo, "quorxtab") {}
    std::string run(const std::string& definition, const std::string& output) const {
        // The argument order is the batch form of the program: home, coded login, definition,
        // output name, run mode. Only the captured output comes back, so a caller tells success
        // from failure by the status line in that text and not by an exit code.
        return InstallHome::run({home(), coded_login(), definition, output, "1"}, "", {}, false).out;
    }
    // "a|b" rows of a query.
    std::vector<std::vector<std::string>> query(const std::string& sql) const {
        std::vector<std::vector<std::string>> rows;
        std::string err;
        bool header = true;
        // run_query hands the callback the column names as its first row, and the header flag
        // drops that one, so the result holds data rows alone. An error is recorded but doesn't
        // stop the caller, which then works on whatever rows arrived.
        ocilite::run_query(path("database").string(), "default", "DEMO", sql,
                           [&](const std::vector<std::string>& row) {
                               if (!header) rows.push_back(row);
                               header = false;
                           },
                           err);
        EXPECT_EQ(err, "") << sql;
        return rows;
    }
};

// Brings a database number to the two-decimal text the page prints, so both sides compare as
// strings. Counts go through it too: "3" becomes "3.00" and "1250.5" becomes "1250.50".
std::string money(const std::string& number) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", std::atof(number.c_str()));
    return text;
}

// The numbers of the cells of an HTML table row, in order.
std::vector<std::string> numbers(const std::string& row) {
    std::vector<std::string> out;
    // The number must fill the whole cell and carry a decimal part, so headings and empty cells
    // are passed over. From <TH>East</TH><TD>12.00</TD> only "12.00" is kept.
    static const std::regex cell(R"(<T[DH][^>]*>(-?[0-9]+\.[0-9]+)</T[DH]>)");
    for (auto it = std::sregex_iterator(row.begin(), row.end(), cell); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

TEST(CrosstabProgram, DemoSalesPivotMatchesTheDatabase) {
    DemoHome h;
    ASSERT_TRUE(h.ok());
    const std::string pivot =
        "startqry=select region, quarter, sum(amount), count(*) from sales group by region, quarter "
        "order by region, quarter\n"
        "axis1=Region\naxis3=Quarter\naxis2=x;Amount;Orders\nmeas=1|1;1|1\nrepdate=0\n";
    // The shared text ends in a newline, so the out_type line appended here starts a line of its
    // own. The two definitions differ in nothing but that value.
    h.write("drovenix/user/demo/rpt/quarters.ctb", "cross-start\n" + pivot + "out_type=1\ncross-end\n");
    h.write("drovenix/user/demo/rpt/quarters_xml.ctb", "cross-start\n" + pivot + "out_type=11\ncross-end\n");
    h.write("drovenix/user/demo/rpt/plain.ctb",
            "cross-start\nstartqry=select region, sum(amount) from sales group by region order by region\n"
            "axis1=Region\naxis2=x;Amount\nmeas=1|1\nrepdate=0\ncross-end\n");

    const std::string out = h.run("demo/rpt/quarters.ctb", "quarters");
    EXPECT_NE(out.find("\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/quarters.html\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Schedule job ran successfully"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(h.path("drovenix/user/demo/crosstab/quarters.csv")));
    const std::string page = slurp(h.path("drovenix/user/demo/crosstab/quarters.html"));

    // Quarters as the header shows them.
    std::vector<std::string> quarters;
    // A quarter's heading spans two columns, its amount and its count, and COLSPAN=2 picks it out.
    // If another heading matched as well, the lookup of its text among the database cells below
    // would fail the test.
    static const std::regex quarter(R"(<TH (?:BGCOLOR=[^ ]* )?COLSPAN=2>([^<]*)</TH>)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), quarter); it != std::sregex_iterator(); ++it)
        quarters.push_back((*it)[1]);
    ASSERT_FALSE(quarters.empty()) << page;

    std::map<std::string, std::vector<std::string>> expected;  // region -> cells and totals
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> cells;
    for (const auto& r : h.query("select region, quarter, sum(amount), count(*) from sales group by region, quarter"))
        cells[{r[0], r[1]}] = {money(r[2]), money(r[3])};
    // Builds each region's row in the page's order: amount and count for each quarter as the
    // header lists them, then the row's two totals. With four quarters that makes ten numbers. A
    // region without sales in a shown quarter has no cell in the map and stops the test.
    for (const auto& r : h.query("select region, sum(amount), count(*) from sales group by region")) {
        std::vector<std::string>& e = expected[r[0]];
        for (const std::string& q : quarters) {
            const auto it = cells.find({r[0], q});
            ASSERT_NE(it, cells.end()) << r[0] << " " << q;
            e.push_back(it->second.first);
            e.push_back(it->second.second);
        }
        e.push_back(money(r[1]));
        e.push_back(money(r[2]));
    }
    // The key must equal the heading text of the total row, because the rows read from the page
    // are keyed by their headings.
    std::vector<std::string>& grand = expected["Grand Total"];
    std::map<std::string, std::pair<std::string, std::string>> by_quarter;
    for (const auto& r : h.query("select quarter, sum(amount), count(*) from sales group by quarter"))
        by_quarter[r[0]] = {money(r[1]), money(r[2])};
    // A quarter absent from the query would add two empty strings here, which can't equal a
    // printed number, so the comparison would show it.
    for (const std::string& q : quarters) {
        grand.push_back(by_quarter[q].first);
        grand.push_back(by_quarter[q].second);
    }
    const auto all = h.query("select sum(amount), count(*) from sales");
    grand.push_back(money(all[0][0]));
    grand.push_back(money(all[0][1]));

    std::istringstream lines(page);
    std::string line;
    std::map<std::string, std::vector<std::string>> shown;
    // Anchored to the line start and to left alignment, which marks a row heading. The page has to
    // keep a whole table row on one line, since only that line is searched for numbers.
    static const std::regex head(R"(^<TH ALIGN=LEFT[^>]*>([^<]*)</TH>)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, head)) shown[m[1]] = numbers(line);
    }
    // Comparing whole maps also catches a row that is missing from the page and a row the database
    // doesn't know.
    EXPECT_EQ(shown, expected);

    // The XML form is well formed.
    EXPECT_NE(h.run("demo/rpt/quarters_xml.ctb", "qx").find("htmlfile=quorvmb/drovenix/user/demo/crosstab/qx.xml"),
              std::string::npos);
    const fs::path xml = h.path("drovenix/user/demo/crosstab/qx.xml");
    ASSERT_TRUE(fs::exists(xml));
    // A nonzero status also comes back when the shell can't find xmllint, so the tool must be
    // installed for this check to pass.
    EXPECT_EQ(std::system(("xmllint --noout " + shell_quote(xml.string()) + " 2>/dev/null").c_str()), 0);

    // Without column dimensions the cross-tab is a break report.
    const std::string plain = h.run("demo/rpt/plain.ctb", "plain");
    EXPECT_NE(plain.find("\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/plain.html\n"), std::string::npos) << plain;
    const std::string report = slurp(h.path("drovenix/user/demo/crosstab/plain.html"));
    EXPECT_NE(report.find("Grand Total"), std::string::npos) << report;
    EXPECT_NE(report.find(money(all[0][0])), std::string::npos) << report;
}

}  // namespace
