/*
 * Checks the exact text written by the functions for page heads, templates, dates, titles,
 * parameters, row colours and the whole page start and end. The table-driven tests build Case rows
 * and hand them to run, which gives each row an empty page file cache, a new ScratchTree and a new
 * INPUT, so no row can affect another. The other tests keep one INPUT over their calls or look at
 * its fields afterwards, because they check state that a single Case cannot show. The page file
 * cache outlives a test, so a test that reads templates or scripts clears it first.
 */
#include "output/htmlfun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/input.h"
#include "output/pageset.h"
#include "output_fixture.h"

namespace {

using namespace output_test;

// One table row: setup changes the INPUT or adds files, write calls the function under test, and
// expected is the whole output. It is a std::string because many rows join their text from the
// constants below.
struct Case {
    const char* label;
    std::function<void(INPUT&, const ScratchTree&)> setup;
    std::function<int(INPUT&, std::FILE*)> write;
    std::string expected;
};

// The order matters: the cache is emptied before the new tree is used, and setup runs after
// prepare so that its values win. A status of 0 is expected from every row, also from those whose
// part is switched off or whose template is not used.
void run(const Case& c) {
    // All rows share the checks below, so a failure could not be traced to its row without the
    // label.
    SCOPED_TRACE(c.label);
    clear_page_file_cache();
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    c.setup(in, tree);
    MemoryStream out;
    EXPECT_EQ(c.write(in, out.get()), 0);
    EXPECT_EQ(out.text(), c.expected);
}

// The head expected when option value 4 is set in rpt_compatibility. The page start test reuses
// it.
const std::string head_without_scripts =
    "<HEAD>\n<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=ISO-8859-1\">\n<TITLE></TITLE>\n</HEAD>\n<BODY>\n";
// This tag goes inside the head, before its closing tag, and is expected even when the tree holds
// no script file.
const std::string render_tag = "<SCRIPT LANGUAGE=\"JavaScript1.2\"\nSRC=\"/quorvmb/scripts/util/Render.js\">\n</SCRIPT>\n";
// The text expected after write_renderlite has put its file in the tree. It follows the BODY tag,
// unlike render_tag.
const std::string inline_script = "<SCRIPT LANGUAGE=\"JavaScript1.2\">\nfunction tmodHREF_613(a) {\n  return true;\n}\n</SCRIPT>\n";

TEST(PageFurniture, HeadScriptsAndTemplates) {
    const auto header = [](INPUT& in, std::FILE* s) { return html_page_header(&in, s); };
    const auto footer = [](INPUT& in, std::FILE* s) { return html_page_footer(&in, s); };
    // Equal to head_without_scripts with render_tag put in before the closing HEAD tag. Most rows
    // below add their own text to the end of it.
    const std::string head =
        "<HEAD>\n<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=ISO-8859-1\">\n<TITLE></TITLE>\n" +
        render_tag + "</HEAD>\n<BODY>\n";
    // Builds a setup function from a template text. The inner lambda keeps only the pointer, so
    // pass string literals, which live as long as the program.
    const auto templ = [](const char* text) {
        return [text](INPUT& in, const ScratchTree& t) {
            t.write("drovenix/templates/site.tpl", text);
            in.template_ = "site.tpl";
        };
    };
    // The marker line splits a template: what stands before it goes to the header, followed by a
    // BR line, and what stands after it goes before the closing BODY tag. Without a marker all of
    // it is head and the footer adds nothing. The foot puts a newline after each line, so "foot"
    // with its own newline is followed by a blank line, while "end" without one just gets its
    // newline. A script line of 2050 characters comes out as 2047 and then 3. The SKIP comments
    // enclose the inline script only, not render_tag.
    const Case cases[] = {
        {"no scripts file", [](INPUT&, const ScratchTree&) {}, header, head},
        {"inline script", [](INPUT&, const ScratchTree& t) { t.write_renderlite(); }, header, head + inline_script},
        {"setjs off", [](INPUT& in, const ScratchTree& t) { t.write_renderlite(); in.setjs = 0; }, header, head},
        {"spreadsheet type wraps the script", [](INPUT& in, const ScratchTree& t) { t.write_renderlite(); in.out_type = OUT_HTML_SPREADSHEET; },
         header, head + "<!--BEGIN SKIP-->\n" + inline_script + "<!--END SKIP-->\n"},
        {"spreadsheet variant of a plain report wraps it", [](INPUT& in, const ScratchTree& t) { t.write_renderlite(); in.office97 = 1; },
         header, head + "<!--BEGIN SKIP-->\n" + inline_script + "<!--END SKIP-->\n"},
        {"option bit 4: no scripts", [](INPUT& in, const ScratchTree& t) { t.write_renderlite(); in.rpt_compatibility = 4; },
         header, head_without_scripts},
        {"long script lines are cut in pieces",
         [](INPUT&, const ScratchTree& t) { t.write("scripts/util/RenderLite.js", std::string(2050, 'x') + "\n"); }, header,
         head + "<SCRIPT LANGUAGE=\"JavaScript1.2\">\n" + std::string(2047, 'x') + "\nxxx\n</SCRIPT>\n"},
        {"template head", templ("<DIV>top</DIV>\n<!--##MARLOVENT-->\n<DIV>foot</DIV>\n"), header,
         head + "<DIV>top</DIV>\n<BR>\n"},
        {"template foot", templ("<DIV>top</DIV>\n<!--##MARLOVENT-->\n<DIV>foot</DIV>\nend"), footer,
         "<DIV>foot</DIV>\n\nend\n</BODY>\n"},
        {"template without marker: all head", templ("<P>a</P>\n<P>b</P>\n"), header, head + "<P>a</P>\n<P>b</P>\n<BR>\n"},
        {"template without marker: no foot", templ("<P>a</P>\n"), footer, "</BODY>\n"},
        {"missing template", [](INPUT& in, const ScratchTree&) { in.template_ = "none.tpl"; }, header, head},
        {"template outside the templates folder refused",
         [](INPUT& in, const ScratchTree& t) {
             // From drovenix/templates, two steps up lead to the root of the tree, so the name
             // does reach this file. Because the file exists, the bare head shows that the path
             // was refused and not that nothing was found.
             t.write("server/quorpw", "SECRETLOGIN\n");
             in.template_ = "../../server/quorpw";
         },
         header, head},
        {"template foot outside the folder refused",
         [](INPUT& in, const ScratchTree& t) {
             // The marker has to be in this file: a template without one gives no foot anyway, and
             // the row would then pass without testing the path.
             t.write("server/quorpw", "x\n<!--##MARLOVENT-->\nSECRETLOGIN\n");
             in.template_ = "../../server/quorpw";
         },
         footer, "</BODY>\n"},
    };
    for (const Case& c : cases) run(c);
}

// One INPUT and one tree serve all five reads, since the subject is what the cache keeps between
// calls. Only recheck_page_files makes a change on disk visible here.
TEST(PageFurniture, TemplatesAreReadOncePerVersionAndLookedAtOncePerPageSet) {
    clear_page_file_cache();
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    tree.write("drovenix/templates/t", "<P>one</P>\n");
    in.template_ = "t";
    // Each read gets its own stream, so that a comparison sees the text of one call only.
    MemoryStream first;
    get_templatefile(&in, first.get());
    EXPECT_EQ(first.text(), "<P>one</P>\n<BR>\n");
    // Within one page set the file is looked at once: every page has the same text.
    tree.write("drovenix/templates/t", "<P>two, longer</P>\n");
    MemoryStream same;
    get_templatefile(&in, same.get());
    EXPECT_EQ(same.text(), first.text());
    // From the next page set on, a changed file is read again.
    recheck_page_files();
    // The second text differs from the first in length as well as in time, so the change can be
    // told by size even where file times are too coarse.
    MemoryStream second;
    get_templatefile(&in, second.get());
    EXPECT_EQ(second.text(), "<P>two, longer</P>\n<BR>\n");
    // A removed file is no longer written.
    std::filesystem::remove(tree.dir / "drovenix/templates/t");
    recheck_page_files();
    MemoryStream third;
    get_templatefile(&in, third.get());
    // The BR line is missing too: it is written only together with template text.
    EXPECT_EQ(third.text(), "");
    // Nor is it once it is back and unchanged since, before the next look.
    tree.write("drovenix/templates/t", "<P>three</P>\n");
    MemoryStream fourth;
    get_templatefile(&in, fourth.get());
    // The absence of the file is remembered just as its text was, so the file on disk makes no
    // difference until the next recheck.
    EXPECT_EQ(fourth.text(), "");
    recheck_page_files();
    MemoryStream fifth;
    get_templatefile(&in, fifth.get());
    EXPECT_EQ(fifth.text(), "<P>three</P>\n<BR>\n");
}

// get_frame_template takes no stream but writes to in.compound_out, so the test points that at a
// MemoryStream. The message put in for %Template MSG1001% ends with a newline, which is why the
// closing H1 tag and the x start new lines. Text around the placeholder, and lines without one,
// stay as they are.
TEST(PageFurniture, FrameTemplate) {
    clear_page_file_cache();
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    tree.write("drovenix/frame_template/f", "<H1>%Template MSG1001%</H1>\n<P>%Template MSG1001%x</P>\nplain\n");
    in.ftemplate = "f";
    MemoryStream out;
    in.compound_out = out.get();
    EXPECT_EQ(get_frame_template(&in), 0);
    EXPECT_EQ(out.text(), "<H1>List of Reports:\n</H1>\n<P>List of Reports:\nx</P>\nplain\n");
    MemoryStream refused;
    // A new stream keeps the first result out of the second check.
    in.compound_out = refused.get();
    tree.write("server/quorpw", "SECRET\n");
    in.ftemplate = "../../server/quorpw";
    // A refused name also returns 0, so the empty output is the only sign of it.
    EXPECT_EQ(get_frame_template(&in), 0);
    EXPECT_EQ(refused.text(), "");
}

TEST(PageFurniture, DateDescriptionTitlesParametersRows) {
    // A tm counts years from 1900 and months from 0, so 103 and 11 mean December 2003. The weekday
    // is set by hand because nothing here works it out; 3 is Wednesday. Minute 5 and second 9 show
    // that the time is padded to 05 and 09.
    std::tm when{};
    when.tm_year = 103;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 5;
    when.tm_sec = 9;
    when.tm_wday = 3;
    // The title as a table of its own. By default two BR tags follow, and rpt_title_br_count
    // changes that to 0 or 1. Style 4 puts the title in as ready row markup, without the TH and
    // font tags. Style 1 writes nothing here because title20 writes that title, so it does not
    // appear twice. tcolor colours the font.
    const auto title = [](INPUT& in, std::FILE* s) { return html_report_title(&in, s, 1, in.tcolor, in.reptitle); };
    // The title as a row inside the report table; the 3 becomes the COLSPAN. Here tcolor sets the
    // background, with cccccc when it is empty. Both %CURR_USER% and $curr_user$ are replaced by
    // the user name, demo.
    const auto title20 = [](INPUT& in, std::FILE* s) { return html_report_title_20(&in, s, 3, in.reptitle); };
    // The list is cut at semicolons outside quotes, and each part starts with an ampersand. From
    // "&DEPT='10';&X" only DEPT gets a row, as X has no value. Names and values are both escaped,
    // but single quotes stay as they are.
    const auto params = [](INPUT& in, std::FILE* s) { return html_display_param(&in, s); };
    // A description keeps its markup, unlike a parameter value. For row colours, row 0 takes
    // altcolor and row 1 takes allcolor; with no colours set the BGCOLOR attribute is left out,
    // whereas a parameter row then still has an empty one.
    const Case cases[] = {
        {"date line", [](INPUT&, const ScratchTree&) {}, [when](INPUT& in, std::FILE* s) { return get_time(&in, s, when); },
         "<TABLE>\n<TR><TD> Report Date: Wed Dec 31 2003 23:05:09</TD></TR>\n</TABLE><BR><BR>\n"},
        {"date line without breaks", [](INPUT& in, const ScratchTree&) { in.rpt_date_br_count = 0; },
         [when](INPUT& in, std::FILE* s) { return get_time(&in, s, when); },
         "<TABLE>\n<TR><TD> Report Date: Wed Dec 31 2003 23:05:09</TD></TR>\n</TABLE>\n"},
        {"description", [](INPUT& in, const ScratchTree&) { in.needesc = 1; in.description = "Q<b>1</b>"; },
         [](INPUT& in, std::FILE* s) { return write_description(&in, s); },
         "<BR><CENTER><TABLE>\n<TR><TH><font size=+2>Q<b>1</b></font></TH></TR>\n</TABLE></CENTER>\n"},
        {"description off", [](INPUT& in, const ScratchTree&) { in.description = "Q"; },
         [](INPUT& in, std::FILE* s) { return write_description(&in, s); }, ""},
        {"title table", [](INPUT& in, const ScratchTree&) { in.reptitle = "Sales of %CURR_USER%"; in.state = STATE_CHART; }, title,
         "<CENTER><TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%><TR><TH ALIGN=CENTER><font size=+2>Sales of demo</font></TH></TR>\n"
         "</TABLE></CENTER><BR><BR>\n"},
        {"title table with colour", [](INPUT& in, const ScratchTree&) { in.reptitle = "T"; in.tcolor = "red"; in.rpt_title_br_count = 0; },
         title, "<CENTER><TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%><TR><TH ALIGN=CENTER><font color=red size=+2>T</font></TH></TR>\n"
                "</TABLE></CENTER>\n"},
        {"title style 4 is row markup", [](INPUT& in, const ScratchTree&) { in.reptitle = "<TD>x</TD>"; in.title_style = 4; in.rpt_title_br_count = 1; },
         title, "<CENTER><TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%><TR><TD>x</TD></TR>\n</TABLE></CENTER><BR>\n"},
        {"title inside the table instead", [](INPUT& in, const ScratchTree&) { in.reptitle = "T"; in.title_style = 1; }, title, ""},
        {"title hidden inside a chart", [](INPUT& in, const ScratchTree&) { in.reptitle = "T"; in.hinside = 1; }, title, ""},
        {"title row", [](INPUT& in, const ScratchTree&) { in.reptitle = "T $curr_user$"; in.title_style = 3; }, title20,
         "<TR><TH ALIGN=CENTER BGCOLOR=cccccc COLSPAN=3><font size=+2>T demo</font></TH></TR>\n"},
        {"title row with colour", [](INPUT& in, const ScratchTree&) { in.reptitle = "T"; in.title_style = 1; in.tcolor = "c1"; }, title20,
         "<TR><TH ALIGN=CENTER BGCOLOR=c1 COLSPAN=3><font size=+2>T</font></TH></TR>\n"},
        {"title row off", [](INPUT& in, const ScratchTree&) { in.reptitle = "T"; }, title20, ""},
        {"parameters", [](INPUT& in, const ScratchTree&) { in.showpar = 1; in.mcolor = "c2"; in.params = "&DEPT='10';&X"; }, params,
         "<TABLE>\n<TR BGCOLOR=c2><TH ALIGN=LEFT>DEPT: '10'</TH></TR>\n</TABLE><BR>\n"},
        {"parameter values cannot add markup",
         [](INPUT& in, const ScratchTree&) { in.showpar = 1; in.mcolor = "c2"; in.params = "&N=<script>alert(1)</script>;&<b>=\"&\""; },
         params,
         "<TABLE>\n<TR BGCOLOR=c2><TH ALIGN=LEFT>N: &lt;script&gt;alert(1)&lt;/script&gt;</TH></TR>\n"
         "<TR BGCOLOR=c2><TH ALIGN=LEFT>&lt;b&gt;: &quot;&amp;&quot;</TH></TR>\n</TABLE><BR>\n"},
        {"quoted semicolon stays in its value", [](INPUT& in, const ScratchTree&) { in.showpar = 1; in.params = "&A='x;y';&B=2"; }, params,
         "<TABLE>\n<TR BGCOLOR=><TH ALIGN=LEFT>A: 'x;y'</TH></TR>\n<TR BGCOLOR=><TH ALIGN=LEFT>B: 2</TH></TR>\n</TABLE><BR>\n"},
        {"parameters off", [](INPUT& in, const ScratchTree&) { in.params = "&A=1"; }, params, ""},
        {"row 0 alternate", [](INPUT& in, const ScratchTree&) { in.altcolor = "a"; in.allcolor = "b"; },
         [](INPUT& in, std::FILE* s) { return html_row_color(&in, 0, s); }, "<TR BGCOLOR=a>\n"},
        {"row 1 normal", [](INPUT& in, const ScratchTree&) { in.altcolor = "a"; in.allcolor = "b"; },
         [](INPUT& in, std::FILE* s) { return html_row_color(&in, 1, s); }, "<TR BGCOLOR=b>\n"},
        {"row without colours", [](INPUT&, const ScratchTree&) {}, [](INPUT& in, std::FILE* s) { return html_row_color(&in, 2, s); },
         "<TR>\n"},
    };
    for (const Case& c : cases) run(c);
}

// The call also empties in.params when showpar is not set, so code that runs later finds no
// parameters. The "parameters off" row sees only the output, because run keeps its INPUT to
// itself.
TEST(PageFurniture, HiddenParametersStayHidden) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.params = "&A=1";
    MemoryStream out;
    EXPECT_EQ(html_display_param(&in, out.get()), 0);
    EXPECT_EQ(in.params, "");
}

