// The plain parameter form: one widget per "param=" line over the demo tables, the date
// widget, escaping of data, and the forms' HTML structure.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "html_check.h"

using namespace form_test;

namespace {

// One field of each widget kind; the comma list holds a double quote and a "<".
const char* const EVERY_WIDGET =
    "pquery-start\n"
    "startqry=select ename from emp where job in (&JOB) and deptno = &DEPT\n"
    "repdate=0\n"
    "reptitle=Employees\n"
    "description=Pick the people to list\n"
    "param=&NAME\n"
    "param=&DEPT;Department;NUMBER;DEMO.EMP.DEPTNO\n"
    "param=&JOB;Job;CHAR;DEMO.EMP.JOB;false;true;;true;true\n"
    "param=&HIRED;Hired;DATE;none;true;false;;\n"
    "param=&KIND;Kind;CHAR;x;false;true;A \"big\" one,B<C,'D''s'\n"
    "param=&LOC;Location;CHAR;x;false;false;;false;false;select loc from dept order by loc\n"
    "param=&SAL;Salary;NUMBER;EMP.SAL FROM EMP; DROP TABLE EMP\n"
    "para-end\n";

// The page with the current year's date options replaced by a marker.
std::string stable(std::string page, const INPUT& in) {
    // The last year offered follows the clock, so a golden file holding the real options would go
    // stale each January. The expected list is rebuilt from the same two settings the form uses;
    // if the page holds a different list, nothing is replaced and the golden comparison reports
    // it.
    const std::string years = year_options(in.form_first_year, current_year() + in.form_years_ahead);
    const auto at = page.find(years);
    if (at != std::string::npos) page.replace(at, years.size(), "@YEAR OPTIONS@\n");
    return without_home(page, in.dochome);
}

}  // namespace

// The page is named after the output "form" that FormHome sets, not after emp.par. The &SAL line
// has a table field holding a second SQL statement, and the call must still succeed with a
// well-formed page.
TEST(PlainForm, EveryWidgetKind) {
    FormHome h;
    h.definition("emp.par", EVERY_WIDGET);
    // This must be set before the form is built, and stable() reads it again afterwards to work
    // out which options to mask.
    h.in.form_first_year = 2020;
    Outcome o = run_captured([&] { return build_html_runtime_form(&h.in, "emp.par|0", FORM_LOGIN, 0, 1); });
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/html/form.html\n");
    EXPECT_EQ(h.in.hrunp, nullptr);  // the builder's own record is gone with the call
    const std::string page = slurp(h.html("form.html"));
    EXPECT_EQ(html_fault(page), "");
    expect_golden("every_widget.html", stable(page, h.in));
}

// A position that names an unknown parameter, &MISSING in the second case, prints an error but
// does not stop the form: the call returns 0 and the page is still written and announced.
TEST(PlainForm, Layouts) {
    struct Case {
        const char* name;
        const char* lines;
        // Text expected ahead of the htmlfile line; empty when the build should print nothing
        // else.
        const char* out;
    } cases[] = {
        {"one table per parameter", "playout=1|||0\ntaborder=1\n", ""},
        {"groups in cells", "playout=2|||0\nparpos=&A|3;&B|3;&MISSING|3\n", "Error: get_param_pos failed\n"},
        {"groups without layout 2", "parpos=&A|3\nrepdate=0\n", ""},
        {"image reset and hidden login", "repdate=0\nenpwd=0\nsubmit=Run|1|/img/run.gif|1;Clear|1|/img/clr.gif|1\n", ""},
    };
    // Golden files are numbered by case order, layout_1.html to layout_4.html, so a case inserted
    // in the middle shifts the names of those after it.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormHome h;
        h.definition("l.par", std::string("pquery-start\nparam=&A;First\nparam=&B;Second;CHAR;DEMO.DEPT.DNAME\n") +
                                  c.lines + "para-end\n");
        Outcome o = run_captured([&] { return build_html_runtime_form(&h.in, "l.par|0", FORM_LOGIN, 0, 1); });
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.out, std::string(c.out) + "\nhtmlfile=quorvmb/drovenix/user/demo/html/form.html\n");
        const std::string page = slurp(h.html("form.html"));
        EXPECT_EQ(html_fault(page), "");
        expect_golden("layout_" + std::to_string(++n) + ".html", without_home(page, h.in.dochome));
    }
}

