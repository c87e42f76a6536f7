// Cross-tab PDF and Java report outputs through the real quorsql and the generator launcher on
// a small install home: the pivot goes to a CSV cache, the generator makes the PDF, and the
// result line comes only after the generator's file and log were judged.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../e2e/small_home.h"

namespace {

using namespace small_home;

std::string output_of(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), &::pclose);
    if (!pipe) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

struct CallsHome : SmallHome {
    CallsHome() {
        if (!ok()) return;
        write("calls.sql",
              "CREATE TABLE CALLS (REGION VARCHAR2(12), CARRIER VARCHAR2(12), QUARTER VARCHAR2(2), N NUMBER(6));\n"
              "INSERT INTO CALLS VALUES ('North', 'AT&T', 'Q1', 10);\n"
              "INSERT INTO CALLS VALUES ('North', 'AT&T', 'Q2', 4);\n"
              "INSERT INTO CALLS VALUES ('North', 'Bell', 'Q1', 3);\n"
              "INSERT INTO CALLS VALUES ('South', 'Dial,Up', 'Q2', 7);\n");
        loaded = shell(q((base() / "home/bin/quordb").string()) + " --home " + q(home()) + " run-sql default DEMO " +
                       q(path("calls.sql").string()) + " >/dev/null 2>&1") == 0;
    }
    static std::string definition(const std::string& out_type) {
        return "cross-start\nreptitle=Calls by region\n"
               "startqry=select region, carrier, quarter, sum(n) from calls group by region, carrier, quarter "
               "order by region, carrier, quarter\n"
               "axis1=Region;Carrier\naxis3=Quarter\naxis2=x;Calls\nmeas=1|1\nstartbrk=1;1\nout_type=" +
               out_type + "\ncross-end\n";
    }
    bool loaded = false;
};

TEST(CrosstabGenerator, PdfAndJavaReportOfThePivot) {
    CallsHome h;
    ASSERT_TRUE(h.ok() && h.loaded);
    const std::string dir = "drovenix/user/demo/crosstab/";
    h.write("drovenix/user/demo/rpt/calls.ctb", CallsHome::definition("4"));
    h.write("drovenix/user/demo/rpt/calls5.ctb", CallsHome::definition("5"));

    // PDF: announced once made; it shows the title, the quarters, the values and the totals.
    Result r = h.batch("demo/rpt/calls.ctb", "calls");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/calls.pdf\n"
                     "Schedule job ran successfully\n")
        << r.err;
    const std::string pdf = h.path(dir + "calls.pdf").string();
    EXPECT_EQ(read_file(pdf).rfind("%PDF", 0), 0u);
    const std::string text = output_of("pdftotext -layout " + SmallHome::q(pdf) + " - 2>&1");
    for (const char* s : {"Calls by region", "Q1", "Q2", "AT&T", "Dial,Up", "Total of North", "17.00", "Grand Total",
                          "24.00"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The cache holds the pivot, a header row per column dimension and the measure labels.
    EXPECT_EQ(h.read(dir + "calls.csv").rfind(",,Q1,Q2,Grand Total Calls\nRegion,Carrier,Calls,Calls\n", 0), 0u)
        << h.read(dir + "calls.csv");

    // Java report: the applet page reads the cache and the definition it was run from.
    r = h.batch("demo/rpt/calls5.ctb", "calls5");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/calls5.html\n"
                     "Schedule job ran successfully\n")
        << r.err;
    const std::string page = h.read(dir + "calls5.html");
    EXPECT_NE(page.find("<param name=rptfile value=\"/quorvmb/drovenix/user/demo/rpt/calls5.ctb\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<param name=rowsetname value=\"/quorvmb/drovenix/user/demo/crosstab/calls5.csv\">"),
              std::string::npos)
        << page;

    // A generator that fails: no result line, the run fails with the generator's log line.
    h.append_config("CLASS_RPTFILEGEN=no.such.Generator");
    r = h.batch("demo/rpt/calls.ctb", "bad");
    EXPECT_EQ(r.out, "Connected\nError: QUOR-0796: error: class not found: no.such.Generator\n"
                     "Schedule job ran unsuccessfully\n");
    EXPECT_FALSE(fs::exists(h.path(dir + "bad.pdf")));
}

}  // namespace
