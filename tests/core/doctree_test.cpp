// The document tree: which folder a run writes into, an output's path, and the file name each
// place announces (the places that differ from a run's result on purpose included).
#include <gtest/gtest.h>

#include "core/doctree.h"
#include "core/input.h"

namespace {

// The flags of a run and the three places expected from them. The paths are only compared as text,
// so no folder has to exist.
struct RunCase {
    const char* what;
    int tmp_output, compound, frame;
    BlockCode prev_state;
    const char* report_folder;  // run_folder(p, report_kind(p))
    const char* chart_base;     // output_base(p, member_kind(p, Chart))
    const char* web_chart;      // web_run_folder(p, "alias", Chart)
};

// tmp_output outranks the rest: reports and charts then share drovenix/tmp, even after a
// cross-tab. Otherwise a cross-tab before the run moves the report to the crosstab folder, unless
// the run is a compound member, which stays in html.
TEST(DocTree, RunFolders) {
    const RunCase cases[] = {
        {"report", 0, 0, 0, STATE_NONE, "/d/drovenix/user/ann/html", "/d/drovenix/user/ann/chart/sales",
         "/alias/drovenix/user/ann/chart"},
        {"cross-tab rerun", 0, 0, 0, STATE_CROSS, "/d/drovenix/user/ann/crosstab", "/d/drovenix/user/ann/chart/sales",
         "/alias/drovenix/user/ann/chart"},
        {"compound member after a cross-tab", 0, 1, 0, STATE_CROSS, "/d/drovenix/user/ann/html",
         "/d/drovenix/user/ann/html/sales", "/alias/drovenix/user/ann/chart"},
        {"frame member", 0, 0, 1, STATE_NONE, "/d/drovenix/user/ann/html", "/d/drovenix/user/ann/html/sales",
         "/alias/drovenix/user/ann/chart"},
        {"temporary report", 1, 0, 0, STATE_NONE, "/d/drovenix/tmp", "/d/drovenix/tmp/sales", "/alias/drovenix/tmp"},
        {"temporary cross-tab", 1, 0, 0, STATE_CROSS, "/d/drovenix/tmp", "/d/drovenix/tmp/sales", "/alias/drovenix/tmp"},
        {"temporary compound", 1, 1, 0, STATE_NONE, "/d/drovenix/tmp", "/d/drovenix/tmp/sales", "/alias/drovenix/tmp"},
    };
    for (const RunCase& c : cases) {
        INPUT in;
        in.dochome = "/d";
        in.user = "ann";
        in.repname = "sales";
        in.tmp_output = c.tmp_output;
        in.compound = c.compound;
        in.frame = c.frame;
        in.prev_state = c.prev_state;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_folder(&in, report_kind(&in)), c.report_folder);
        EXPECT_EQ(output_base(&in, report_kind(&in)), std::string(c.report_folder) + "/sales");
        // The chart's kind goes through member_kind, which places it with the page it belongs to:
        // alone it is chart/sales, in a compound or a frame html/sales.
        EXPECT_EQ(output_base(&in, member_kind(&in, OutputKind::Chart)), c.chart_base);
        // Here the kind is passed as it is, without member_kind, so a compound or frame member
        // still gets the chart folder in its web path while its file goes to html.
        EXPECT_EQ(web_run_folder(&in, "alias", OutputKind::Chart), c.web_chart);
    }
}

