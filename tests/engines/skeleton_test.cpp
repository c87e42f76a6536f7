// The frame every engine shares, run through the break report and the list engine on the
// fixture database: select-list limits, buffer sizes by type, paging, the row cap, empty
// results, cut values and the three ways out.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "engines/engines.h"
#include "engines/skeleton.h"

// Cases leave the trailing expectations they do not check at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace engine_test;

// Checks the shared engine frame at three depths. The case tables run whole engines through
// process_report_list and process_query_list and look at the return code, INPUT's error fields,
// the files and the captured output; calc_column_width and get_blevel are called directly, without
// a database; and EngineFrame is driven with stub steps to record which of them run. One INPUT
// serves all cases of a test, so h.fresh has to come before a case's own settings. The builder
// here repeats one column under the aliases c1, c2 and so on, which gives a select list of any
// length from a small table.
std::string select_of(int items) {
    std::string sql = "select ";
    for (int i = 1; i <= items; ++i) sql += (i > 1 ? ", " : "") + std::string("empno c") + std::to_string(i);
    return sql + " from emp";
}

// Each search starts one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Rows of the table fill these fields by position, so a new field belongs at the end with a
// default; one put in the middle would shift the values of the existing cases.
struct FrameCase {
    const char* name;
    std::string sql;
    std::function<void(INPUT&)> setup;
    bool list;                        // the list engine, else the break report
    int rc;
    std::string errmsg;               // exact, when rc is -1
    std::vector<std::string> files;   // written for the output name "t"
    std::vector<std::string> present; // in the first page
    std::vector<std::string> absent;
    int rows = -1;                    // data rows of the first page ("<TR>\n<TD" openings), -1: not checked
    std::string out;                  // standard output contains
};

TEST(EngineFrame, RunsChecksAndPages) {
    EngineHome h;
    const auto none = [](INPUT&) {};
    // A failed run leaves no page of its own: its output was never moved into place.
    const std::vector<FrameCase> cases = {
        {"255 select items run", select_of(255), none, false, 0, "", {"t.html"}, {">C255</TH>"}, {}, 6},
        {"the 256th item fails with SQ1230", select_of(256), none, false, -1,
         "Error: QUOR-1230: Select-list exceed the maximum limit: 255\n", {}, {}, {"<TD"}},
        {"a NUMBER expression: 43-byte buffer, right aligned, two decimals", "select sal * 2 from emp", none,
         false, 0, "", {"t.html"}, {"<TH ALIGN=RIGHT>SAL*2</TH>", "<TD ALIGN=RIGHT>1600.00</TD>"}, {}, 6},
        {"rowpages 3 over 6 rows writes pages 1 and 2 only", "select ename from emp",
         [](INPUT& in) { in.rowpages = 3; }, false, 0, "", {"t.html", "t__1.htm", "t__last.htm"}, {}, {}, 3},
        {"row_num 10 over 50 rows shows 10", "select n from fifty", [](INPUT& in) { in.row_num = 10; }, true, 0,
         "", {"t.html"}, {">10</TD>"}, {">11</TD>"}, 10},
        {"an empty result writes the header and one empty row", "select ename, sal from emp where sal < 0", none,
         false, 0, "", {"t.html"}, {">ENAME</TH>", "<TR>\n<TD><BR></TD><TD><BR></TD></TR>\n"}, {}, 0},
        {"a value longer than its buffer is cut and counted", "select c from edge", none, false, 0, "",
         {"t.html"}, {">ABCD</TD>"}, {"ABCDE"}, 1},
        {"full-precision negative numbers fit their buffers", "select n, m from edge", none, true, 0, "",
         {"t.html"}, {">-99999</TD>", ">9999900</TD>"}, {}, 1},
        {"an empty output name fails before the database", "select ename from emp",
         [](INPUT& in) { in.repname.clear(); }, false, -1,
         "Error: QUOR-0371: Internal error: repfile is not send to server\n", {}, {}, {}},
        {"an UPDATE is refused", "update emp set sal = 0", none, true, -1,
         "Error: QUOR-0372: Invalid SQL statement! only select allow here\n", {}, {}, {}},
        {"a bad column writes the SQL error page", "select nosuch from emp", none, false, -1, "", {}, {},
         {}, -1, "\nhtmlfile="},
        {"break columns taking every column fail with SQ0375", "select deptno, ename from emp",
         [](INPUT& in) { in.startbrk = "1;3"; }, false, -1,
         "Error: QUOR-0375: Need at least one detail column for break report\n", {}, {}, {}},
        {"labels must match the select items", "select deptno, ename from emp",
         [](INPUT& in) { in.startcol = "one;two;three"; }, false, -1, "Error: QUOR-0374: Invalid number of columns\n",
         {}, {}, {}},
        {"labels name the columns", "select deptno, ename from emp",
         [](INPUT& in) { in.startcol = "Department;Name"; }, false, 0, "", {"t.html"},
         {">Department</TH>", ">Name</TH>"}, {">DEPTNO</TH>"}, 6},
        {"rowpages 0 and below take 200", "select n from fifty", [](INPUT& in) { in.rowpages = -4; }, false, 0, "",
         {"t.html"}, {}, {}, 50},
        {"PDF output of a break report fails when the generator cannot run, none of its files placed",
         "select ename from emp", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET_PDF; in.javapath = "/nonexistent/quorjava"; }, false,
         -1, "", {}, {}, {}},
    };
    // All cases write the output name "t" through the same INPUT, so each one starts by clearing
    // the files and settings of the case before.
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, t__1.htm and t__last.htm from the paged case would still be listed for the
        // cases after it, and a failed run would seem to have left a page.
        for (const std::string& f : h.files("t")) std::filesystem::remove(h.html(f));
        h.fresh(c.sql, "t");
        c.setup(h.in);
        const Outcome o = run_captured([&] { return c.list ? process_query_list(&h.in, 0) : process_report_list(&h.in, 0); });
        EXPECT_EQ(o.rc, c.rc);
        // An empty errmsg in a failing case means the text is not pinned down, as for the bad
        // column, where the message is not compared.
        if (c.rc < 0 && !c.errmsg.empty()) { EXPECT_EQ(h.in.errmsg, c.errmsg); }
        if (c.rc < 0) { EXPECT_EQ(h.in.error, 1); }
        // For a failing case the expected list is empty, which proves that no part of its output
        // reached the html folder.
        EXPECT_EQ(h.files("t"), c.files);
        if (!c.out.empty()) { EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out; }
        if (c.rc == 0) { EXPECT_NE(o.out.find("\nhtmlfile="), std::string::npos) << o.out; }
        // Only the first page is read, so in a paged case the present, absent and rows checks say
        // nothing about the later files: 6 rows at 3 a page are counted as 3.
        const std::string page = slurp(h.html("t.html"));
        for (const std::string& p : c.present) { EXPECT_NE(page.find(p), std::string::npos) << p << "\n" << page; }
        for (const std::string& a : c.absent) { EXPECT_EQ(page.find(a), std::string::npos) << a; }
        // Header cells open with TH and do not match. An empty result still writes one blank row,
        // so rows 0 expects one opening, while rows 6 expects six.
        if (c.rows >= 0) { EXPECT_EQ(count_of(page, "<TR>\n<TD"), c.rows + (c.rows == 0 ? 1 : 0)); }
    }
}

