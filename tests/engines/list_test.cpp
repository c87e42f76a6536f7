// The list engine's layouts on the fixture database: CSV list, form, labels, list with
// breaks and plain table, compared whole with golden files.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace {

using namespace engine_test;

struct ListCase {
    const char* name;  // also the golden file stem
    std::string sql;
    std::function<void(INPUT&)> setup;
    std::vector<std::string> files;
};

TEST(QueryList, LayoutsMatchGoldenFiles) {
    EngineHome h;
    const std::string emp = "select empno, ename, job, sal, comm from emp order by empno";
    const std::vector<ListCase> cases = {
        {"csv_tab_quoted", emp,
         [](INPUT& in) {
             in.repstyle = STYLE_CSV;
             in.csvdelimiter = "tab";
             in.double_quote_csv = 1;
             in.startcol = "No;Name;Job;Salary;Commission";
         },
         {"csv_tab_quoted.csv", "csv_tab_quoted.csv_null"}},
        {"csv_names", "select ename, sal from emp where deptno = 30 order by ename",
         [](INPUT& in) {
             in.repstyle = STYLE_CSV;
             in.numfmt = "2;2;1;1";
         },
         {"csv_names.csv", "csv_names.csv_null"}},
        // Five records two to a page: pages after records 2 and 4, the last page holds record 5.
        {"form_paged", "select ename, job, comm from emp where empno < 7700 order by empno",
         [](INPUT& in) {
             in.repstyle = STYLE_FORM;
             in.rowpages = 2;
             in.startcol = "Name;Job;Commission";
             in.altcolor = "eeeeee";
         },
         {"form_paged.html", "form_paged__1.htm", "form_paged__2.htm", "form_paged__last.htm"}},
        {"form_empty", "select ename, job from emp where sal < 0",
         [](INPUT& in) {
             in.repstyle = STYLE_FORM;
             in.startcol = "Name;Job";
             in.hcolor = "dddddd";
         },
         {"form_empty.html"}},
        // Seven records three to a grid row: rows of 3, 3 and 1.
        {"labels", "select n, n * 2 from fifty where n <= 7 order by n",
         [](INPUT& in) {
             in.repstyle = STYLE_LABEL;
             in.labelsize = 3;
             in.startcol = "N;Twice";
         },
         {"labels.html"}},
        // Break levels of two and one columns: the first row holds columns 1 to 3, the next
        // rows columns 4 and 5 behind two empty cells.
        {"break_list", "select deptno, job, ename, sal, comm from emp order by deptno, job",
         [](INPUT& in) {
             in.repstyle = STYLE_BREAK_LIST;
             in.startbrk = "2;1;1";
         },
         {"break_list.html"}},
        {"plain", "select ename, sal, comm from emp order by ename",
         [](INPUT& in) {
             in.rprefix = "null;$";
             in.allcolor = "ffffff";
             in.altcolor = "eeeeee";
         },
         {"plain.html"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, c.name);
        c.setup(h.in);
        const Outcome o = run_captured([&] { return process_query_list(&h.in, 0); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(h.files(c.name), c.files);
        for (const std::string& f : c.files) expect_golden(std::string("list/") + f, slurp(h.html(f)));
        const std::string main = h.in.repstyle == STYLE_CSV ? c.name + std::string(".csv") : c.name + std::string(".html");
        EXPECT_NE(o.out.find("\nhtmlfile="), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(main), std::string::npos) << o.out;
    }
}

TEST(QueryList, FormsAndLabelsNeedLabels) {
    EngineHome h;
    for (ReportStyle style : {STYLE_FORM, STYLE_LABEL}) {
        SCOPED_TRACE(code_value(style));
        h.fresh("select ename from emp", "nolabels");
        h.in.repstyle = style;
        EXPECT_EQ(process_query_list(&h.in, 0), -1);
        EXPECT_EQ(h.in.errmsg, "Error: QUOR-0318: Internal error, Column alias is not defined\n");
    }
}

}  // namespace
