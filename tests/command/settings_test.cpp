/*
 * Feeds setting lines through the command interpreter and checks what they leave behind, from two
 * sides. The first test runs a case's lines on a fresh Interpreter and inspects its INPUT record;
 * the second wraps one line in a report definition and compares the resulting file as a whole.
 * Both are driven by tables, so a new rule normally means one more row, and nothing set by one row
 * can reach the next.
 */
#include <functional>
#include <string>

#include "command_fixture.h"

// Settings as the context holds them after the lines (the call ends with "getdbtype").
TEST(Settings, Fields) {
    // The check is a callable, not an expected value, because the fields differ in type and some
    // rules touch two of them at once. Lines within a case run in order, which lets a row show
    // whether a repeated setting appends (startcol), replaces (numfmt) or is ignored (detail=x
    // after detail=2).
    struct Case {
        const char* name;
        // Owned text, since the substyle row builds its 300-character line at run time. The last
        // line carries no line feed; the loop adds it.
        std::string lines;
        std::function<void(const INPUT&)> check;
    } cases[] = {
        {"startcol appends", "startcol=A;B;\nstartcol=C;\nstartcol=D",
         [](const INPUT& in) { EXPECT_EQ(in.startcol, "A;B;C;D"); }},
        {"numfmt replaces", "numfmt=1\nnumfmt=2", [](const INPUT& in) { EXPECT_EQ(in.numfmt, "2"); }},
        {"startqry cuts group by and ;", "startqry=select a from t group by",
         [](const INPUT& in) { EXPECT_EQ(in.sql, "select a from t "); }},
        {"startqry cuts one ;", "startqry=select 1 from dual;;", [](const INPUT& in) { EXPECT_EQ(in.sql, "select 1 from dual;"); }},
        {"startqry user macro", "startqry=select * from t where owner = '%CURR_USER%'",
         [](const INPUT& in) { EXPECT_EQ(in.sql, "select * from t where owner = 'demo'"); }},
        {"rowpages 0", "rowpages=0", [](const INPUT& in) { EXPECT_EQ(in.rowpages, 200); }},
        {"rowpages empty keeps", "rowpages=7\nrowpages=", [](const INPUT& in) { EXPECT_EQ(in.rowpages, 7); }},
        {"onepage 0", "onepage=0", [](const INPUT& in) {
             // A zero does not switch the option off: onepage ends as 1 and the page size as 25,
             // not the 200 that rowpages=0 gives.
             EXPECT_EQ(in.rowpages, 25);
             EXPECT_EQ(in.onepage, 1);
         }},
        {"rprefix blank runs", "rprefix=a   b;", [](const INPUT& in) { EXPECT_EQ(in.rprefix, "a&nbsp&nbsp b"); }},
        {"tbfmt doubles %", "tbfmt=WIDTH=50%;", [](const INPUT& in) { EXPECT_EQ(in.tbfmt, "WIDTH=50%%"); }},
        {"csvdelimiter tab", "csvdelimiter=TaB", [](const INPUT& in) { EXPECT_EQ(in.csvdelimiter, "\t"); }},
        {"csvdelimiter ;", "csvdelimiter=;", [](const INPUT& in) { EXPECT_EQ(in.csvdelimiter, ";"); }},
        {"usefmt 00", "usefmt=00", [](const INPUT& in) { EXPECT_EQ(in.usefmt, 1); }},
        {"usefmt 0", "usefmt=0", [](const INPUT& in) { EXPECT_EQ(in.usefmt, 0); }},
        {"detail", "detail=2\ndetail=x", [](const INPUT& in) { EXPECT_EQ(in.detail, 2); }},
        {"rep-align", "rep-align=3x", [](const INPUT& in) { EXPECT_EQ(in.rep_align, 3); }},
        {"labelsize below 1", "labelsize=0", [](const INPUT& in) { EXPECT_EQ(in.labelsize, 3); }},
        {"fetchmax negative", "fetchmax=-4", [](const INPUT& in) {
             // The negative limit becomes 0, and row_num must be 0 as well, so -4 reaches neither
             // field.
             EXPECT_EQ(in.fetchmax, 0);
             EXPECT_EQ(in.row_num, 0);
         }},
        {"repstyle 6 is a drill chart", "repstyle=6", [](const INPUT& in) {
             // One number moves two fields, the style and the block state, and they have to agree.
             EXPECT_EQ(in.repstyle, STYLE_DRILL_CHART);
             EXPECT_EQ(in.state, STATE_DRILL_CHART);
         }},
        {"template none uses the default", "template=none.html",
         [](const INPUT& in) { EXPECT_EQ(in.template_, "default.html"); }},
        {"template kept", "template=t1.html;", [](const INPUT& in) { EXPECT_EQ(in.template_, "t1.html"); }},
        {"ftemplate none ignored", "ftemplate=f.html\nftemplate=none.html", [](const INPUT& in) {
             // Here none.html leaves the earlier f.html in place, whereas template=none.html falls
             // back to the default template.
             EXPECT_EQ(in.ftemplate, "f.html");
         }},
        {"charttype after combo chart ignored", "chart2d-start\ncharttype=bar\ncombo_chart\ncharttype=pie",
         [](const INPUT& in) {
             // Order decides: bar comes before combo_chart and stays, pie comes after it and has
             // no effect.
             EXPECT_EQ(in.charttype, "bar");
             EXPECT_EQ(in.combo_chart, 1);
         }},
        {"combo chart ignored without grouping", "chart-start\nnogroup\ncombo_chart", [](const INPUT& in) {
             // The request is dropped silently: nogroup came first, so the flag stays 0 and no
             // error is raised.
             EXPECT_EQ(in.error, 0);
             EXPECT_EQ(in.combo_chart, 0);
         }},
        {"datarange needs a comma", "datarange=1,5\ndatarange=9", [](const INPUT& in) { EXPECT_EQ(in.datarange, "1,5"); }},
        {"sorting", "sorting=descending order", [](const INPUT& in) { EXPECT_EQ(in.sorting, 2); }},
        {"dimfmt first level 0", "dimfmt=0;3|2", [](const INPUT& in) {
             // Entries are split at ';' and each one at '|' into level and type. In "0;3|2" the
             // first entry leaves dimfmt at 0, yet the second is still stored at index 1 as level
             // 3, type 2.
             EXPECT_EQ(in.dimfmt, 0);
             EXPECT_EQ(in.dimfmt_level[1], 3);
             EXPECT_EQ(in.dimfmt_type[1], 2);
         }},
        {"dimfmt level 2 type 2 then 0", "dimfmt=2|2;0", [](const INPUT& in) {
             // With a non-zero first entry dimfmt becomes 1. The later 0 is stored as a real
             // level, distinct from the -1 of an empty entry.
             EXPECT_EQ(in.dimfmt, 1);
             EXPECT_EQ(in.dimfmt_level[0], 2);
             EXPECT_EQ(in.dimfmt_type[0], 2);
             EXPECT_EQ(in.dimfmt_level[1], 0);
         }},
        {"dimfmt empty entry", "dimfmt=;4", [](const INPUT& in) {
             // An empty entry keeps its place: ";4" puts -1 at index 0 and 4 at index 1 instead of
             // moving the 4 forward.
             EXPECT_EQ(in.dimfmt_level[0], -1);
             EXPECT_EQ(in.dimfmt_level[1], 4);
         }},
        {"setuser naming the file owner", "setfileowner=bob\nsetuser=bob", [](const INPUT& in) {
             // A file owner equal to the user is redundant and is cleared; the row below shows
             // that a different owner stays.
             EXPECT_EQ(in.user, "bob");
             EXPECT_EQ(in.fileowner, "");
         }},
        {"setfileowner other than user", "setfileowner=bob", [](const INPUT& in) { EXPECT_EQ(in.fileowner, "bob"); }},
        {"office97 in a compound block", "com-start\noffice97=1", [](const INPUT& in) { EXPECT_EQ(in.office97, 0); }},
        {"decrypt", "decrypt=1", [](const INPUT& in) { EXPECT_EQ(in.encode_url, 0); }},
        {"gen_image word", "gen_image_please", [](const INPUT& in) { EXPECT_EQ(in.gen_image, 1); }},
        {"substyle cut to its field", "substyle=" + std::string(300, 's'),
         [](const INPUT& in) { EXPECT_EQ(in.substyle.size(), 255u); }},
        {"flabel", "flabel=a;b;", [](const INPUT& in) { EXPECT_EQ(in.flabel, "a;b"); }},
        {"framelist", "framelist= a;b; ", [](const INPUT& in) { EXPECT_EQ(in.framelist, "a;b"); }},
        {"pmfile outside the tree", "pmfile=../../x.pm", [](const INPUT& in) {
             // A path that climbs out with ".." is not stored at all, and the error flag tells the
             // caller.
             EXPECT_EQ(in.pmfile, "");
             EXPECT_EQ(in.error, 1);
         }},
        {"mapfile on a 3-D chart", "chart-start\nmapfile=m.dat", [](const INPUT& in) {
             EXPECT_EQ(in.error, 1);
             EXPECT_EQ(in.errmsg, "Error: QUOR-0208: Map Chart can't generate on 3D, only 2D allows\n");
         }},
        {"no-error settings wait for a clean block", "row_num=0\nmeas=m1", [](const INPUT& in) { EXPECT_EQ(in.meas, ""); }},
        {"output name", "tmprepfile= r1 ", [](const INPUT& in) {
             // Blanks around the name are trimmed, and naming the output this way also turns
             // tmp_output on.
             EXPECT_EQ(in.repname, "r1");
             EXPECT_EQ(in.tmp_output, 1);
         }},
        {"paramval empty keeps the list", "paramval=&A=1;\nparamval=", [](const INPUT& in) { EXPECT_EQ(in.params, "&A=1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        // Has to be set before the call, because the template=none.html row expects exactly this
        // name back.
        t.in.default_template = "default.html";
        t.call(c.lines + "\ngetdbtype\n");
        c.check(t.in);
    }
}

// Definition mode: which lines reach the definition file.
TEST(Settings, WrittenInDefinitionMode) {
    // The value, not just the keyword, decides whether a line is kept: pagenum=0 is written but
    // pagenum=1 is not, and datarange=1 is dropped for want of a comma while datarange=1,2 stays.
    // An empty value can go either way, as startcol= and numfmt= show.
    struct Case {
        const char* line;
        bool written;
    } cases[] = {
        {"numfmt=1", true},     {"numfmt=", false},       {"setjs=0", false},       {"user_max_rows=5", false},
        {"pagenum=0", true},    {"pagenum=1", false},     {"repdate=1", true},      {"repdate=x", false},
        {"taborder=0", true},   {"taborder=1", false},    {"sel_col=A", true},      {"country=x", false},
        {"vsn=x", false},       {"charttype=", false},    {"gen_image", false},     {"gen_image=1", true},
        {"rdesc=x", false},     {"axis4=", true},         {"startcol=", true},      {"spblk=", false},
        {"datarange=1", false}, {"datarange=1,2", true},  {"out_type=5", true},     {"horizontal=a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Interpreter t;
        // The repdef line names the definition, which is why the result is read from d.rpt; the
        // line under test must stand between it and report-end.
        t.session(std::string("report-start\nrepdef=d\n") + c.line + "\nreport-end\nexit\n");
        // The vsn line appears in every expected file although the session never sends it. A kept
        // line follows it unchanged, and a dropped one leaves no blank line behind.
        std::string expected = "report-start\nvsn=VembSQL6.3\n" + std::string(c.written ? c.line + std::string("\n") : "") +
                               "report-end\n";
        EXPECT_EQ(read_text(t.path("drovenix/user/demo/rpt/d.rpt")), expected);
    }
}
