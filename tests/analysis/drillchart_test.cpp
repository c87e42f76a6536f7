// The drill-chart engine on the fixture EMP table: the cube files of a two-level chart, the
// builder's script run through the shell into a stand-in builder, and the log rules (SQ0313
// when there is no log, SQ0314 for an error or an exception on its first line only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engines/engine_fixture.h"
#include "analysis/analysis.h"

namespace {

using namespace engine_test;

TEST(DrillChart, CubeFilesBuilderAndLog) {
    EngineHome h;
    const fs::path builder = fs::path(h.in.home) / "builder";
    // The stand-in builder notes its arguments beside the structure file, then prints what
    // the case asks for.
    std::ofstream(builder) << "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > \"${7%.str}.args\"\n"
                              "case \"$BUILDER_SAYS\" in nolog) rm -f \"${7%.str}.log\" ;; killed) kill -KILL $$ ;;"
                              " nostore) ;; *) printf '%b' \"$BUILDER_SAYS\"; printf 'store' >\"${7%.str}.cst\" ;; esac\n";
    fs::permissions(builder, fs::perms::owner_all);
    struct Case {
        const char* name;
        const char* says;
        const char* message;  // empty: the run succeeds
    };
    const std::vector<Case> cases = {
        {"built", "cube stored\\n", ""},
        {"error on the second line", "cube stored\\nerror: late\\n", ""},
        {"exception", "Exception in thread main java.lang.NullPointerException\\n",
         "Error: QUOR-0314: Exception in thread main java.lang.NullPointerException\n"},
        {"error word", "fatal error: no store\\n", "Error: QUOR-0314: fatal error: no store\n"},
        {"no log", "nolog", "Error: QUOR-0313: Can't open drill chart log file\n"},
        {"a clean log and no store", "nostore", "Error: QUOR-0314: the cube builder made no dc.cst\n"},
        {"a builder killed", "killed", "Error: QUOR-0314: the cube builder was ended by signal 9\n"},
    };
    for (const Case& c : cases) {
        setenv("BUILDER_SAYS", c.says, 1);
        h.fresh("select deptno, job, ename, sal from emp order by deptno, job", "dc");
        fs::remove_all(fs::path(h.in.dochome) / "drovenix/user/demo/html/dc");
        h.in.state = STATE_REPORT;
        h.in.repstyle = STYLE_DRILL_CHART;
        h.in.startcol = "Dept #No;Job;Name;Pay, total";
        h.in.startbrk = "2;1;1";
        h.in.startfun = "r_sum;4;2;r_count;3;2";
        h.in.detail = 0;
        h.in.javapath = builder.string();
        h.in.java_cp_option = "cp";
        h.in.classpath = "/lib/x y";
        const Outcome o = run_captured([&] { return process_drill_chart(&h.in, 0); });
        const fs::path dir = fs::path(h.in.dochome) / "drovenix/user/demo/html/dc";
        if (*c.message != '\0') {
            EXPECT_EQ(o.rc, -1) << c.name;
            EXPECT_EQ(h.in.errmsg, c.message) << c.name;
            EXPECT_EQ(o.out.find("htmlfile="), std::string::npos) << c.name;
            // Nothing of the failed run takes its place.
            EXPECT_FALSE(fs::exists(dir / "dc.args")) << c.name;
            continue;
        }
        ASSERT_EQ(o.rc, 0) << c.name << ": " << h.in.errmsg;
        // The builder ran in the run's private folder; its files then took their names.
        std::string args = slurp(dir / "dc.args");
        const std::size_t part = args.find("/.dc.str.part-");
        ASSERT_NE(part, std::string::npos) << args;
        args.erase(part, 20);
        EXPECT_EQ(args, "[-cp]\n[/lib/x y]\n[quorvmb.CubeStore.BuildStore]\n[2003]\n[dc]\n[-]\n[" +
                            (dir / "dc.str").string() + "]\n")
            << c.name;
        EXPECT_EQ(slurp(dir / "dc.cst"), "store") << c.name;
        EXPECT_EQ(slurp(dir / "dc.str"), "\"/htdocs/kelui/\"\n0\n\"dc\" \"DBengine\" \".\" \"Dept_No\" \"Measure\"\n");
        EXPECT_EQ(slurp(dir / "dc.dat"),
                  ";2;Measure\nDept_No;Pay__total;Name\nMANAGER(10);245000;100\nCLERK(20);80000;100\n"
                  "MANAGER(20);297500;100\nSALESMAN(30);410000;300")
            << c.name;
        EXPECT_EQ(slurp(dir / "Measure.hie"), "\"Measure\"\n\n\"Pay__total\"\n\"Name\"\n") << c.name;
        const std::string hie = slurp(dir / "Dept_No.hie");
        EXPECT_EQ(hie.rfind("\"Dept_No\" @\n\n\"MANAGER(10)@MANAGER\"\n\"CLERK(20)@CLERK\"", 0), 0u) << hie;
        EXPECT_FALSE(fs::exists(dir / "dc.sh")) << c.name;
        EXPECT_NE(o.out.find("htmlfile="), std::string::npos) << c.name;
    }
    unsetenv("BUILDER_SAYS");
}

}  // namespace
