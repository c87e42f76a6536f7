// Batch runs must report what happened: a run that ran nothing, or printed a failure, is a
// failed run; conditions work in every engine that takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Definitions cut short and commands that print their failure end the run unsuccessfully,
// with the failure's text before the status line.
TEST(TruthfulRuns, PrintedFailuresFailTheBatchRun) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    struct Case {
        const char* name;
        std::string definition;
        std::string message;  // printed before the status line
    } cases[] = {
        {"a report without its end line", "report-start\nstartqry=select ename from emp\n",
         "ends before a command or a block end line completed; nothing was run"},
        {"a chart without its end line", "chart-start\nstartqry=select ename, sal from emp\n",
         "ends before a command or a block end line completed"},
        {"an empty file", "", "ends before a command or a block end line completed"},
        {"settings only", "repstyle=1\nrow_num=3\n", "ends before a command or a block end line completed"},
        {"a statement the guard refuses", "sql=delete from emp\n", "Error: QUOR-1272"},
        {"a value list without its column", "getdatalist=EMP\n", "Error: QUOR-1271"},
        {"a procedure without its owner", "describe-sp DEMO\n", "USER Name are supposed to be included."},
        {"saved SQL that does not exist", "impsql=nosuch.sql\n", "Error: QUOR-0070"},
        {"a repository listing without a session", "UMgroup\n", "Error: UM not yet connected"},
        {"a pre-block call without its owner",
         "report-start\nspblk=NOSUCH\nstartqry=select ename from emp\nreport-end\n",
         "USER Name are supposed to be included."},
        {"a summary on a level the report does not have",
         "report-start\nstartqry=select deptno, ename, sal from emp order by 1,2\nstartcol=Dept;Name;Sal\n"
         "startbrk=1;1\nstartfun=r_sum;3;2\nrepstyle=5\nreport-end\n",
         "names break level 2, but the report has 1 break level(s)"},
        {"the same in a break report",
         "report-start\nstartqry=select deptno, ename, sal from emp order by 1,2\nstartcol=Dept;Name;Sal\n"
         "startbrk=1;1\nstartfun=r_sum;3;3\nreport-end\n",
         "names break level 3, but the report has 1 break level(s)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "f" + std::to_string(++n);
        h.write("drovenix/user/demo/rpt/" + name + ".rpt", c.definition);
        const Result r = h.batch(name + ".rpt", name);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(ends_with(r.out, FAILED)) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << r.out;
        // The reason also reaches standard error, as one line.
        EXPECT_NE(r.err.find("quorsql: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(h.path("drovenix/user/demo/html/" + name + ".html")));
    }
}

// A failed query is announced as its error page on standard output (as callers expect) and
// its database message is written on standard error.
TEST(TruthfulRuns, FailedQueryReasonOnStandardError) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/bad.rpt", "report-start\nstartqry=select nothing from emp\nreport-end\n");
    const Result r = h.batch("bad.rpt", "bad");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=/quorvmb/drovenix/tmp/bad.html\n" + FAILED);
    EXPECT_NE(r.err.find("quorsql: Error: ORA-00900: invalid SQL statement"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A stored procedure form definition takes no layout line: its reader refuses it.
TEST(TruthfulRuns, ProcedureFormDefinitionRefusesALayout) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/DEMO.RAISE_SAL.sp", "p-start\ninvar=P1;P2\nplayout=1|2\np-end\n");
    const Result r = h.interactive("@demo/rpt/DEMO.RAISE_SAL.sp\n");
    EXPECT_NE(r.out.find("Error: QUOR-0283: Internal error, Unknown Command: playout=1|2"), std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(h.path("drovenix/user/demo/html/DEMO.RAISE_SAL.html")));
}

// Column conditions colour the drill engines' cells and fire their alerts, as in a break report.
TEST(TruthfulRuns, DrillReportsApplyConditionsAndAlerts) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path box = h.base() / "mail.mbox";
    h.append_config("MAIL_SERVER=file:" + box.string());
    struct Case {
        const char* name;
        std::string settings;
    } cases[] = {
        {"drill5", "startbrk=2;1;1\nrepstyle=5\n"},
        {"drill12", "startbrk=2;1;1\nrepstyle=12\nsubstyle=1;2|3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(box);
        const std::string name = c.name;
        h.write("drovenix/user/demo/rpt/" + name + ".rpt",
                "report-start\nstartqry=select deptno, job, ename, sal from emp order by 1,2,3\n"
                "startcol=Dept;Job;Name;Sal\n" + c.settings +
                "bgcond=null;null;null;> 4000 bg=red al=boss@localhost\nreport-end\n");
        const Result r = h.batch(name + ".rpt", name);
        EXPECT_TRUE(ends_with(r.out, OK)) << r.out << r.err;
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(h.path("drovenix/user/demo/html")))
            if (e.is_regular_file() && e.path().filename().string().rfind(name, 0) == 0)
                pages += read_file(e.path());
        EXPECT_NE(pages.find("BGCOLOR=red"), std::string::npos);
        EXPECT_TRUE(fs::exists(h.path("drovenix/user/demo/html/" + name + "__alert_Sal_gt_4000.html")));
        EXPECT_NE(read_file(box).find("Sal > 4000"), std::string::npos) << read_file(box);
    }
}
