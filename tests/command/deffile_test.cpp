/*
 * Feeds definition blocks to the interpreter and checks the file each one leaves on disk, then
 * checks the log of command lines that the interpreter keeps for the engines. A definition name
 * such as repdef turns a block from a run into a save, and the end keyword completes the file. The
 * save tests therefore look at three things together: the exact output, the folder contents and
 * the engine calls. The log tests replace some of the fixture's fakes to look at the log while an
 * engine is running, because it is emptied before the call returns.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "command/cmdlog.h"
#include "command_fixture.h"

namespace fs = std::filesystem;

namespace {
// P1 opens a call and P2 follows a line that leaves the call waiting for more. They differ only in
// the trailing space, so the expected outputs also prove where each call ends.
const std::string P1 = "\nQUORSQL> ";
const std::string P2 = "\nQUORSQL>";

std::vector<std::string> folder_entries(const fs::path& dir) {
    // The iteration order of a directory is unspecified, so the names are sorted before they are
    // compared. A missing folder makes the iterator throw.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

// Definition mode writes the block's lines, as typed, into the definition file of its kind.
TEST(DefinitionMode, SavedFiles) {
    // The file opens with the start keyword and a version line, and the name line itself is left
    // out. Some lines change on the way: blanks around "numfmt=1|2" go, a trailing "group by" is
    // cut from the query, the ";" after the template name is dropped, and "para-end extra" becomes
    // "para-end". Settings such as setjs and country are not written. For flags, drill is kept
    // only as 1 and onebrkline only as 0.
    struct Case {
        const char* name;
        std::string input;
        std::string out;
        const char* file;
        std::string content;
    } cases[] = {
        {"report at the prompt",
         "report-start\nrepdef=sales\nstartqry=select * from emp group by\n  numfmt=1|2  \nreptitle=Sales\n"
         "report-end\nexit\n",
         P1 + P2 + P2 + P2 + P2 + P2 + "RDF Generated\n" + P1, "sales.rpt",
         "report-start\nvsn=VembSQL6.3\nstartqry=select * from emp \nnumfmt=1|2\nreptitle=Sales\nreport-end\n"},
        {"parameterised report ends in para-end",
         "pquery-start\nparadef=p1\nparamval=&A=1\nsetjs=0\npara-end extra\nexit\n",
         P1 + P2 + P2 + P2 + P2 + "RDF Generated\n" + P1, "p1.par",
         "pquery-start\nvsn=VembSQL6.3\nparamval=&A=1\npara-end\n"},
        {"flags written only when they take the value",
         "report-start\nrepdef=f\ndrill=0\ndrill=1\nonebrkline=1\nonebrkline=0\ncountry=x\nhaving=a>1\nreport-end\n"
         "exit\n",
         P1 + P2 + P2 + P2 + P2 + P2 + P2 + P2 + P2 + "RDF Generated\n" + P1, "f.rpt",
         "report-start\nvsn=VembSQL6.3\ndrill=1\nonebrkline=0\nhaving=a>1\nreport-end\n"},
        {"compound presentation", "com-start\ncomdef=c\nhorizontal=a.rpt\ntemplate=t.html;\ncom-end\nexit\n",
         P1 + P2 + P2 + P2 + P2 + "RDF Generated\n" + P1, "c.cmp",
         "com-start\nvsn=VembSQL6.3\nhorizontal=a.rpt\ntemplate=t.html\ncom-end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        EXPECT_EQ(t.session(c.input), c.out);
        EXPECT_EQ(read_text(t.path(std::string("drovenix/user/demo/rpt/") + c.file)), c.content);
        // Comparing the whole listing also shows that no working file is left beside the
        // definition.
        EXPECT_EQ(folder_entries(t.path("drovenix/user/demo/rpt")), std::vector<std::string>{c.file});
        EXPECT_TRUE(t.calls.empty());
    }
}

// A block that fails or does not end never touches the stored definition.
TEST(DefinitionMode, FailedSaveKeepsTheStoredFile) {
    const std::string old_file = "report-start\nvsn=VembSQL6.3\nstartqry=select 1 from dual\nreport-end\n";
    // The four blocks fail at different moments. The unknown keyword gets a normal prompt and is
    // reported only at report-end, the unfinished block ends silently with exit, getdbtype answers
    // and ends the call, and the empty framelist is refused by the end of the block. In each case
    // the new text must not reach sales.rpt.
    struct Case {
        const char* name;
        std::string input;
        std::string out;
    } cases[] = {
        {"unknown keyword", "report-start\nrepdef=sales\nstartqry=select 2 from dual\nbogus=1\nreport-end\nexit\n",
         P1 + P2 + P2 + P2 + P2 + "Error: QUOR-0213: Internal error, Unknown Command: bogus=1\n" + P1},
        {"block never ended", "report-start\nrepdef=sales\nstartqry=select 2 from dual\nexit\n", P1 + P2 + P2 + P2},
        {"terminal command inside the block", "report-start\nrepdef=sales\nstartqry=select 2 from dual\ngetdbtype\nexit\n",
         P1 + P2 + P2 + P2 + "db=ORACLE\n" + P1},
        {"a refused value", "report-start\nrepdef=sales\nframelist=\nreport-end\nexit\n",
         P1 + P2 + P2 + P2 + "Error: QUOR-0215: Frame report must have at least one report/chart/cube object." + P1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // The stored query selects 1 and the blocks try to save 2 or a frame list, so an overwrite
        // would show in the comparison below.
        t.home.write("drovenix/user/demo/rpt/sales.rpt", old_file);
        EXPECT_EQ(t.session(c.input), c.out);
        EXPECT_EQ(read_text(t.path("drovenix/user/demo/rpt/sales.rpt")), old_file);
        EXPECT_EQ(folder_entries(t.path("drovenix/user/demo/rpt")), std::vector<std::string>{"sales.rpt"});
    }
}

TEST(DefinitionMode, RefusedDefinitions) {
    // The name is judged at the end of the block, not where it is given: "repdef=a__b" still gets
    // its prompt, and the error follows report-end. A repdef given before any start keyword fails
    // there too, because no block kind was known when it was read.
    struct Case {
        const char* name;
        std::string input;
        std::string out;
    } cases[] = {
        {"no block kind yet", "repdef=x\nreport-start\nreport-end\nexit\n",
         P1 + P2 + P2 + "Error: QUOR-0739: Wrong command definition file option" + P1},
        {"two underscores", "report-start\nrepdef=a__b\nstartqry=x\nreport-end\nexit\n",
         P1 + P2 + P2 + P2 + "Error: QUOR-0835: Filename do not allow two contiguous underscore '__'\n" + P1},
        {"an extension", "report-start\nrepdef=a.rpt\nreport-end\nexit\n",
         P1 + P2 + P2 + "Error: QUOR-0833: Filename do not allow extension\n" + P1},
        {"a folder", "report-start\nrepdef=x/y\nreport-end\nexit\n", P1 + P2 + P2 + "Error: invalid document path\n" + P1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        EXPECT_EQ(t.session(c.input), c.out);
        EXPECT_TRUE(folder_entries(t.path("drovenix/user/demo/rpt")).empty());
    }
}

// A temporary stored-procedure definition is written as a ".sp" file and then run.
TEST(DefinitionMode, TemporaryProcedureFormRuns) {
    Interpreter t;
    EXPECT_EQ(t.session("p-start\ntmpsp=proc1\nparam=a\np-end\nexit\n"), P1 + P2 + P2 + P2 + "RDF Generated\n" + P1);
    // The full path is built here because parse_sp must receive the file just written, not the
    // bare name proc1.
    std::string path = t.path("drovenix/user/demo/rpt/proc1.sp").string();
    EXPECT_EQ(read_text(path), "p-start\nvsn=VembSQL6.3\nparam=a\np-end\n");
    EXPECT_EQ(t.calls, std::vector<std::string>{"parse_sp(" + path + ")"});
}

// The output name ends definition mode: the lines after it are applied again.
TEST(DefinitionMode, OutputNameEndsIt) {
    Interpreter t;
    // The repfile line comes after repdef and before startqry. The query must reach the engine,
    // and the folder must stay empty although a definition name was given.
    t.session("report-start\nrepdef=r\nrepfile=out1\nstartqry=select 3 from dual\nreport-end\nexit\n");
    EXPECT_EQ(t.calls, std::vector<std::string>{"process_report_list(sql=select 3 from dual, row_num=0)"});
    EXPECT_TRUE(folder_entries(t.path("drovenix/user/demo/rpt")).empty());
}

TEST(CommandLog, RecordingAndCapacity) {
    Interpreter t;
    t.call("report-start\nstartqry=select 1 from dual\nout_type=5\nreport-end\n");
    // The log is released at the end of every call; the capacity stays.
    EXPECT_EQ(t.in.cmdlog_count, 0);
    EXPECT_EQ(t.in.cmdlog_capacity, 200);

    INPUT in;
    // The log starts with room for 200 lines. After 199 puts the capacity is unchanged, and the
    // put that brings the count to 200 raises it to 400 at once, so a free slot remains after
    // every put. Freeing clears the count but not the capacity.
    ASSERT_EQ(rptcmdinit(&in), 0);
    for (int i = 0; i < 199; ++i) rptcmdput(&in, "line" + std::to_string(i));
    EXPECT_EQ(in.cmdlog_capacity, 200);
    rptcmdput(&in, "line199");
    EXPECT_EQ(in.cmdlog_capacity, 400);
    EXPECT_EQ(in.cmdlog_count, 200);
    EXPECT_EQ(in.cmdlog_items[199], "line199");
    rptcmdfree(&in);
    EXPECT_EQ(in.cmdlog_count, 0);
    EXPECT_EQ(in.cmdlog_capacity, 400);
}

// What the recorded log holds when the engine runs.
TEST(CommandLog, LinesSeenByTheEngine) {
    struct Case {
        const char* name;
        std::string input;
        // The start and end keywords count too, so a four-line report gives 4. With out_type=1
        // only report-start and the out_type line itself remain, which gives 2.
        int recorded;  // lines recorded when the engine runs
    } cases[] = {
        {"report at the prompt", "report-start\nstartqry=select 1 from dual\nout_type=4\nreport-end\n", 4},
        {"out_type 1 stops the recording", "report-start\nout_type=1\nstartqry=x\nreport-end\n", 2},
        {"cross-tab", "cross-start\nstartqry=x\ncross-end\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // Static, so that the lambdas below can write to it without a capture.
        static int seen;
        // No count can be -1, so a case whose engine never ran fails instead of passing on the
        // previous value.
        seen = -1;
        // The assignment happens first and the comma then makes the result 0. These replacements
        // must follow the Interpreter, whose constructor installs its own fakes. The out_type 4
        // case arrives here, the others at the two below.
        command_services().build_cache_data = [](INPUT* p) { return seen = p->cmdlog_count, 0; };
        command_services().process_report_list = [](INPUT* p, int) { return seen = p->cmdlog_count, 0; };
        command_services().process_crosstab = [](INPUT* p, int) { return seen = p->cmdlog_count, 0; };
        t.call(c.input);
        EXPECT_EQ(seen, c.recorded);
    }
}

// A run of n spaces becomes n-1 times "&nbsp" and one real space, so three spaces give two "&nbsp"
// and a space. A single space is left alone.
TEST(CommandLog, ReplaceSpace) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a  b", "a&nbsp b"}, {"a   b", "a&nbsp&nbsp b"}, {"a b", "a b"}, {"", ""}, {"  ", "&nbsp "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(replaceSpace(c.in), c.out);
    }
}
