// The shipped drill definitions run by the real quorsql on a demo home: each prints its
// result line, every link of its page tree (walked from the top page) leads to a written
// file, and every group sum shown equals the database's sum for that group.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "engine_fixture.h"
#include "support/install_home.h"

namespace {

namespace fs = std::filesystem;
using engine_test::slurp;

// A copy of the suite's demo home.
class DemoHome : public test_support::InstallHome {
public:
    DemoHome() : InstallHome(Kind::demo, "quordrill") {}
    std::string run(const std::string& definition, const std::string& output) const {
        return InstallHome::run({home(), coded_login(), definition, output, "1"}, "", {}, false).out;
    }
    // Rows of a query as "|"-separated lines, the heading line dropped.
    std::vector<std::string> query(const std::string& sql) const {
        std::istringstream in(capture(shell_quote(std::string(QUOR_BIN_DIR) + "/quordb") + " --home " +
                                      shell_quote(home()) + " query default DEMO " + shell_quote(sql))
                                  .out);
        std::vector<std::string> rows;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) rows.push_back(line);
        return rows;
    }
};

// Link targets of a page as paths below the user's html folder.
std::vector<std::string> links(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex href("HREF=\"/quorvmb/drovenix/user/demo/html/([^\"]*)\"", std::regex::icase);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Walks the tree from the top page; returns every page reached. Missing targets are failures.
std::set<std::string> walk(const fs::path& html, const std::string& top) {
    std::set<std::string> seen{top};
    std::vector<std::string> todo{top};
    while (!todo.empty()) {
        const std::string page = todo.back();
        todo.pop_back();
        if (page.ends_with(".csv")) continue;
        for (const std::string& target : links(slurp(html / page))) {
            if (seen.count(target) != 0) continue;
            EXPECT_TRUE(fs::exists(html / target)) << page << " links to " << target;
            if (!fs::exists(html / target)) continue;
            seen.insert(target);
            todo.push_back(target);
        }
    }
    return seen;
}

// (group value, sum text) of each linked row of a page: the link text and the next cell that
// holds the group's sum at the given place among the row's summary cells.
std::map<std::string, double> linked_sums(const std::string& text, int place) {
    std::map<std::string, double> out;
    static const std::regex row(R"(<A HREF="[^"]*"[^>]*>([^<]*)</A></TH>((?:<TH ALIGN="?RIGHT"?>[^<]*</TH>)+))");
    static const std::regex cell(R"(<TH ALIGN="?RIGHT"?>([^<]*)</TH>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string cells = (*it)[2];
        int k = 0;
        for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c, ++k)
            if (k == place) out[(*it)[1]] = std::atof(std::string((*c)[1]).c_str());
    }
    return out;
}

std::map<std::string, double> database_sums(const DemoHome& h, const std::string& sql) {
    std::map<std::string, double> out;
    for (const std::string& line : h.query(sql)) {
        const std::size_t bar = line.rfind('|');
        out[line.substr(0, bar)] = std::atof(line.c_str() + bar + 1);
    }
    return out;
}

void expect_same_sums(const std::map<std::string, double>& shown, const std::map<std::string, double>& db,
                      const std::string& where) {
    EXPECT_EQ(shown.size(), db.size()) << where;
    for (const auto& [group, sum] : db) {
        ASSERT_EQ(shown.count(group), 1u) << where << ": no row for " << group;
        EXPECT_NEAR(shown.at(group), sum, 0.005) << where << ": " << group;
    }
}

TEST(DrillProgram, DemoDrillDefinitionsWriteWholeTrees) {
    DemoHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");

    // The drill-down report: region, then product, with sums and counts.
    EXPECT_EQ(h.run("demo/rpt/sales_drill.rpt", "sales_drill"),
              "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/sales_drill.html\nSchedule job ran successfully\n");
    const std::set<std::string> pages = walk(html, "sales_drill.html");
    // The top page, 3 region pages and 30 detail pages.
    EXPECT_EQ(pages.size(), 34u);
    // Top page: [count, sum] per region.
    expect_same_sums(linked_sums(slurp(html / "sales_drill.html"), 1),
                     database_sums(h, "select region, sum(amount) from sales group by region"), "top page");
    for (int seq = 1; seq <= 3; ++seq) {
        const std::string page = "sales_drill__2_" + std::to_string(seq) + ".htm";
        const std::string text = slurp(html / page);
        const std::smatch region = [&] {
            std::smatch m;
            std::regex_search(text, m, std::regex(">Region: ([^<]*)</a>"));
            return m;
        }();
        ASSERT_FALSE(region.empty()) << page;
        expect_same_sums(linked_sums(text, 1),
                         database_sums(h, "select product, sum(amount) from sales where region = '" +
                                              region[1].str() + "' group by product"),
                         page);
    }
}

// (group value, sum) of the master-detail summary rows "Sum of <label> <value>" of a page.
std::map<std::string, double> summary_rows(const std::string& text, const std::string& label) {
    std::map<std::string, double> out;
    const std::regex row("Sum of " + label + R"( <FONT COLOR="blue">([^<]*)</FONT></TH><TH ALIGN="RIGHT">([^<]*)</TH>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::atof(std::string((*it)[2]).c_str());
    return out;
}

TEST(DrillProgram, DemoDrillToStyleDefinitionsWriteWholeTrees) {
    DemoHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");
    struct Case {
        const char* name;
        std::string result;
        std::string top;  // below the html folder
        std::string region_page;  // a level-2 page name with %s for the region (ntier) or its number
    };
    const std::vector<Case> cases = {
        {"sales_style", "quorvmb/drovenix/user/demo/html/sales_style.html", "sales_style.html", ""},
        {"sales_ntier", "quorvmb/drovenix/user/demo/html/sales_ntier/sales_ntier.html", "sales_ntier/sales_ntier.html",
         "sales_ntier/sales_ntier__Region_"},
    };
    const std::map<std::string, double> regions =
        database_sums(h, "select region, sum(amount) from sales group by region");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.run("demo/rpt/" + std::string(c.name) + ".rpt", c.name),
                  "Connected\n\nhtmlfile=" + c.result + "\nSchedule job ran successfully\n");
        const std::set<std::string> pages = walk(html, c.top);
        // The first page and one page per region.
        EXPECT_EQ(pages.size(), 4u);
        expect_same_sums(linked_sums(slurp(html / c.top), 1), regions, "first page");
        int seq = 0;
        for (const auto& [region, sum] : regions) {
            ++seq;
            const std::string page = c.region_page.empty() ? std::string(c.name) + "__2_" + std::to_string(seq) + ".htm"
                                                            : c.region_page + region + ".html";
            ASSERT_EQ(pages.count(page), 1u) << page;
            expect_same_sums(summary_rows(slurp(html / page), "Product"),
                             database_sums(h, "select product, sum(amount) from sales where region = '" + region +
                                                  "' group by product"),
                             page);
        }
    }
}

}  // namespace