// Both calls share one INPUT and one stream, as they do for a real page, and only the joined text
// is compared. The test therefore does not fix which call writes which piece.
TEST(PageFurniture, PageStartAndEnd) {
    clear_page_file_cache();
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.out_type = OUT_HTML_CSV;
    // Leaves the script tags out, so the expected text can start with head_without_scripts.
    in.rpt_compatibility = 4;
    in.reptitle = "R";
    in.needesc = 1;
    in.description = "D";
    MemoryStream out;
    EXPECT_EQ(write_page_header_info(&in, out.get(), 0, 0, 0, ""), 0);
    EXPECT_EQ(write_page_footer_info(&in, out.get()), 0);
    // No report body is written between the two calls, yet the closing TABLE and CENTER tags for
    // it are still expected before the description.
    EXPECT_EQ(out.text(),
              "<HTML>\n" + head_without_scripts +
                  "<TABLE><TR>\n<!--SKIP--><TH ALIGN=LEFT><A HREF=\"/quorvmb/drovenix/user/demo/html/big.csv\" "
                  "TARGET=\"_blank\" >CSV Output</a></TH>\n</TABLE><BR>\n"
                  "<CENTER><TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%><TR><TH ALIGN=CENTER><font size=+2>R</font></TH></TR>\n"
                  "</TABLE></CENTER><BR><BR>\n"
                  "</TABLE></CENTER>\n<BR><CENTER><TABLE>\n<TR><TH><font size=+2>D</font></TH></TR>\n</TABLE></CENTER>\n"
                  "</BODY>\n</HTML>\n");
}

}  // namespace
