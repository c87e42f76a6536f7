// Database values that look like markup, run through every engine of the real quorsql: each
// output's pages are read by the standard HTML parser (tests/e2e/check_page.py), which must find
// no element or attribute made from data and every value shown as its own text. Chart pages
// are read as the browser runs their "document.writeln" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "small_home.h"

namespace {

namespace fs = std::filesystem;
using small_home::SmallHome;

// Each value carries its own marker before and after the characters under test.
const std::vector<std::string> HOSTILE = {
    "zq1a<svg onload=document.title=1>zq1b",
    "zq2a\"zq2b",
    "zq3a'zq3b",
    "zq4a\\zq4b",
    "zq5a&amp;zq5b",
    "zq6a<zq6b",
    "zq7a<script>document.title=7</script>zq7b",
};
// A column 18 wide: the value is cut inside its closing tag, then escaped.
constexpr const char* CUT_VALUE = "zq8a<script>x=1</script>zq8b";
// CUT_VALUE has 28 characters. The first 18 are zq8a (4), the opening tag (8), x=1 (3) and the
// first three characters of the closing tag, so the expected text ends in a half tag. It changes
// together with the width of NOTE in the table below.
constexpr const char* CUT_SHOWN = "zq8a<script>x=1</s";

// Wraps a value as an SQL string constant and doubles each single quote, so zq3a'zq3b becomes
// 'zq3a''zq3b'. Other characters, the backslash among them, pass unchanged.
std::string sql_literal(const std::string& v) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Builds the list that check_page.py gets as its expected values. Only the double quote and the
// backslash are escaped, so a value with a newline or another control character would not give
// valid JSON.
std::string json_list(const std::vector<std::string>& values) {
    std::string out = "[";
    for (const std::string& v : values) {
        // A length above 1 means that a value already follows the bracket. An empty value still
        // adds its two quotes, so the comma comes out right for it too.
        if (out.size() > 1) out += ",";
        out += "\"";
        for (char c : v) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += "\"";
    }
    return out + "]";
}

// One report variant. The name serves three times: as the .rpt file, as the output name of the
// batch run, and as the prefix by which the run's pages are found afterwards.
struct ReportRun {
    const char* name;        // definition file and output name
    std::string settings;    // the report's lines after its query
};

// Sorted by the columns that the settings below break on, so equal groups arrive together. Amount
// is the fifth column, which is the 5 in the startfun settings.
const char* const REPORT_QUERY =
    "startqry=select grp, sub, name, note, amount from hostile order by grp, sub, name\n"
    "startcol=Group;Sub;Name;Note;Amount\n";
const char* const CROSS_QUERY =
    "startqry=select grp, sub, qtr, sum(amount) from hostile group by grp, sub, qtr order by grp, sub, qtr\n"
    "axis1=Group;Sub\naxis3=Quarter\naxis2=x;Amount\nmeasumm=1|1\n";

// Joins the fixed lines and the settings without a separator. Non-empty settings must therefore
// end in a newline, or report-end would run into their last line.
std::string report(const std::string& settings) {
    return std::string("report-start\nreptitle=Hostile\n") + REPORT_QUERY + settings + "report-end\n";
}

// The same rule holds here: settings end in a newline, because cross-end follows them directly.
std::string cross(const std::string& settings) {
    return std::string("cross-start\n") + CROSS_QUERY + settings + "cross-end\n";
}

// One home and one table serve all runs. Each definition is written, run as a batch job and judged
// by its own pages only, so a failure is traced to one engine by its name.
TEST(HostileValues, EveryEngineWritesDatabaseValuesAsText) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    std::string sql =
        "CREATE TABLE HOSTILE (GRP VARCHAR2(60), SUB VARCHAR2(60), NAME VARCHAR2(60), NOTE VARCHAR2(18), "
        "QTR VARCHAR2(2), AMOUNT NUMBER(6));\n";
    // Makes 14 rows, two quarters for each of the seven values. SUB takes the next value and wraps
    // from the last to the first, so each value appears as GRP, as SUB and as NAME. AMOUNT tells
    // the rows apart: i = 3 and q = 2 give 32.
    for (std::size_t i = 0; i < HOSTILE.size(); ++i)
        for (int q = 1; q <= 2; ++q)
            sql += "INSERT INTO HOSTILE VALUES (" + sql_literal(HOSTILE[i]) + ", " +
                   sql_literal(HOSTILE[(i + 1) % HOSTILE.size()]) + ", " + sql_literal(HOSTILE[i]) + ", " +
                   sql_literal(CUT_VALUE) + ", 'Q" + std::to_string(q) + "', " + std::to_string(10 * i + q) + ");\n";
    h.write("hostile.sql", sql);
    // The alert run sends mail, so the mail target is set before any batch starts. It is a file
    // below the test's base folder, and no mail server is needed.
    h.append_config("MAIL_SERVER=file:" + (h.base() / "mail.mbox").string());
    // The output of the load is thrown away, so the exit status is the one sign of a failed
    // insert. Without the rows the later checks would have nothing hostile to look at.
    ASSERT_EQ(small_home::shell(SmallHome::q(h.path("bin/quordb").string()) + " --home " + SmallHome::q(h.home()) +
                                " run-sql default DEMO " + SmallHome::q(h.path("hostile.sql").string()) +
                                " >/dev/null 2>&1"),
              0);

