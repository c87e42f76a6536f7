// "@" scripts that name themselves, each other, or a chain longer than the engine follows:
// the run ends with its message (a batch run as an unsuccessful job) instead of looping.
#include <gtest/gtest.h>

#include <string>

#include "small_home.h"

namespace {

using small_home::Result;
using small_home::SmallHome;

// A script of the demo user: the "@" line, then an empty block so it reads as a definition.
std::string script(const std::string& next) { return "@" + next + "\nreport-start\nreport-end\n"; }

TEST(ScriptChains, LoopsAndLongChainsEndWithTheirMessage) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string rpt = "drovenix/user/demo/rpt/";
    h.write(rpt + "self.rpt", script("self.rpt"));
    h.write(rpt + "selfpath.rpt", script("demo/rpt/selfpath.rpt"));
    h.write(rpt + "a.rpt", script("b.rpt"));
    h.write(rpt + "b.rpt", script("a.rpt"));
    for (int i = 1; i <= 12; ++i) h.write(rpt + "c" + std::to_string(i) + ".rpt", script("c" + std::to_string(i + 1) + ".rpt"));

    const std::string self = "Error: QUOR-0187: self.rpt is already open, a script cannot run itself(get_command)\n";
    const std::string mutual = "Error: QUOR-0187: a.rpt is already open, a script cannot run itself(get_command)\n";
    const std::string deep = "Error: QUOR-0199: Scripts nested more than 8 deep(get_command)\n";
    struct Case {
        std::string definition;  // of the batch run; "@" of it at the prompt
        std::string message;
    };
    const Case cases[] = {
        {"self.rpt", self},
        {"selfpath.rpt", "Error: QUOR-0187: demo/rpt/selfpath.rpt is already open, a script cannot run itself"},
        {"a.rpt", mutual},
        {"c1.rpt", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        const Result batch = h.batch("demo/rpt/" + c.definition, "out");
        EXPECT_NE(batch.out.find(c.message), std::string::npos) << batch.out << batch.err;
        EXPECT_NE(batch.out.find("Schedule job ran unsuccessfully\n"), std::string::npos) << batch.out;
        // At the prompt the call ends and the next command is read.
        const Result prompt = h.interactive("@" + c.definition + "\nversion\n");
        EXPECT_NE(prompt.out.find(c.message), std::string::npos) << prompt.out;
        EXPECT_NE(prompt.out.find("Release 5.0.6.1"), std::string::npos) << prompt.out;
    }
}

// A chain exactly as deep as the engine follows runs to its end: the last script's report is
// written. One script more is refused before any of it runs.
TEST(ScriptChains, TheDeepestAllowedChainRunsAndOneMoreIsRefused) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string rpt = "drovenix/user/demo/rpt/";
    constexpr int ALLOWED = 8;
    const std::string deep = "Error: QUOR-0199: Scripts nested more than 8 deep(get_command)\n";
    for (const int depth : {ALLOWED, ALLOWED + 1}) {
        SCOPED_TRACE(depth);
        const std::string stem = "depth" + std::to_string(depth) + "_";
        for (int i = 1; i < depth; ++i)
            h.write(rpt + stem + std::to_string(i) + ".rpt", script(stem + std::to_string(i + 1) + ".rpt"));
        h.write(rpt + stem + std::to_string(depth) + ".rpt",
                "report-start\nstartqry=select ename from emp where ename = 'KING'\nreport-end\n");
        const std::string out = "chain" + std::to_string(depth);
        const Result batch = h.batch("demo/rpt/" + stem + "1.rpt", out);
        const Result prompt = h.interactive("repfile=" + out + "\n@" + stem + "1.rpt\nversion\n");
        const std::string page = "htmlfile=quorvmb/drovenix/user/demo/html/" + out + ".html\n";
        if (depth == ALLOWED) {
            EXPECT_EQ(batch.out, "Connected\n\n" + page + "Schedule job ran successfully\n") << batch.err;
            EXPECT_NE(prompt.out.find("\n" + page), std::string::npos) << prompt.out;
            EXPECT_EQ(prompt.out.find("QUOR-0199"), std::string::npos) << prompt.out;
        } else {
            EXPECT_EQ(batch.out, "Connected\n" + deep + "Schedule job ran unsuccessfully\n") << batch.err;
            EXPECT_NE(prompt.out.find(deep), std::string::npos) << prompt.out;
            EXPECT_EQ(prompt.out.find("htmlfile="), std::string::npos) << prompt.out;
        }
    }
}

}  // namespace
