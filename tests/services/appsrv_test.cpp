// Application-server templates: the two steps, the connection attribute (a data source or
// the coded login, never the plain one), the tags of each widget kind, and escaping.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "html_check.h"

using namespace form_test;

namespace {

// Radio buttons, check boxes, a drop-down, a text box and a date over the demo tables; the
// list SQL holds "-->" and a double quote, the comma list a double quote and "<".
const char* const TEMPLATE_DEFINITION =
    "pquery-start\n"
    "repdate=0\n"
    "param=&NAME\n"
    "param=&JOB;Job;CHAR;DEMO.EMP.JOB;false;true;;true;true\n"
    "param=&DEPT;Department;NUMBER;DEMO.DEPT.DEPTNO;false;false;;false;false\n"
    "param=&KIND;Kind;CHAR;x;false;true;'A''s',B \"big\" <one>;false;true\n"
    "param=&LOC;Location;CHAR;x;false;false;;false;false;select loc from dept where loc <> '-->' and loc <> '\"'\n"
    "param=&HIRED;Hired;DATE;none;true;false;;\n"
    "parpos=&JOB|2|||||1;&DEPT|1|||||2;&KIND|0|1|150|30||3;&LOC|0;&HIRED|3\n"
    "playout=0\n"
    "para-end\n";

}  // namespace

// Every case starts from its own FormHome, so no page of an earlier case can stand in for one that
// was not written. Spec fields are split by "|"; a fourth one, "SalesDS" in the last case, puts a
// named data source where the other two cases carry the coded login.
TEST(AppServerTemplate, WithAndWithoutDataSource) {
    struct Case {
        const char* name;
        const char* spec;
        const char* extra_lines;
        // A null name skips the comparison: the first step is compared with a golden file in one
        // case, while the second step has a golden file for each case.
        const char* step1;
        const char* step2;
        const char* result_prefix;
    } cases[] = {
        {"coded login", "emp.par|1", "", "appsrv_step1.html", "appsrv_step2.htm",
         "\nhtmlfile=http://localhost/cgi-bin/ascgi.bat?AS_TEMPLATE_EC="},
        {"coded login also without enpwd", "emp.par|1|SID42", "enpwd=0\n", nullptr, "appsrv_step2_enpwd0.htm",
         "\nhtmlfile=http://localhost/cgi-bin/ascgi.bat?AS_TEMPLATE_EC="},
        {"named data source", "demo/rpt/emp.par|1|Folder|SalesDS", "", nullptr, "appsrv_step2_ds.htm",
         "\nhtmlfile=http://localhost/cgi-bin/ascgi.bat?AS_TEMPLATE_EC="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormHome h;
        // "pquery-start\n" is 13 characters long, so the insert lands right after the opening
        // line, where "enpwd=0\n" becomes the first setting of the block. An empty extra_lines
        // leaves the definition as it is.
        h.definition("emp.par", std::string(TEMPLATE_DEFINITION).insert(13, c.extra_lines));
        Outcome o = run_captured([&] { return build_html_runtime_form(&h.in, c.spec, FORM_LOGIN, 0, 1); });
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.out.substr(0, std::string(c.result_prefix).size()), c.result_prefix) << o.out;
        EXPECT_EQ(h.in.hrunp, nullptr);
        // The home is a temporary directory whose path differs between runs, so it is masked in
        // the first step before the golden comparison. The second step is compared as written and
        // must therefore hold no such path.
        const std::string step1 = without_home(slurp(h.form("form.html")), h.in.dochome);
        const std::string step2 = slurp(h.form("form.htm"));
        EXPECT_EQ(html_fault(step1), "");
        EXPECT_EQ(html_fault(step2), "");
        // "secret" is the password part of FORM_LOGIN, so finding it in either page means the
        // login went out uncoded.
        for (const std::string& page : {step1, step2}) {
            EXPECT_EQ(page.find("CS="), std::string::npos) << "plain login in a template";
            EXPECT_EQ(page.find("secret"), std::string::npos);
        }
        if (c.step1 != nullptr) expect_golden(c.step1, step1);
        expect_golden(c.step2, step2);
    }
}