    // Sums Amount at break levels 2 and 1, and at level 0 for the whole report. The closing
    // newline lets it stand last in a settings string.
    const std::string sums = "startfun=r_sum;5;2;r_sum;5;1;r_sum;5;0\n";
    const std::vector<ReportRun> runs = {
        {"brk", ""},
        {"brk_sum", "startbrk=2;1;1\nstartfun=r_sum;5;1;r_max;5;2;r_count;3;0\n"},
        {"form", "repstyle=2\n"},
        {"labels", "repstyle=8\n"},
        {"brklist", "repstyle=11\nstartbrk=1;1\n"},
        {"md3", "repstyle=3\nstartbrk=1;1\nstartfun=r_sum;5;1\n"},
        {"md4", "repstyle=4\nstartbrk=2;1;1\nstartfun=r_sum;5;2\n"},
        {"drill", "repstyle=5\nstartbrk=2;1;1\ndetail=1\n" + sums},
        {"style", "repstyle=12\nstartbrk=2;1;1\nsubstyle=1;2|3\n" + sums},
        {"ntier", "repstyle=12\nntiers=1\nstartbrk=2;1;1\nsubstyle=1;2|3\n" + sums},
        // Every name fires the alert: its page (alert__alert_Name_gt_a.html) lists each value.
        {"alert", "bgcond=null;null;> a bg=red al=boss@localhost\n"},
    };
    // Pairs of file name and full text. The part before the dot becomes the output name, so it
    // must differ between entries; the extension later tells reports from the other kinds.
    std::vector<std::pair<std::string, std::string>> definitions;
    for (const ReportRun& r : runs) definitions.emplace_back(std::string(r.name) + ".rpt", report(r.settings));
    definitions.emplace_back("xtab.ctb", cross("startbrk=1;1\n"));
    definitions.emplace_back("xtab_md.ctb", cross("startbrk=1;1\nrepstyle=3\n"));
    definitions.emplace_back("xtab_drill.ctb", cross("startbrk=1;1\nrepstyle=5\n"));
    definitions.emplace_back("xtab_ntier.ctb", cross("startbrk=1;1\nntiers=1\n"));
    definitions.emplace_back("chart.cht",
                             "chart2d-start\nreptitle=Hostile\nstartqry=select grp, sum(amount) from hostile group by "
                             "grp order by grp\naxis1=Group\naxis2=Measure;Amount\ninline=1\ncharttype=bar\nchart-end\n");
    definitions.emplace_back("chart3d.cht",
                             "chart-start\nreptitle=Hostile\nstartqry=select grp, qtr, sum(amount) from hostile group "
                             "by grp, qtr order by grp, qtr\naxis1=Group\naxis3=Quarter\naxis2=Measure;Amount\n"
                             "inline=1\ncharttype=bar\nchart-end\n");

    // The home is not emptied between runs, so pages of earlier definitions are still there when a
    // later one is checked.
    for (const auto& [file, text] : definitions) {
        const std::string name = file.substr(0, file.find('.'));
        SCOPED_TRACE(name);
        h.write("drovenix/user/demo/rpt/" + file, text);
        const small_home::Result r = h.batch("demo/rpt/" + file, name);
        // A failed assertion leaves the whole test, not just this pass, so the definitions after
        // it are not run.
        ASSERT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out << r.err;

        // Every page the run wrote: in the output folders, named after the output or in its folder.
        std::vector<std::string> pages;
        for (const char* folder : {"html", "crosstab", "chart"}) {
            const fs::path dir = h.path(std::string("drovenix/user/demo/") + folder);
            // A folder may not exist yet, for example the chart folder before the first chart
            // runs, and the directory iterator throws on a missing folder.
            if (!fs::exists(dir)) continue;
            for (const auto& e : fs::recursive_directory_iterator(dir)) {
                const std::string rel = fs::relative(e.path(), dir).string();
                const std::string ext = e.path().extension().string();
                // The extension alone is not enough, since a folder could carry it too; images,
                // CSV files and other output are passed over.
                if (!e.is_regular_file() || (ext != ".html" && ext != ".htm")) continue;
                // rfind with position 0 is a prefix test. The character after the name matters:
                // brk must not collect the pages of brk_sum or brklist, nor xtab those of xtab_md,
                // so a slash, a dot or a double underscore has to follow.
                if (rel.rfind(name + "/", 0) == 0 || rel.rfind(name + ".", 0) == 0 || rel.rfind(name + "__", 0) == 0)
                    pages.push_back(e.path().string());
            }
        }
        // An empty list would hand the checker no page at all, and the run would prove nothing.
        ASSERT_FALSE(pages.empty());
        if (name == "alert") {
            EXPECT_NE(std::find(pages.begin(), pages.end(),
                                h.path("drovenix/user/demo/html/alert__alert_Name_gt_a.html").string()),
                      pages.end());
        }
        // The cut value is expected from reports only: their query selects NOTE, while the
        // crosstab and chart queries do not.
        std::vector<std::string> shown = HOSTILE;
        const bool reports = file.ends_with(".rpt");
        if (reports) shown.push_back(CUT_SHOWN);
        h.write("values.json", json_list(shown));
        std::string cmd = "python3 " + SmallHome::q(std::string(QUOR_SOURCE_DIR) + "/tests/e2e/check_page.py") + " " +
                          SmallHome::q(h.path("values.json").string());
        // All pages of the run go to one call of the checker, each quoted for the shell.
        for (const std::string& p : pages) cmd += " " + SmallHome::q(p);
        cmd += " >" + SmallHome::q(h.path("checked").string()) + " 2>&1";
        // The exit status is not looked at. Error output goes into the same file, so a Python
        // traceback also makes the comparison with the single line ok fail.
        small_home::shell(cmd);
        EXPECT_EQ(h.read("checked"), "ok\n") << pages.size() << " pages";
    }
}

