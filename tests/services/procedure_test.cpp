// Stored-procedure forms: the demo procedures (one with an array argument), the naming of
// the procedure by the definition, and the failures that make the run fail.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "html_check.h"

using namespace form_test;

// Drives parse_sp over procedure definitions written into a form home and compares its return
// code, captured output and written page with tables of cases. A run goes through fresh, which
// takes the output name, then definition, then parse_sp inside run_captured. The good definitions
// must give a page that matches a stored golden copy. The bad ones split in two: failed builds
// print their message, while failures in reading leave it in the errmsg of the form input.
TEST(ProcedureForm, DemoProcedures) {
    struct Case {
        const char* definition;
        const char* text;
        const char* golden;
    } cases[] = {
        {"DEMO.REPORT_PKG.FILL_SEL_DEPT.sp",
         "p-start\nvsn=VembSQL6.3\nrepdate=0\ninvar=P_DEPTS;\nstartcol=Departments;\n"
         "poplist=select deptno from dept order by deptno;\ninstruc=Choose the departments <all> of them\n"
         "reptitle=Selected departments\np-end\n",
         "fill_sel_dept.html"},
        {"DEMO.RAISE_SAL.sp",
         "p-start\nrepdate=0\ntaborder=0\ninvar=P_DEPTNO;P_PCT\nstartcol=Department;Raise in percent\n"
         "poplist=10|20|30|40;null\ncollen=null;6\nenpwd=0\nsubmit=Raise;Undo\np-end\n",
         "raise_sal.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        // A new home for each case, so that no page or message of the case before can satisfy the
        // checks below.
        FormHome h;
        h.fresh("proc");
        h.definition(c.definition, c.text);
        Outcome o = run_captured([&] { return parse_sp(&h.in, c.definition, FORM_LOGIN, 0); });
        EXPECT_EQ(o.rc, 0) << h.in.errmsg;
        // The whole output is compared, so one extra message or warning fails the case even when
        // the page itself is right.
        EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/html/proc.html\n");
        const std::string page = slurp(h.html("proc.html"));
        EXPECT_EQ(html_fault(page), "");
        EXPECT_NE(page.find("ACTION=\"/cgi-bin/quorproc\""), std::string::npos);
        // The page goes through without_home with this home's dochome first, since the golden copy
        // is one fixed text for homes made anew in each run.
        expect_golden(c.golden, without_home(page, h.in.dochome));
    }
}

TEST(ProcedureForm, FailedBuildsFailTheRun) {
    struct Case {
        const char* name;
        const char* definition;
        const char* text;
        // Handed to fresh as the output name. The last case leaves it empty, which is what makes
        // that run fail; its definition is well formed.
        const char* output;
        const char* message;
    } cases[] = {
        {"names and labels differ", "DEMO.RAISE_SAL.sp", "p-start\ninvar=A;B;C\nstartcol=a;b\np-end\n", "proc",
         "Error: QUOR-1400: Invalid number of columns"},
        {"not named owner.procedure", "raise.sp", "p-start\ninvar=A\nstartcol=a\np-end\n", "proc",
         "Error: the procedure form raise must be named owner.procedure or owner.package.procedure\n"},
        {"too many name parts", "A.B.C.D.sp", "p-start\ninvar=A\nstartcol=a\np-end\n", "proc",
         "Error: the procedure form A.B.C.D must be named owner.procedure or owner.package.procedure\n"},
        {"a name part that is no identifier", "DEMO.RAISE SAL.sp", "p-start\ninvar=A\nstartcol=a\np-end\n", "proc",
         "Error: the procedure form DEMO.RAISE SAL must be named owner.procedure or owner.package.procedure\n"},
        {"no output name", "DEMO.RAISE_SAL.sp", "p-start\ninvar=A\nstartcol=a\np-end\n", "",
         "Error: QUOR-0291: Internal error: repfile is not send to server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormHome h;
        h.fresh(c.output);
        h.definition(c.definition, c.text);
        Outcome o = run_captured([&] { return parse_sp(&h.in, c.definition, FORM_LOGIN, 0); });
        EXPECT_EQ(o.rc, -1);
        // Compared by prefix, since some messages in the table stop before the end of the printed
        // text. substr cuts at the end of a shorter output, so empty output is a plain mismatch.
        EXPECT_EQ(o.out.substr(0, std::string(c.message).size()), c.message) << o.out;
        EXPECT_EQ(o.out.find("htmlfile="), std::string::npos);
        EXPECT_FALSE(fs::exists(h.html("proc.html")));
    }
}

TEST(ProcedureForm, ReadingFailures) {
    // One home serves all three cases. The missing definition comes first, before a later case
    // writes DEMO.NONE.sp into it.
    FormHome h;
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        // A definition that ends without p-end is no error: the return code is 0, yet no page is
        // written.
        int rc;
        const char* errmsg;
    } cases[] = {
        {"missing definition", nullptr, -1, "Error: QUOR-0265: DEMO.NONE.sp Not Found"},
        {"a line no procedure form has", "p-start\nplayout=2\np-end\n", -1,
         "Error: QUOR-0283: Internal error, Unknown Command: playout=2"},
        {"no p-end writes nothing", "p-start\ninvar=A\nstartcol=a\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("proc");
        if (c.text != nullptr) h.definition("DEMO.NONE.sp", c.text);
        Outcome o = run_captured([&] { return parse_sp(&h.in, "DEMO.NONE.sp", FORM_LOGIN, 0); });
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(h.in.errmsg.substr(0, std::string(c.errmsg).size()), c.errmsg);
        // Nothing is printed here. A caller that wants to show a reading failure has to take it
        // from errmsg.
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(fs::exists(h.html("proc.html")));
    }
}
