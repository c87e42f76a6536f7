// The engines reached through the real quorsql program on an install home made by
// scripts/make-home: a break report definition run in batch mode with a coded login, and a
// failing statement announcing its SQL error page.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "engine_fixture.h"
#include "support/install_home.h"

namespace {

namespace fs = std::filesystem;
using engine_test::expect_golden;
using engine_test::slurp;

// A copy of the suite's demo home.
class ProgramHome : public test_support::InstallHome {
public:
    ProgramHome() : InstallHome(Kind::demo, "quoreng") {}
    // Standard output of one batch run (env adds variables).
    std::string run(const std::string& definition, const std::string& output, const std::string& mode,
                    const std::map<std::string, std::string>& env = {}) const {
        return InstallHome::run({home(), coded_login(), definition, output, mode}, "", env).out;
    }
};

TEST(Program, RunsReportDefinitionsInBatchMode) {
    ProgramHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/regions.rpt",
            "report-start\n"
            "startqry=select region, country, sum(quantity), sum(amount) from sales group by region, country "
            "order by region, country\n"
            "startbrk=1;1\n"
            "startfun=r_sum;4;1;r_count;3;1;r_sum;4;0;r_formula=r_sum4/r_count3;3;0\n"
            "rowpages=5\n"
            "repdate=0\n"
            "out_type=1\n"
            "report-end\n");
    h.write("drovenix/user/demo/rpt/badcol.rpt",
            "report-start\nstartqry=select nosuch from sales\nreport-end\n");
    struct Case {
        const char* name;
        std::string definition;
        std::string output;
        std::string stdout_text;
        std::vector<std::string> files;  // of the output name in the user's html folder
        bool golden;                     // compared whole with golden files
    };
    const std::vector<Case> cases = {
        {"a paged break report", "demo/rpt/regions.rpt", "regions",
         "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/regions.html\nSchedule job ran successfully\n",
         {"regions.csv", "regions.html", "regions__1.htm", "regions__last.htm"}, true},
        {"a bad column announces the SQL error page", "demo/rpt/badcol.rpt", "badcol",
         "Connected\n\nhtmlfile=/quorvmb/drovenix/tmp/badcol.html\nSchedule job ran unsuccessfully\n",
         // The first page was opened before the statement failed; it was never moved into place.
         {}, false},
    };
    // The same pages under a user locale whose decimal point is "," and whose month names differ.
    const std::map<std::string, std::string> german = {{"LC_ALL", "de_DE.UTF-8"}};
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    std::setlocale(LC_ALL, "C");
    for (const auto& env : {std::map<std::string, std::string>{}, german}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (env.empty() ? "" : " under de_DE.UTF-8"));
            EXPECT_EQ(h.run(c.definition, c.output, "1", env), c.stdout_text);
            std::vector<std::string> written;
            for (const auto& e : fs::directory_iterator(h.path("drovenix/user/demo/html")))
                if (e.path().filename().string().rfind(c.output, 0) == 0)
                    written.push_back(e.path().filename().string());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, c.files);
            if (!c.golden) continue;
            for (const std::string& f : c.files)
                expect_golden("program/" + f, slurp(h.path("drovenix/user/demo/html/" + f)));
        }
    }
}

// Summary formats: the n-th list of "shfmt=" and "sdfmt=" formats the n-th function's label and
// value; a list beyond the functions formats nothing.
TEST(Program, SummaryFormatsFollowTheFunctions) {
    ProgramHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/sumfmt.rpt",
            "report-start\n"
            "startqry=select region, country, sum(quantity), sum(amount) from sales group by region, country "
            "order by region, country\n"
            "startbrk=1;1\n"
            "startfun=r_sum;4;1;r_count;3;1\n"
            "shfmt=|||||||#aa0001;|||||||#aa0002;|||||||#aa0003\n"
            "sdfmt=|||||||#dd0001;|||||||#dd0002;|||||||#dd0003\n"
            "repdate=0\n"
            "out_type=1\n"
            "report-end\n");
    ASSERT_NE(h.run("demo/rpt/sumfmt.rpt", "sumfmt", "1").find("ran successfully"), std::string::npos);
    const std::string page = slurp(h.path("drovenix/user/demo/html/sumfmt.html"));
    for (const char* colour : {"#aa0001", "#aa0002", "#dd0001", "#dd0002"})
        EXPECT_NE(page.find(colour), std::string::npos) << colour << "\n" << page;
    for (const char* colour : {"#aa0003", "#dd0003"}) EXPECT_EQ(page.find(colour), std::string::npos) << colour;
}

// Extended formats: the n-th list of "thfmt=" and "tdfmt=" formats the n-th column's header and
// cells, "tbfmt=" the table; columns beyond the lists, and a later report without formats run in
// the same process, show none.
TEST(Program, ExtendedFormatsFollowTheColumns) {
    ProgramHome h;
    ASSERT_TRUE(h.ok());
    const std::string query =
        "startqry=select region, country, sum(quantity) from sales group by region, country order by 1, 2\n";
    h.write("drovenix/user/demo/rpt/extfmt.rpt", "report-start\n" + query +
                                                      "tbfmt=|77%\n"
                                                      "thfmt=|||||||#aa0001;|||||||#aa0002\n"
                                                      "tdfmt=|||||||#dd0001;|||||||#dd0002\n"
                                                      "repdate=0\nout_type=1\nreport-end\n");
    h.write("drovenix/user/demo/rpt/plain.rpt", "report-start\n" + query + "repdate=0\nout_type=1\nreport-end\n");
    ASSERT_NE(h.run("demo/rpt/extfmt.rpt", "extfmt", "1").find("ran successfully"), std::string::npos);
    const std::string page = slurp(h.path("drovenix/user/demo/html/extfmt.html"));
    for (const char* text : {"WIDTH=77%", "#aa0001", "#aa0002", "#dd0001", "#dd0002"})
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    // The third column's cells: the sum with no format of its own.
    EXPECT_EQ(page.find("BGCOLOR=#dd0003"), std::string::npos);

    EXPECT_NE(h.run("demo/rpt/plain.rpt", "plain", "1").find("ran successfully"), std::string::npos);
    const std::string plain_alone = slurp(h.path("drovenix/user/demo/html/plain.html"));
    // Both in one process, the formatted one first: the second page is the plain one's.
    const std::string block = query.substr(0, query.size() - 1) + "\nrepdate=0\nout_type=1\n";
    const std::string out =
        h.InstallHome::run({"QUORHOME=" + h.home()}, "setuser=demo\nconnect=" + h.demo_login() +
                                            "\nrepfile=extfmt2\nreport-start\n" + block +
                                            "tbfmt=|77%\nthfmt=|||||||#aa0001\ntdfmt=|||||||#dd0001\nreport-end\n"
                                            "repfile=plain\nreport-start\n" + block + "report-end\nexit\n")
            .out;
    EXPECT_NE(slurp(h.path("drovenix/user/demo/html/extfmt2.html")).find("#dd0001"), std::string::npos) << out;
    EXPECT_EQ(slurp(h.path("drovenix/user/demo/html/plain.html")), plain_alone) << out;
}

}  // namespace