// An n-tier page named after a value holding a quote is reached by its link: the name carries
// no character that ends the link's attribute.
TEST(HostileValues, NtierPageNamesNeverEndTheirLink) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // The four departments name the pages: one with tags and a slash, one with just a space, one
    // with a double quote, and one mixing a single quote, angle brackets, a backtick and a percent
    // sign. The doubled quote in the last is SQL's way to write one.
    h.write("q.sql",
            "CREATE TABLE Q (DEPT VARCHAR2(20), SUB VARCHAR2(20), N NUMBER(3));\n"
            "INSERT INTO Q VALUES ('<b>x</b>', 'one', 1);\nINSERT INTO Q VALUES ('plain one', 'two', 2);\n"
            "INSERT INTO Q VALUES ('q\"q', 'three', 3);\nINSERT INTO Q VALUES ('a''b<c>`d%e', 'four', 4);\n");
    ASSERT_EQ(small_home::shell(SmallHome::q(h.path("bin/quordb").string()) + " --home " + SmallHome::q(h.home()) +
                                " run-sql default DEMO " + SmallHome::q(h.path("q.sql").string()) + " >/dev/null 2>&1"),
              0);
    h.write("drovenix/user/demo/rpt/x.rpt",
            "report-start\nstartqry=select dept, sub, n from q order by dept, sub\nstartcol=Dept;Sub;N\n"
            "startbrk=2;1;1\nrepstyle=12\nntiers=1\nsubstyle=1;2|3\nreport-end\n");
    const small_home::Result r = h.batch("demo/rpt/x.rpt", "x");
    ASSERT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out << r.err;
    // The n-tier pages lie in a folder named after the output, here x.
    const fs::path dir = h.path("drovenix/user/demo/html/x");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        // The expected names below show the rule: each such character, and also a slash or a
        // space, turns into one underscore. So a'b<c>`d%e gives a_b_c__d_e, with two underscores
        // where > and ` stand together.
        EXPECT_EQ(n.find_first_of("\"'<>`%"), std::string::npos);
    }
    // The values of the column that names the pages: a plain one keeps the name it always had.
    for (const char* page : {"x__Dept_plain_one.html", "x__Dept__b_x__b_.html", "x__Dept_q_q.html",
                             "x__Dept_a_b_c__d_e.html"})
        EXPECT_NE(std::find(names.begin(), names.end(), page), names.end()) << page;
    // Every link of the pages names a page that exists.
    for (const std::string& n : names) {
        const std::string page = h.read("drovenix/user/demo/html/x/" + n);
        // The search text is 6 characters long, so the link starts at at + 6. Going on from at + 1
        // finds the next link, and the loop ends when none is left.
        for (std::size_t at = page.find("HREF=\""); at != std::string::npos; at = page.find("HREF=\"", at + 1)) {
            // The link ends at the first double quote, as in a browser. A quote inside a page name
            // would cut the link short here, and the shortened target would not exist.
            const std::size_t end = page.find('"', at + 6);
            const std::string link = page.substr(at + 6, end - at - 6);
            const std::string target = link.substr(link.rfind('/') + 1);
            // Links that do not lead into this report's page folder are left out, since their
            // targets are not looked for in dir.
            if (link.find("/html/x/") == std::string::npos) continue;
            EXPECT_TRUE(fs::exists(dir / target)) << link;
        }
    }
}

}  // namespace
