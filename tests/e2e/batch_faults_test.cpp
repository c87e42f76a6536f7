// Batch and interactive runs of quorsql on a small install home, for what a run must not
// lose or misreport: a procedure call before the block, failures that end the run, outputs
// that could not be written and names that lead out of the document tree.
#include <gtest/gtest.h>

#include <string>

#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";

}  // namespace

// A procedure called before the block runs first; the block's own SELECT then sees its effect.
TEST(BatchFaults, ProcedureBeforeTheBlock) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/raise.rpt",
            "report-start\nspblk=DEMO.RAISE_SAL(10, 10)\n"
            "startqry=select ename, sal from emp where deptno = 10 order by ename\nreport-end\n");
    const Result r = h.batch("raise.rpt", "raise");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/raise.html\n" + OK) << r.err;
    const std::string page = h.read("drovenix/user/demo/html/raise.html");
    EXPECT_NE(page.find("2695"), std::string::npos) << page;  // CLARK's 2450 raised by 10 percent
    EXPECT_EQ(page.find("2450"), std::string::npos) << page;
}