// The whole output is compared here, not a prefix as in the test above. A spec naming an .HTM file
// is taken as the template itself, in upper case too, and its own path is coded; a spec naming a
// definition leads to form.html, called after the output name "form".
TEST(AppServerTemplate, ResultLines) {
    FormHome h;
    h.definition("a.par", "pquery-start\nparam=&A\npara-end\n");
    struct Case {
        const char* name;
        const char* asurl;
        const char* spec;
        std::string coded_path;
        const char* tail;
    } cases[] = {
        {"existing template", "http://h/cgi-bin/ascgi.bat", "demo/form/old.HTM|1|S1", "/quorvmb/drovenix/user/demo/form/old.HTM",
         "?SM_SID=S1\n"},
        {"new template without session", "http://h/gas/run", "a.par", "/quorvmb/drovenix/user/demo/form/form.html", "\n"},
        {"new template with session", "http://h/gas/run", "a.par|1|S2", "/quorvmb/drovenix/user/demo/form/form.html",
         "&SM_SID=S2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fresh() puts back the default asurl along with the rest of the command state, so the
        // case's own URL has to be set after it.
        h.fresh("form");
        h.in.asurl = c.asurl;
        Outcome o = run_captured([&] { return build_html_runtime_form(&h.in, c.spec, FORM_LOGIN, 0, 1); });
        EXPECT_EQ(o.rc, 0);
        // The expected code is made with the function under the key that FormHome set. The
        // comparison holds because equal paths give equal codes under one key; a code that varied
        // from call to call would break it.
        std::string coded;
        cookie_create(0, c.coded_path, coded);
        EXPECT_EQ(o.out, "\nhtmlfile=" + std::string(c.asurl) + "?AS_TEMPLATE_EC=" + coded + c.tail);
    }
}

// Each item comes out twice, as a pair of quoted texts. A doubled single quote inside a quoted
// item becomes one, a double quote is doubled, and a comma inside single quotes does not split:
// 'a,b',c gives two pairs, not three. The trailing comma of "A,B," adds no empty pair, and "-->"
// is escaped so that it cannot end an HTML comment.
TEST(AppServerTemplate, CommaListPairs) {
    struct Case {
        const char* list;
        const char* sqlstr;
    } cases[] = {
        {"A,B,", "SQL=\"A\",\"A\",\"B\",\"B\""},
        {"'it''s',say \"hi\"", "SQL=\"it's\",\"it's\",\"say \"\"hi\"\"\",\"say \"\"hi\"\"\""},
        {"'a,b',c", "SQL=\"a,b\",\"a,b\",\"c\",\"c\""},
        {"x-->y", "SQL=\"x--&gt;y\",\"x--&gt;y\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        as_cmd command;
        init_as_cmd(&command);
        ASSERT_NE(set_AS_SQL_comma_list(&command, c.list), nullptr);
        EXPECT_EQ(command.sqlstr, c.sqlstr);
    }
}

// The third to fifth descriptor fields are size, width and height. "&A|0|5|120|40" gives all
// three, while "&A|0||80" has a width but no height, so pt falls back to 200 by 25 although er
// still takes the 80. A multiple choice of size 1 is raised to 2.
TEST(AppServerTemplate, Attributes) {
    struct Case {
        const char* name;
        const char* descriptor;
        int multiple;
        const char* pt;
        const char* er;
    } cases[] = {
        {"no descriptor", nullptr, 0, "WIDTH=200 HEIGHT=25", "1"},
        {"size and box", "&A|0|5|120|40", 0, "WIDTH=120 HEIGHT=40 SIZE=5", "120"},
        {"multiple of size 1", "&A|0|1", 1, "WIDTH=200 HEIGHT=25 SIZE=2 MULTIPLE", "1"},
        {"multiple without size", "&A|0||80", 1, "WIDTH=200 HEIGHT=25 MULTIPLE", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HtmlUiDesc> d;
        int count = 0;
        // Without a descriptor the vector stays empty and both calls below get a null pointer;
        // indexing an empty vector to form the address would be undefined.
        if (c.descriptor != nullptr) get_html_ui_args(4, c.descriptor, d, &count);
        as_cmd command;
        get_AS_PT_string(&command, d.empty() ? nullptr : &d[0], c.multiple);
        get_AS_ER_string(&command, d.empty() ? nullptr : &d[0]);
        EXPECT_EQ(command.pt, c.pt);
        EXPECT_EQ(command.er, c.er);
    }
}
