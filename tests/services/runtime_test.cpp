// The form state record and its small parsers: descriptors, parameter look-up, base names,
// URL paths, the layout line and the reading of a definition.
#include <gtest/gtest.h>

#include "form_fixture.h"

using namespace form_test;

// Checks the text parsers behind a form on tables of input and expected result, then the reading
// of a whole definition file into an HtmlRuntime. The parsers are called directly with strings and
// need no files. The definition test uses a form home and captured output, because
// parse_def_for_html_runtime reports refusals by printing them, and it leaves a pointer to the
// record in the form input that the test has to clear.
TEST(FormDescriptors, FieldsAndButtons) {
    struct Case {
        const char* name;
        int kind;
        const char* spec;
        int count;
        // Expected first descriptor. For example "&JOB|1|3|120|40|x|2" gives kind 1, size 3, width
        // 120, height 40 and label position 2. An unknown kind such as 7 becomes -1, and a label
        // position of 9 falls back to 0. A field that begins with "null", even "nullx", reads as
        // empty. Buttons come back as kind 4 although they are asked for with 3, and are shown
        // unless their last field is 0.
        HtmlUiDesc first;
    } cases[] = {
        {"null entries only", 4, "null;null", 0, {}},
        {"empty spec", 4, "", 0, {}},
        {"field with every attribute", 4, "&JOB|1|3|120|40|x|2", 1, {1, "&JOB", "3", "120", "40", "x", 2, "", 0, "", 1}},
        {"unknown kind and label", 4, "&A|7|||||9", 1, {-1, "&A", "", "", "", "", 0, "", 0, "", 1}},
        {"null fields read empty", 4, "&A|0|nullx|null", 1, {0, "&A", "", "", "", "", 0, "", 0, "", 1}},
        {"an empty entry counts", 4, ";&B|3", 2, {}},
        {"button with three null fields", 3, "Go|null|null|null", 1, {4, "Go", "", "", "", "", 0, "Go", 0, "", 1}},
        {"image button hidden", 3, "Go|1|/img/go.gif|0", 1, {4, "Go", "", "", "", "", 0, "Go", 1, "/img/go.gif", 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HtmlUiDesc> d;
        // Starts at -1 so that an expected count of 0 has to be written by the call.
        int count = -1;
        EXPECT_EQ(get_html_ui_args(c.kind, c.spec, d, &count), 0);
        EXPECT_EQ(count, c.count);
        // With no descriptors there is no d[0] to read.
        if (count == 0) continue;
        const HtmlUiDesc& g = d[0];
        EXPECT_EQ(g.kind, c.first.kind);
        EXPECT_EQ(g.name, c.first.name);
        EXPECT_EQ(g.size, c.first.size);
        EXPECT_EQ(g.width, c.first.width);
        EXPECT_EQ(g.height, c.first.height);
        EXPECT_EQ(g.label_pos, c.first.label_pos);
        EXPECT_EQ(g.button_label, c.first.button_label);
        EXPECT_EQ(g.image, c.first.image);
        EXPECT_EQ(g.image_src, c.first.image_src);
        EXPECT_EQ(g.shown, c.first.shown);
    }
}

TEST(FormHelpers, NamesAndPaths) {
    // The look-up compares beginnings and takes the first hit: "&DEPT" finds "&DEPTNO;Dept" at 0,
    // not its exact match at 1. Text ahead of the "&" is passed over, so "rep.par&JOB" gives 2,
    // while a name without "&" gives -1.
    std::string params[3] = {"&DEPTNO;Dept", "&DEPT;Department", "&JOB;Job"};
    struct PosCase {
        const char* name;
        int expected;
    } positions[] = {{"&DEPT", 0}, {"rep.par&JOB", 2}, {"JOB", -1}, {"&SAL", -1}, {"", -1}};
    for (const auto& c : positions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_param_pos(params, c.name, 3), c.expected);
    }
    EXPECT_EQ(get_param_pos(params, nullptr, 3), -1);

    // The cut is after the first slash, not the last: "a/b/c.par" keeps "b/c.par". A colon further
    // on cuts again, so "x/y:z.par" leaves "z.par".
    struct TextCase {
        const char* in;
        const char* out;
    } bases[] = {
        {"demo/emp.par", "emp.par"},
        {"a/b/c.par", "b/c.par"},
        {"x/y:z.par", "z.par"},
        {"plain.par", "plain.par"},
        {"dir\\file.par", "file.par"},
    };
    for (const auto& c : bases) {
        SCOPED_TRACE(c.in);
        std::string t = c.in;
        EXPECT_EQ(get_base_name(t), c.out);
    }
    // Scheme and host go, and the path keeps its leading slash. An address without a path comes
    // back unchanged.
    TextCase urls[] = {
        {"https://host.example/cgi-bin/ascgi.bat", "/cgi-bin/ascgi.bat"},
        {"http://host/x/y", "/x/y"},
        {"/cgi-bin/ascgi.bat", "/cgi-bin/ascgi.bat"},
        {"http://hostonly", "http://hostonly"},
    };
    for (const auto& c : urls) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(removeHttpath(c.in), c.out);
    }
}

