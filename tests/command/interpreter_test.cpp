/*
 * Drives the command interpreter through standard input and checks what it prints and which
 * engines it calls. Lines between a start and an end keyword fill one INPUT, and the end keyword
 * picks the engine from the block kind, the output type and the report style. The first test
 * compares complete output, the next two concentrate on the calls and their order, with and
 * without failures, and the last follows run parameters into the query. Each case builds a fresh
 * Interpreter, so settings and recorded calls do not pass from one case to the next.
 */
#include <string>
#include <vector>

#include "command_fixture.h"

namespace {
const std::string P1 = "\nQUORSQL> ";  // at the start of a call
const std::string P2 = "\nQUORSQL>";   // after a setting
}  // namespace

// Whole interactive sessions: the standard output compared exactly, prompts included, and
// the engine calls the blocks made.
TEST(Interpreter, Transcripts) {
    // Errors come at two different times. In a report block an unknown line gets its usual prompt
    // and is reported at report-end, and the engine is not run. In a cube block, or outside a
    // block, the message is printed at once and the call ends.
    struct Case {
        const char* name;
        // False starts the case without a user and without a connection. A setuser then lifts only
        // the first of these, so "@x.rpt" is still refused after "setuser=demo".
        bool logged_in;
        // In blkcmd two vertical tabs separate the commands. A trailing separator is harmless, but
        // an empty entry between two separators is an error, as is a list of nothing but tabs. The
        // line of 100000 letters is longer than one read takes, so it is handled as two commands.
        std::string input;
        // Counting prompts traces the calls. For the unknown keyword in a report block, P1 opens
        // the call, three P2 follow report-start, startqry and bogus, the error answers
        // report-end, and the last P1 belongs to the call that reads exit. Unknown commands are
        // echoed with at most 120 characters, which is why each piece of the long line shows 120
        // letters.
        std::string out;
        // Only the blkcmd that holds a whole block reaches an engine. The other cases expect an
        // empty list, which proves that a refused or unfinished block runs nothing.
        std::vector<std::string> calls;
    } cases[] = {
        {"exit on the first line reads no further", true, "exitnow\nreport-start\nreport-end\n", P1, {}},
        {"login gate refuses listings", false, "all-rpt\nexit\n",
         P1 + "Error: QUOR-0185: Database is not connected yet(get_command)\n" + P1, {}},
        {"login gate lets version and setuser pass", false, "version\nsetuser=demo\nexit\n",
         P1 + "Tavrin Skarnet report engine, Copyright Tavrin Skarnet. All rights reserved.\n\n"
              "Tavrin Skarnet Release 5.0.6.1 - Production Release with IP Tunneling\n" +
             P1 + P2,
         {}},
        {"@ needs a connection even with a user set", false, "setuser=demo\n@x.rpt\nexit\n",
         P1 + P2 + "Error: QUOR-0185: Database is not connected yet(get_command)\n" + P1, {}},
        {"unknown keyword in a report block fails it at its end", true,
         "report-start\nstartqry=select 1 from dual\nbogus=1\nreport-end\nexit\n",
         P1 + P2 + P2 + P2 + "Error: QUOR-0213: Internal error, Unknown Command: bogus=1\n" + P1, {}},
        {"a line of blanks in a report block counts as unknown", true, "report-start\n   \nreport-end\nexit\n",
         P1 + P2 + P2 + "Error: QUOR-0213: Internal error, Unknown Command: \n" + P1, {}},
        {"unknown keyword in a cube block is printed at once", true, "cube-start\nbogus=1\nexit\n",
         P1 + P2 + "Error: QUOR-0214: Internal error, Unknown Command bogus=1\n" + P1, {}},
        {"unknown U keyword outside a block", true, "UMnothing;\nexit\n",
         P1 + "Error: QUOR-0214: Internal error, Unknown Command UMnothing\n" + P1, {}},
        {"blkcmd with only vertical tabs", true, "blkcmd=\v\v\nexit\n",
         P1 + "Error: QUOR-0277: invalid calling blkcmd.(get_command)\n" + P1, {}},
        {"blkcmd with an empty entry between separators", true, "blkcmd=setjs=1\v\v\v\vreport-start\nexit\n",
         P1 + "Error: QUOR-0279: empty or null blkcmd.(get_command)\n" + P1, {}},
        {"blkcmd of settings returns to the prompt once", true, "blkcmd=setjs=1\v\vseterr=1\v\v\nexit\n",
         P1 + P2, {}},
        {"blkcmd runs a whole block", true, "blkcmd=report-start\v\vstartqry=select 2 from dual\v\vreport-end\nexit\n",
         P1 + P1, {"process_report_list(sql=select 2 from dual, row_num=0)"}},
        {"long line comes in two pieces", true, std::string(100000, 'z') + "\nexit\n",
         P1 + "Error: QUOR-0214: Internal error, Unknown Command " + std::string(120, 'z') + "\n" + P1 +
             "Error: QUOR-0214: Internal error, Unknown Command " + std::string(120, 'z') + "\n" + P1,
         {}},
        {"frm-start without a definition list", true, "frm-start\nexit\n",
         P1 +
             "Error: QUOR-0206: Missing parameter report definition name (eg, frm-start;report1.par).(get_command)\n" +
             P1,
         {}},
        {"frm-end without a form", true, "frm-end\nexit\n", P1 + "Error: QUOR-0204: Invalid calling frm-end.(get_command)\n" + P1,
         {}},
        {"p-end at the prompt runs nothing", true, "p-start\nparam=a\np-end\nexit\n", P1 + P2 + P2 + P1, {}},
        {"getjoin without separator", true, "getjoin=EMP\nexit\n",
         P1 + "Error: QUOR-0212: Input error: separator ; Not Found" + P1, {}},
        {"sql= inside a block only ends the call", true, "report-start\nsql=select 1 from dual\nexit\n", P1 + P2 + P1,
         {}},
        {"file-end without putufile", true, "file-end=x\nexit\n",
         P1 + "Error: QUOR-0218: x File Not Saved.(get_command)\n" + P1, {}},
        {"connect twice", true, "connect=a/b\nexit\n",
         P1 + "Error: QUOR-0211: Connection already established, command ignored" + P1, {}},
        {"@ outside the document tree is not found there", true, "@../../etc/passwd\nexit\n",
         P1 + "Error: QUOR-0184: ../../etc/passwd Not Found (get_command)\n" + P1, {}},
        {"@ with a full path", true, "@/etc/passwd\nexit\n",
         P1 + "Error: QUOR-0184: /etc/passwd Not Found (get_command)\n" + P1, {}},
        {"setuser with a folder is refused", false, "setuser=../x\nexit\n",
         P1 + "Error: invalid document path(setuser)\n" + P1, {}},
        {"template outside the tree fails the block", true, "report-start\ntemplate=/etc/passwd\nreport-end\nexit\n",
         P1 + P2 + P2 + "Error: invalid document path\n" + P1, {}},
        {"user-management commands answer while the repository is closed", true, "UMgroup\nexit\n",
         P1 + "Error: UM not yet connected\n" + P1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // The Interpreter constructor logs in and connects, so both flags are cleared here, before
        // the session starts.
        if (!c.logged_in) t.in.user_set = t.in.connected = 0;
        EXPECT_EQ(t.session(c.input), c.out);
        EXPECT_EQ(t.calls, c.calls);
    }
}

// Which engine an end keyword hands its block to.
TEST(Interpreter, EngineSelection) {
    // The output type is looked at before the style: out_type=4 sends even repstyle=5 to the
    // cache. Cross-tabs do not follow this rule, and pcross-start with out_type=4 still runs
    // process_crosstab. para-end serves every parameterised kind, so the engine depends on the
    // start keyword. The kinds do not map alike either: query-start goes to process_query_list,
    // but pquery-start to process_report_list.
    struct Case {
        const char* name;
        // user_max_rows stands before the block and still holds inside it. The engine gets the
        // smaller of the cap and row_num: with a cap of 100, 500 becomes 100 and 50 stays 50. A
        // missing row_num means no limit of its own, so it becomes 100 as well. query-end leaves
        // row_num at 0.
        std::string lines;  // a block; "{E}" is where the end keyword goes
        // The order matters as much as the names. For an image chart the Java path and the image
        // data are prepared before the chart engine runs, and the script is run after it, because
        // it draws from the data files that the engine writes. The script takes its name from
        // chartfile, so pic gives pic.sh. An axis4 line drops all three image steps and leaves the
        // plain chart.
        std::vector<std::string> calls;
    } cases[] = {
        {"default style", "report-start\nstartqry=select 1 from dual\nreport-end\n",
         {"process_report_list(sql=select 1 from dual, row_num=0)"}},
        {"out_type 4 takes the cache whatever the style", "report-start\nrepstyle=5\nout_type=4\nreport-end\n",
         {"javareport=0", "build_cache_data(sql=, row_num=0)"}},
        {"out_type 5 is the applet", "report-start\nout_type=5\nreport-end\n",
         {"javareport=1", "build_cache_data(sql=, row_num=0)"}},
        {"drill", "report-start\ndrill=1\nreport-end\n", {"process_drill_report(sql=, row_num=0)"}},
        {"drill chart", "report-start\nrepstyle=6\nreport-end\n", {"process_drill_chart(sql=, row_num=0)"}},
        {"CSV list style", "report-start\nrepstyle=1\nreport-end\n", {"process_query_list(sql=, row_num=0)"}},
        {"master-detail", "report-start\nrepstyle=4\nreport-end\n", {"master_detail_report(sql=, row_num=0)"}},
        {"sub-style 5", "report-start\nrepstyle=12\nsubstyle=x|5\nreport-end\n", {"process_drill_report(sql=, row_num=0)"}},
        {"sub-style other", "report-start\nrepstyle=12\nsubstyle=x|3\nreport-end\n",
         {"process_drill_to_style(sql=, row_num=0)"}},
        {"style 13", "report-start\nrepstyle=13\nreport-end\n", {"javareport=1", "build_cache_data(sql=, row_num=0)"}},
        {"query block", "query-start\nquery-end\n", {"process_query_list(sql=, row_num=0)"}},
        {"csv block", "csv-start\ncsv-end\n", {"process_query_list(sql=, row_num=0)"}},
        {"cube", "cube-start\ncube-end\n", {"process_cube(sql=, row_num=0)"}},
        {"cross-tab", "cross-start\ncross-end\n", {"process_crosstab(sql=, row_num=0)"}},
        {"parameterised cross-tab with out_type 4", "pcross-start\nout_type=4\npara-end\n",
         {"process_crosstab(sql=, row_num=0)"}},
        {"parameterised cube", "pcube-start\npara-end\n", {"process_cube(sql=, row_num=0)"}},
        {"parameterised query", "pquery-start\nstartqry=select 1 from dual\npara-end\n",
         {"process_report_list(sql=select 1 from dual, row_num=0)"}},
        {"row cap over a larger row_num", "user_max_rows=100\nreport-start\nrow_num=500\nreport-end\n",
         {"process_report_list(sql=, row_num=100)"}},
        {"row cap keeps a smaller row_num", "user_max_rows=100\nreport-start\nrow_num=50\nreport-end\n",
         {"process_report_list(sql=, row_num=50)"}},
        {"row cap without row_num", "user_max_rows=100\nreport-start\nreport-end\n",
         {"process_report_list(sql=, row_num=100)"}},
        {"query-end applies no cap", "user_max_rows=100\nquery-start\nquery-end\n",
         {"process_query_list(sql=, row_num=0)"}},
        {"calls before and after", "report-start\nspblk=DEMO.P1\nspblkpost=DEMO.P2\nreport-end\n",
         {"plsql1(DEMO.P1, pre=, post=)", "process_report_list(sql=, row_num=0)", "plsql2(DEMO.P2, pre=, post=)"}},
        {"compound members", "com-start\nhorizontal=a.rpt\nhorizontal=b.rpt\ncom-end\n", {"process_compound(2, a.rpt)"}},
        {"chart", "chart-start\nchart-end\n", {"process_chart_list(sql=, row_num=0)"}},
        {"image chart", "chart-start\nchartfile=pic\ngen_image\nchart-end\n",
         {"set_java_path", "prepare_image_data", "process_chart_list(sql=, row_num=0)", "gen_image_chart(pic.sh)"}},
        {"axis4 turns the image off", "chart-start\nchartfile=pic\ngen_image\naxis4=\nchart-end\n",
         {"process_chart_list(sql=, row_num=0)"}},
        {"parameterised image chart", "pcht2d-start\nchartfile=pic\ngen_image=1\npara-end\n",
         {"set_java_path", "prepare_image_data", "process_chart_list(sql=, row_num=0)", "gen_image_chart(pic.sh)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // session() needs a final exit. The output is ignored here, so an unexpected message shows
        // only through the calls it prevented.
        t.session(c.lines + "exit\n");
        EXPECT_EQ(t.calls, c.calls);
    }
}

TEST(Interpreter, FailuresAroundTheEngine) {
    // The cases cover two kinds of failure. In some a fake returns -1 part of the way through a
    // block, and in the others the interpreter refuses the block itself, so both results stay 0
    // and no call is expected.
    struct Case {
        const char* name;
        int engine;
        int plsql;
        std::string lines;
        // A failed call before the block stops everything after it, the post-block call included.
        // A failed engine does not stop the post-block call. For image charts the two preparation
        // steps are listed because they come before the engine, and the missing gen_image_chart
        // entry is the point of the case.
        std::vector<std::string> calls;
        // Only a part of the output is compared, so prompts and further text around the message do
        // not matter.
        std::string out_contains;
    } cases[] = {
        {"a failed pre-block call stops the block", 0, -1, "report-start\nspblk=DEMO.P1\nspblkpost=DEMO.P2\nreport-end\n",
         {"plsql1(DEMO.P1, pre=, post=)"}, "Error: call failed\n"},
        {"the post-block call runs after a failed engine", -1, 0, "report-start\nspblkpost=DEMO.P2\nreport-end\n",
         {"process_report_list(sql=, row_num=0)", "plsql2(DEMO.P2, pre=, post=)"},
         "Error: process_report_list failed\n"},
        // The image script is not run on the data files of an earlier run.
        {"a failed parameterised chart draws no image", -1, 0, "pcht2d-start\nchartfile=pic\ngen_image\npara-end\n",
         {"set_java_path", "prepare_image_data", "process_chart_list(sql=, row_num=0)"},
         "Error: process_chart_list failed\n"},
        {"a failed chart draws no image", -1, 0, "chart-start\nchartfile=pic\ngen_image\nchart-end\n",
         {"set_java_path", "prepare_image_data", "process_chart_list(sql=, row_num=0)"},
         "Error: process_chart_list failed\n"},
        {"31 compound members", 0, 0,
         [] {
             // Builds members m0 to m30, which is 31 and one more than the limit of 30 named in
             // the message. The block must be refused without calling process_compound.
             std::string s = "com-start\n";
             for (int i = 0; i < 31; ++i) s += "horizontal=m" + std::to_string(i) + ".rpt\n";
             return s + "com-end\n";
         }(),
         {}, "Error: QUOR-0188: Can't handle more than 30 row\n"},
        {"combo chart on a 3-D chart", 0, 0, "chart-start\ncombo_chart\nchart-end\n", {},
         "Error: QUOR-0207: Combo Chart can't ran on 3D, only 2D allows\n"},
        {"empty frame list", 0, 0, "frame-start\nframelist=\nframe-end\n", {},
         "Error: QUOR-0215: Frame report must have at least one report/chart/cube object."},
        {"negative rows", 0, 0, "report-start\nrow_num=-1\nreport-end\n", {},
         "Error: QUOR-0203: Can't generate report or chart with negative number of rows\n"},
        {"cartesian product refused", 0, 0, "user_allow_cartesian=0\nreport-start\ncartesian=2\nreport-end\n", {},
         "Error: QUOR-4000: User not allowed to execute SQL with Cartesian product\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // Both results are set after the Interpreter is built, because its constructor resets them
        // to 0.
        g_engine_result = c.engine;
        g_plsql_result = c.plsql;
        std::string out = t.session(c.lines + "exit\n");
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_NE(out.find(c.out_contains), std::string::npos) << out;
    }
}

// Run parameters reach the engine substituted, and the PL/SQL calls get their own items.
TEST(Interpreter, ParameterBlock) {
    // The query and the call use &DEPT and &JOB before paramval gives their values, so
    // substitution has to wait until para-end.
    Interpreter t;
    t.session(
        "para-start\n"
        "startqry=select * from emp where deptno = &DEPT and job = &JOB\n"
        "spblk=DEMO.PREP(&DEPT)\n"
        "paramval=&DEPT=10;&JOB=CLERK;&UNUSED=1\n"
        "para-end\nexit\n");
    // In the query 10 goes in bare and CLERK goes in with quotes. The PL/SQL call keeps its text
    // with the &DEPT marker and receives the value separately, as "&DEPT=10;". It gets only the
    // item it mentions: &JOB is left out although the query uses it, and &UNUSED appears nowhere.
    // The post list is empty because the block has no post-block call.
    EXPECT_EQ(t.calls, (std::vector<std::string>{
                           "plsql1(DEMO.PREP(&DEPT), pre=&DEPT=10;, post=)",
                           "process_report_list(sql=select * from emp where deptno = 10 and job = 'CLERK', row_num=0)",
                       }));
}