// The widget is written straight to a temporary stream, without a definition or a whole form. With
// a current year of 2025, a first year of 2030 and 2 ahead give 2025 to 2027, because the start is
// capped at the current year; a negative count ahead is taken as 0.
TEST(PlainForm, DateWidgetYears) {
    FormHome h;
    // Taken before the table because the expected ranges are computed from it; the widget reads
    // the clock itself, later.
    const int now = current_year();
    struct Case {
        const char* name;
        int first, ahead;
        int expect_first, expect_last;
    } cases[] = {
        {"default", 1980, 10, 1980, now + 10},
        {"first year after this one", now + 5, 2, now, now + 2},
        {"nothing ahead", 2000, 0, 2000, now},
        {"negative ahead", 2000, -3, 2000, now},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.in.form_first_year = c.first;
        h.in.form_years_ahead = c.ahead;
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        build_form_date(&h.in, f, "When", "&D", 0, 1, 0, nullptr, nullptr);
        // The same stream was just written, and C requires a repositioning call before it may be
        // read; the reading also has to start at the first byte.
        std::rewind(f);
        std::string page;
        char buf[4096];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) page.append(buf, got);
        std::fclose(f);
        // Including the select tags on both sides makes the match exact: an extra year before or
        // after the range would break it.
        const std::string years = "<select name=\"&amp;D6\">\n" + year_options(c.expect_first, c.expect_last) + "</select>\n";
        EXPECT_NE(page.find(years), std::string::npos) << page;
        EXPECT_NE(page.find("<option value=\"" + std::to_string(now) + "\"> " + std::to_string(now) + "\n"),
                  std::string::npos);
        // The three days cover the ordinal endings: 31 and 22 follow their last digit, while 13
        // takes "th" although 3 alone would take "rd".
        EXPECT_NE(page.find("<option value=\"31\"> 31st\n"), std::string::npos);
        EXPECT_NE(page.find("<option value=\"22\"> 22nd\n"), std::string::npos);
        EXPECT_NE(page.find("<option value=\"13\"> 13th\n"), std::string::npos);
        EXPECT_EQ(html_fault("<TABLE>" + page + "</TABLE>"), "");
    }
}

// Every failure returns -1 and prints its message without an htmlfile line, which a caller would
// take for success. The last spec climbs three levels from the user's rpt directory, out of the
// demo tree, and is refused as a path.
TEST(PlainForm, Failures) {
    FormHome h;
    h.definition("bad.par", "para-start\nparam=&A\npara-end\n");  // no table, no columns
    h.definition("ok.par", "pquery-start\nparam=&A\npara-end\n");
    struct Case {
        const char* name;
        const char* spec;
        const char* output;
        const char* out;
    } cases[] = {
        {"empty spec", "", "form", "Error: QUOR-1413: Invalid par definition file.\n"},
        {"empty definition name", "|0", "form", "Error: QUOR-1413: Invalid par definition file.\n"},
        {"missing definition", "none.par|0", "form", "Error: QUOR-0301: "},
        {"definition that fails its check", "bad.par|0", "form", "Error: QUOR-0307: Cannot load this definition file"},
        {"no output name", "ok.par|0", "", "Error: QUOR-0291: Internal error: repfile is not send to server\n"},
        {"definition outside the user's tree", "../../../server/quorkey|0", "form", "Error: invalid document path\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One home serves all cases, so the error number and text left by the previous failure are
        // cleared here. The output name is set as well, and is empty in the case that tests its
        // absence.
        h.fresh(c.output);
        Outcome o = run_captured([&] { return build_html_runtime_form(&h.in, c.spec, FORM_LOGIN, 0, 1); });
        EXPECT_EQ(o.rc, -1);
        // Just the beginning is compared, since some messages go on with details that the table
        // leaves out.
        EXPECT_EQ(o.out.substr(0, std::string(c.out).size()), c.out) << o.out;
        EXPECT_EQ(o.out.find("htmlfile="), std::string::npos);
    }
}