// These helpers take the document root or the web alias directly and need no INPUT. The web forms
// begin with a slash and the alias where the file forms begin with the root.
TEST(DocTree, FixedFolders) {
    const std::pair<std::string, std::string> cases[] = {
        {users_folder("/d"), "/d/drovenix/user"},
        {user_folder("/d", "ann"), "/d/drovenix/user/ann"},
        {user_folder("/d", "ann", OutputKind::Form), "/d/drovenix/user/ann/form"},
        {user_folder("/d", "ann", OutputKind::Cube), "/d/drovenix/user/ann/cube"},
        {user_folder("/d", "ann", OutputKind::Rpt), "/d/drovenix/user/ann/rpt"},
        {user_folder("/d", "ann", OutputKind::Schedule), "/d/drovenix/user/ann/schedule"},
        {user_path("/d", "bob/rpt/x.rpt"), "/d/drovenix/user/bob/rpt/x.rpt"},
        {tmp_folder("/d"), "/d/drovenix/tmp"},
        {lock_folder("/d"), "/d/drovenix/tmp/.locks"},
        {web_user_folder("alias", "ann", OutputKind::Html), "/alias/drovenix/user/ann/html"},
        {web_user_path("alias", "ann/form/f.html"), "/alias/drovenix/user/ann/form/f.html"},
        {web_tmp_folder("alias"), "/alias/drovenix/tmp"},
    };
    // The calls were already made while the table was built; a failure prints both paths, which is
    // enough to tell the pair.
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The same run can be announced under different names, depending on the place. The rows vary one
// or two settings at a time to show which of them each place looks at.
TEST(DocTree, AnnouncedNames) {
    struct Case {
        const char* what;
        Announce where;
        // The style is stronger than the output type for a CSV: STYLE_CSV with OUT_PDF gives
        // sales.csv. For a PDF either one is enough.
        ReportStyle repstyle;
        OutputType out_type;
        // For a result, office97 gives .xls, but together with frame it gives .html, and with
        // multipage 0 it gives sales__page.xls. In the other places a frame does not stop .xls,
        // while an alert link in a compound goes back to .html.
        int office97, compound, frame, multipage;
        // Counts for a result with office97: a report state gives sales.xls, STATE_NONE gives
        // sales.html. The frameset body and the frame button give .xls with STATE_NONE too.
        BlockCode state;
        const char* name;
    };
    const Case cases[] = {
        {"page", Announce::Result, STYLE_BREAK, OUT_HTML, 0, 0, 0, 1, STATE_REPORT, "sales.html"},
        {"csv", Announce::Result, STYLE_CSV, OUT_PDF, 0, 0, 0, 1, STATE_REPORT, "sales.csv"},
        {"pdf output", Announce::Result, STYLE_BREAK, OUT_PDF, 0, 0, 0, 1, STATE_REPORT, "sales.pdf"},
        {"pdf style", Announce::Result, STYLE_PDF, OUT_HTML, 0, 0, 0, 1, STATE_REPORT, "sales.pdf"},
        {"xml", Announce::Result, STYLE_BREAK, OUT_XML, 0, 0, 0, 1, STATE_REPORT, "sales.xml"},
        {"presentation", Announce::Result, STYLE_BREAK, OUT_HTML, 1, 0, 1, 1, STATE_REPORT, "sales.html"},
        {"spreadsheet", Announce::Result, STYLE_BREAK, OUT_HTML, 1, 0, 0, 1, STATE_REPORT, "sales.xls"},
        {"spreadsheet pages", Announce::Result, STYLE_BREAK, OUT_HTML, 1, 0, 0, 0, STATE_REPORT, "sales__page.xls"},
        {"spreadsheet cross-tab", Announce::Result, STYLE_SPREADSHEET, OUT_HTML, 0, 0, 0, 1, STATE_CROSS, "sales.xls"},
        {"spreadsheet of a chart", Announce::Result, STYLE_BREAK, OUT_HTML, 1, 0, 0, 1, STATE_NONE, "sales.html"},
        {"frameset body", Announce::FramesetBody, STYLE_BREAK, OUT_HTML, 0, 0, 1, 1, STATE_NONE, "sales__0.htm"},
        {"frameset body spreadsheet", Announce::FramesetBody, STYLE_BREAK, OUT_HTML, 1, 0, 1, 1, STATE_NONE,
         "sales__0.xls"},
        {"frameset body pdf", Announce::FramesetBody, STYLE_BREAK, OUT_PDF, 0, 0, 1, 1, STATE_NONE, "sales.pdf"},
        {"frame button", Announce::FrameButton, STYLE_BREAK, OUT_HTML, 0, 0, 1, 1, STATE_NONE, "sales__3.htm"},
        {"frame button has no pdf", Announce::FrameButton, STYLE_BREAK, OUT_PDF, 0, 0, 1, 1, STATE_NONE,
         "sales__3.htm"},
        {"frame button xml", Announce::FrameButton, STYLE_BREAK, OUT_XML, 0, 0, 1, 1, STATE_NONE, "sales.xml"},
        {"frame button spreadsheet", Announce::FrameButton, STYLE_BREAK, OUT_HTML, 1, 0, 1, 1, STATE_NONE,
         "sales__3.xls"},
        {"drill top", Announce::DrillTop, STYLE_BREAK, OUT_HTML, 0, 0, 0, 1, STATE_DRILL, "sales.html"},
        {"drill top in a frame", Announce::DrillTop, STYLE_BREAK, OUT_HTML, 0, 0, 1, 1, STATE_DRILL, "sales.htm"},
        {"drill top spreadsheet", Announce::DrillTop, STYLE_BREAK, OUT_HTML, 1, 0, 1, 1, STATE_DRILL, "sales.xls"},
        {"alert link", Announce::AlertLink, STYLE_BREAK, OUT_HTML, 0, 0, 0, 1, STATE_REPORT, "sales.html"},
        {"alert link spreadsheet", Announce::AlertLink, STYLE_BREAK, OUT_HTML, 1, 0, 0, 1, STATE_REPORT, "sales.xls"},
        {"alert link in a compound", Announce::AlertLink, STYLE_BREAK, OUT_HTML, 1, 1, 0, 1, STATE_REPORT,
         "sales.html"},
    };
    for (const Case& c : cases) {
        INPUT in;
        in.repname = "sales";
        in.repstyle = c.repstyle;
        in.out_type = c.out_type;
        in.office97 = c.office97;
        in.compound = c.compound;
        in.frame = c.frame;
        in.multipage = c.multipage;
        in.state = c.state;
        SCOPED_TRACE(c.what);
        // The 3 shows only in a frame button's name, as in sales__3.htm; the frameset body has 0
        // in its place. With OUT_PDF the body becomes sales.pdf but the button keeps its .htm
        // page, while OUT_XML drops the number from the button's name.
        EXPECT_EQ(announced_name(&in, c.where, 3), c.name);
    }
}

}  // namespace