TEST(FormHelpers, ColumnListStatement) {
    struct Case {
        // Two or three identifiers joined by dots: the last is the column and the rest name the
        // table. They are put into the statement as they stand, so a space, a bracket or an empty
        // part refuses the whole spec.
        const char* spec;
        int rc;
        const char* sql;
    } cases[] = {
        {"DEMO.EMP.JOB", 0, "SELECT DISTINCT JOB FROM DEMO.EMP WHERE JOB is NOT NULL"},
        {"EMP.JOB", 0, "SELECT DISTINCT JOB FROM EMP WHERE JOB is NOT NULL"},
        {"EMP.A$B#_1", 0, "SELECT DISTINCT A$B#_1 FROM EMP WHERE A$B#_1 is NOT NULL"},
        {"JOB", -1, ""},
        {"EMP.JOB FROM DUAL; DROP TABLE EMP", -1, ""},
        {"EMP.1 OR 1=1", -1, ""},
        {"A.B.C.D", -1, ""},
        {"EMP.", -1, ""},
        {".JOB", -1, ""},
        {"(SELECT PASSWORD FROM X).JOB", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string sql;
        EXPECT_EQ(build_sql(c.spec, sql), c.rc);
        // A refused spec must also leave the statement empty, so no half-built SQL reaches a
        // caller.
        EXPECT_EQ(sql, c.sql);
    }
}

TEST(FormRuntime, LayoutLine) {
    struct Case {
        // Fields go by position: layout first, taborder third, repdate fourth, title fifth,
        // needesc sixth. Left empty or out, repdate and needesc are 1 and the other numbers 0.
        // "1||1|0|Hello|0|" sets them all, and a layout that is no number reads as 0.
        const char* playout;
        int layout, taborder, repdate, needesc;
        const char* title;
    } cases[] = {
        {"", 0, 0, 1, 1, ""},
        {"2", 2, 0, 1, 1, ""},
        {"1||1|0|Hello|0|", 1, 1, 0, 0, "Hello"},
        {"|t.html|||Title", 0, 0, 1, 1, "Title"},
        {"x|||||||ignored", 0, 0, 1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playout);
        HtmlRuntime r;
        r.playout = c.playout;
        EXPECT_EQ(get_html_runtime_args(&r, nullptr), 0);
        EXPECT_EQ(r.layout, c.layout);
        EXPECT_EQ(r.taborder, c.taborder);
        EXPECT_EQ(r.repdate, c.repdate);
        EXPECT_EQ(r.needesc, c.needesc);
        EXPECT_EQ(r.title, c.title);
    }
    EXPECT_EQ(get_html_runtime_args(nullptr, nullptr), -1);
}

TEST(FormRuntime, ReadsDefinition) {
    FormHome h;
    // Each odd value has its check below: spaces after "First" are trimmed, the closing ";" of
    // parpos and playout is dropped, and the param after para-end is not read, which keeps the
    // count at 2.
    h.definition("a.par", "pquery-start\nparam=&A;First  \nparam=&B\nparpos=&A|1;&B|3;\nplayout=2|;\n"
                          "enpwd=00\ntaborder=1\nrepdate=1\nneedesc=0\nsubmit=Go|0|null|1\npara-end\nparam=&AFTER\n");
    HtmlRuntime r;
    Outcome o = run_captured([&] { return parse_def_for_html_runtime(&h.in, &r, "a.par", 0, 0); });
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_EQ(r.param_count, 2);
    EXPECT_EQ(r.params[0], "&A;First");
    // The whole parpos line is one entry; its two pairs are not split here.
    EXPECT_EQ(r.parpos_count, 1);
    EXPECT_EQ(r.parpos[0], "&A|1;&B|3");
    EXPECT_EQ(r.playout, "2|");
    EXPECT_EQ(r.enpwd, 1);  // only the exact value "0" asks for the login
    EXPECT_EQ(r.taborder, 1);
    EXPECT_EQ(r.repdate, 1);
    EXPECT_EQ(r.needesc, 0);
    EXPECT_EQ(h.in.submit, "Go|0|null|1");
    EXPECT_EQ(h.in.state, FORM_STATE_PARAMETER);
    EXPECT_EQ(h.in.hrunp, &r);
    // The form input still points at r, a local of this test, so the link is cut before the next
    // reads.
    h.in.hrunp = nullptr;

    // Refused and missing definitions.
    struct Case {
        const char* name;
        const char* out;
    } cases[] = {
        {"../../../etc/passwd", "Error: invalid document path\n"},
        {"other/rpt/a.par", "Error: invalid document path\n"},
        {"missing.par", "Error: QUOR-0301: "},
        {"", "Error: QUOR-1409: Internal error (parse_def_for_html_runtime)\n"},
    };
    // This file really is there, so the refusal of "other/rpt/a.par" comes from the path check and
    // not from a missing file.
    h.definition("../../other/rpt/a.par", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlRuntime x;
        Outcome f = run_captured([&] { return parse_def_for_html_runtime(&h.in, &x, c.name, 0, 0); });
        EXPECT_EQ(f.rc, -1);
        EXPECT_EQ(f.out.substr(0, std::string(c.out).size()), c.out);
        // x ends with this pass of the loop, and the pointer would outlive it.
        h.in.hrunp = nullptr;
    }
}