// A failed run leaves the output name as it was in a frame presentation and writes no
// REPORT record, only REPORT_ERROR.
TEST(EngineFrame, FailuresAuditAsErrors) {
    EngineHome h;
    struct Case {
        const char* name;
        std::string sql;
        int frame;
        // The comma in "OPNAME=REPORT," is needed: without it the text would also match the start
        // of REPORT_ERROR, and the two outcomes could not be told apart.
        std::string expect_op;
        std::string reject_op;
    };
    const std::vector<Case> cases = {
        {"a database failure", "select nosuch from emp", 0, "OPNAME=REPORT_ERROR", "OPNAME=REPORT,"},
        {"a frame member's failure", "select deptno, ename from emp", 1, "OPNAME=REPORT_ERROR", "OPNAME=REPORT,"},
        {"a successful run", "select ename from emp", 0, "OPNAME=REPORT,", "OPNAME=REPORT_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, "a");
        h.in.batch_mode = 0;
        h.in.audit_level = 1;
        h.in.frame = c.frame;
        // One level of two columns takes both selected columns, so the frame member fails for want
        // of a detail column and not through a database error.
        if (c.frame) h.in.startbrk = "1;2";
        const Outcome o = run_captured([&] { return process_report_list(&h.in, 3); });
        EXPECT_NE(o.out.find(c.expect_op), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find(c.reject_op), std::string::npos) << o.out;
        EXPECT_EQ(h.in.repname, "a");
        // The next case sets both fields again only after its h.fresh, so they are put back here
        // to keep h.fresh from running with this case's values.
        h.in.frame = 0;
        h.in.audit_level = 0;
    }
}

TEST(EngineFrame, WidthsAndLevels) {
    struct Case {
        const char* name;
        int type;
        int size;
        std::string label, prefix, suffix;
        // The expected width is 12 pixels times one more than the longer of label and data, with
        // the prefix counted: size 10 gives 11 * 12 = 132, and size 8 with "$" gives 10 * 12 =
        // 120. Size 39 makes exactly 40 characters and 480 pixels; size 40 makes 41 and gives 0,
        // which leaves the width to the browser.
        int width, kind, align;
    };
    const std::vector<Case> cases = {
        {"text: left, 12 pixels a character", 1, 10, "NAME", "", "", 132, 1, 2},
        {"number: right", 2, 8, "SAL", "$", "", 120, 2, 3},
        {"the label is longer", 1, 2, "LONGLABEL", "", "", 120, 1, 2},
        {"above 40 characters the browser decides", 1, 40, "X", "", "", 0, 1, 2},
        {"exactly 40 characters", 1, 39, "X", "", "", 480, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnDesc d;
        d.datatype = static_cast<int16_t>(c.type);
        d.dbsize = c.size;
        std::vector<ColumnDesc> cols{d};
        std::vector<std::string> labels{c.label}, pre{c.prefix}, suf{c.suffix};
        // The results are written into these vectors, so they are sized for the one column before
        // the call.
        std::vector<int> w(1), k(1), a(1);
        calc_column_width(nullptr, cols, labels, 1, w, k, a, pre, suf);
        EXPECT_EQ(w[0], c.width);
        EXPECT_EQ(k[0], c.kind);
        EXPECT_EQ(a[0], c.align);
    }
    // Levels of 2, 1 and 3 columns.
    const std::vector<int> counts{2, 1, 3};
    // Each row holds level, first column and end for one column index. Levels count from 1,
    // columns from 0, and end is one past the last: column 4 lies in level 3, which covers columns
    // 3 to 5 and so gives 3, 3, 6.
    const int expect[][3] = {{1, 0, 2}, {1, 0, 2}, {2, 2, 3}, {3, 3, 6}, {3, 3, 6}, {3, 3, 6}};
    for (int col = 0; col < 6; ++col) {
        SCOPED_TRACE(col);
        // Starting values that no expected row contains, so an output the call leaves untouched
        // fails the check.
        int level = 0, first = -1, end = -1;
        get_blevel(col, counts, 3, level, first, end);
        EXPECT_EQ(level, expect[col][0]);
        EXPECT_EQ(first, expect[col][1]);
        EXPECT_EQ(end, expect[col][2]);
    }
}

}  // namespace

// Uses stub steps that append a letter when they run, so the string shows both which steps ran and
// in what order. The cleanup is expected once the rows step has run and something then fails; it
// is not expected after a failed prepare or after full success.
TEST(EngineFrame, StepsTakeTheExitTheyCallFor) {
    EngineHome h;
    struct Case {
        const char* name;
        StepExit prepare, rows;  // what each step gives
        // The end step reports a plain int and not a StepExit, so it has no way to ask for the
        // database exit; -1 leads to the general one.
        int end;
        std::string called;      // steps run, in order ("c": the cleanup)
        int rc;
        bool error_page;  // the database exit's SQL error page
    };
    const std::vector<Case> cases = {
        {"every step succeeds", StepExit::ok, StepExit::ok, 0, "pre", 0, false},
        {"prepare: general exit", StepExit::general, StepExit::ok, 0, "p", -1, false},
        {"prepare: database exit", StepExit::database, StepExit::ok, 0, "p", -1, true},
        {"rows: general exit after the cleanup", StepExit::ok, StepExit::general, 0, "prc", -1, false},
        {"rows: database exit after the cleanup", StepExit::ok, StepExit::database, 0, "prc", -1, true},
        {"end: general exit after the cleanup", StepExit::ok, StepExit::ok, -1, "prec", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("select ename from emp", "steps");
        const fs::path error_page = fs::path(h.in.dochome) / "drovenix/tmp/steps.html";
        // Every case uses the name "steps", so an error page left by an earlier database exit
        // would make the existence check below true for the wrong reason.
        fs::remove(error_page);
        std::string called;
        // Neither 0 nor -1, so if begin fails and run is not reached, the comparison of rc below
        // fails as well.
        int rc = 1;
        run_captured([&] {
            EngineFrame f(&h.in, 0, false);
            if (f.begin() != 0) return -1;
            // The order of the callbacks is prepare, rows, end, cleanup.
            rc = f.run({[&] { called += 'p'; return c.prepare; }, [&] { called += 'r'; return c.rows; },
                        [&] { called += 'e'; return c.end; }, [&] { called += 'c'; }});
            return rc;
        });
        EXPECT_EQ(called, c.called);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(h.in.error, c.rc == 0 ? 0 : 1);
        EXPECT_EQ(fs::exists(error_page), c.error_page);
    }
}
