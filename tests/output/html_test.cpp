/*
 * Compares the HTML writers' output, character for character, with the templates they must
 * produce. A case prepares an INPUT, calls a writer through a small function and gives the exact
 * text; stream writers are read back from memory, and buffer writers return their string. The
 * cases share one set of extended format records, and the column number passed to a writer decides
 * whether a record replaces the plain cell. Column 5 has no part switched on, so it stands for
 * ordinary output. The last test covers the return values when nothing can be written.
 */
#include "output/html.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "core/input.h"
#include "core/extfmt_types.h"
#include "output_fixture.h"

namespace {

using namespace output_test;

// Column 0: a data part with a colour; column 1: bare data and header parts switched on;
// column 2: data and header parts with opening and closing HTML; column 3: a table part.
struct Formats {
    // The braces clear every record, so columns after 3 have no part switched on. INPUT receives
    // only a pointer to this array, which means the Formats object has to outlive every writer
    // call that uses it.
    std::array<ExtFormat, MAX_EXT_FORMATS> records{};
    Formats() {
        // With its data part on, this record replaces the caller's alignment: html_col with align
        // 1 for column 0 writes <TD BGCOLOR=eeeeee> and no ALIGN=CENTER. Setting usefmt to 0, or
        // passing column -1, brings the plain cell back.
        records[0].data.on = 1;
        records[0].data.bgcolor = "eeeeee";
        // This part has no attributes, which shows what a width writer adds by itself:
        // html_col_width with align 3 yields a TD with ALIGN="RIGHT" in quotes, and the width of
        // 40 is left out.
        records[1].data.on = 1;
        records[1].header.on = 1;
        records[2].data.on = 1;
        // A colour but no alignment, so html_col_width keeps the colour and adds the caller's:
        // align 1 gives <TD BGCOLOR=dddddd ALIGN="CENTER">. The opening HTML stays right after the
        // tag, before the value.
        records[2].data.bgcolor = "dddddd";
        records[2].data.open_html = "<B>";
        records[2].data.close_html = "</B>";
        records[2].header.on = 1;
        // The alignment is stored as text but uses the same codes as the writers' argument, so "3"
        // gives RIGHT. It wins over the caller's: html_bold_col_color_width with align 1 still
        // writes ALIGN=RIGHT, then takes the caller's colour c1 and width 80, which this header
        // part lacks.
        records[2].header.align = "3";
        records[2].header.open_html = "<I>";
        records[2].header.close_html = "</I>";
        // html_table_width looks at this part and not at the data part. For column 3 it writes
        // <TABLE WIDTH=100% BORDER=2>, so the record's border replaces the argument 1.
        records[3].table_on = 1;
        records[3].table_border = "2";
    }
};

// One call of a writer with its expected text. The setup function runs after the format records
// are attached, so it can change any field of INPUT. The write function must return 0 on success;
// for writers that return a positive count, such as html_crosstab_col, the case turns the count
// into 0 or -1.
struct Case {
    const char* name;
    std::function<void(INPUT&)> setup;
    std::function<int(INPUT&, std::FILE*)> write;
    const char* expected;
};

// For cases that need no change to INPUT.
void none(INPUT&) {}

// Covers rows, tables, summary lines and value cells. Alignment codes are 1 for CENTER, 2 for LEFT
// and 3 for RIGHT; 0 and 4 write no ALIGN. Borders are 0 or 1, and a 2 writes nothing yet still
// returns 0. WIDTH appears in a plain cell only when widthadjust is on and the width is not 0, so
// width 80 with widthadjust 0 gives the same tag as width 0.
TEST(HtmlWriters, StreamWritersWriteTheirTemplates) {
    // Byte 0x7F is a protected semicolon inside a value. html_col passes it through unchanged,
    // while html_bold_col shows it as ";". The string is put together in pieces because b is a hex
    // digit, and "\x7Fb" would be read as one longer escape.
    const std::string semi = std::string("a") + '\x7F' + "b";
    // When a condition's attributes are given they win over an extended format: column 0 with
    // "X=1" writes <TD ALIGN=CENTER X=1> and a blank before the value. With empty attributes the
    // same call falls back to the extended cell and the blank is gone. For table widths, layout 0
    // writes COLS=2 for the form style, while the default layout writes CELLSPACING and
    // CELLPADDING instead.
    const Case cases[] = {
        // Rows, empty cells and tables.
        {"nl plain", none, [](INPUT&, std::FILE* s) { return write_html_nl(s, ""); }, "<TR>\n"},
        {"nl colour", none, [](INPUT&, std::FILE* s) { return write_html_nl(s, "ffffcc"); }, "<TR BGCOLOR=ffffcc>\n"},
        {"title", none, [](INPUT&, std::FILE* s) { return html_title(s, "T"); }, "<TITLE>T</TITLE>\n"},
        {"empty", none, [](INPUT& in, std::FILE* s) { return write_html_empty_col(s, &in, 5); }, "<TD><BR></TD>"},
        {"empty extended", none, [](INPUT& in, std::FILE* s) { return write_html_empty_col(s, &in, 0); },
         "<TD BGCOLOR=eeeeee><BR></TD>"},
        {"empty width", none, [](INPUT& in, std::FILE* s) { return write_html_empty_col_width(s, &in, 40, 5); },
         "<TD WIDTH=40><BR></TD>"},
        {"empty width off", [](INPUT& in) { in.widthadjust = 0; },
         [](INPUT& in, std::FILE* s) { return write_html_empty_col_width(s, &in, 40, 5); }, "<TD><BR></TD>"},
        {"empty colour", none, [](INPUT&, std::FILE* s) { return write_html_empty_col_color("red", s); },
         "<TD BGCOLOR=red><BR></TD>"},
        {"break empty", none, [](INPUT&, std::FILE* s) { return write_html_brk_empty_col(s); }, "<TD></TD>"},
        {"break empty colour", none, [](INPUT&, std::FILE* s) { return write_html_brk_empty_col_color(s, "red"); },
         "<TD BGCOLOR=red></TD>"},
        {"table 1", none, [](INPUT&, std::FILE* s) { return html_table(s, 1); }, "<TABLE BORDER>"},
        {"table 0", none, [](INPUT&, std::FILE* s) { return html_table(s, 0); }, "<TABLE>"},
        {"table 2", none, [](INPUT&, std::FILE* s) { return html_table(s, 2); }, ""},
        {"crosstab table", none, [](INPUT&, std::FILE* s) { return html_crosstab_table(s, 1); },
         "<TABLE CROSSTAB BORDER>"},
        {"crosstab table 2", none, [](INPUT&, std::FILE* s) { return html_crosstab_table(s, 2); }, ""},
        {"table width layout 0 form", [](INPUT& in) { in.table_default_layout = 0; in.repstyle = STYLE_FORM; },
         [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 1, 0); }, "<TABLE BORDER WIDTH=100% COLS=2>"},
        {"table width layout 0 plain", [](INPUT& in) { in.table_default_layout = 0; in.widthadjust = 0; },
         [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 0, 0); }, "<TABLE>"},
        {"table width layout 1 form", [](INPUT& in) { in.repstyle = STYLE_FORM; },
         [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 1, 0); },
         "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER WIDTH=100%>"},
        {"table width layout 1 border 0", [](INPUT& in) { in.widthadjust = 0; },
         [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 0, 0); }, "<TABLE CELLSPACING=0 CELLPADDING=0>"},
        {"table width border 2", none, [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 2, 0); }, ""},
        {"table width extended", none, [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 1, 3); },
         "<TABLE WIDTH=100% BORDER=2>"},
        {"table width column -1", none, [](INPUT& in, std::FILE* s) { return html_table_width(&in, s, 0, -1); },
         "<TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%>"},
        {"crosstab col row", none, [](INPUT& in, std::FILE* s) { return html_crosstab_col(&in, s, "R", 1, 1) > 0 ? 0 : -1; },
         "<TH ROWFIELD ALIGN=CENTER>R</TH>"},
        {"crosstab col kind 0", none, [](INPUT& in, std::FILE* s) { return html_crosstab_col(&in, s, "P", 3, 0) > 0 ? 0 : -1; },
         "<TH PAGEFIELD ALIGN=RIGHT>P</TH>"},
        {"crosstab col kind 9", none, [](INPUT& in, std::FILE* s) { return html_crosstab_col(&in, s, "P", 0, 9) > 0 ? 0 : -1; },
         "<TH PAGEFIELD>P</TH>"},
        // The structure between the cells.
        {"centre", none, [](INPUT&, std::FILE* s) { return html_center(s); }, "<CENTER>\n"},
        {"left", none, [](INPUT&, std::FILE* s) { return html_left(s) + html_left_end(s); }, "<LEFT>\n</LEFT>\n"},
        {"record row", none, [](INPUT&, std::FILE* s) { return html_row_open(s) + html_row_end(s); }, "<TR></TR>\n"},
        {"table end", none, [](INPUT&, std::FILE* s) { return html_table_end(s); }, "</TABLE><BR>\n"},
        {"centred table end", none, [](INPUT&, std::FILE* s) { return html_centered_table_end(s); },
         "</TABLE></CENTER>\n"},
        {"header row", none, [](INPUT&, std::FILE* s) { return html_header_row(s, "c1", "<TH>a</TH><TH>b</TH>"); },
         "<TR BGCOLOR=c1><TH>a</TH><TH>b</TH></TR>\n"},
        {"empty record row", none, [](INPUT&, std::FILE* s) { return html_empty_record_row(s, "Name", "c1"); },
         "<TR><TH ALIGN=LEFT BGCOLOR=c1>Name</TH><TD><BR></TD></TR>\n"},
        {"label grid", none,
         [](INPUT&, std::FILE* s) {
             // The pieces work in pairs across calls: the first closes the running row and opens
             // the next, and the last closes both the inner record table and the cell around it. A
             // caller that leaves one out gets unbalanced tags.
             return html_grid_next_row(s) + html_grid_cell(s) + html_grid_record_table(s) + html_grid_cell_end(s);
         },
         "</TR>\n<TR><TD valign=TOP>\n<TABLE WIDTH=100%>\n</TABLE></TD>\n"},
        {"summary line", none,
         [](INPUT&, std::FILE* s) {
             std::string line;
             // This opens the row with its colour and label, so it has to come before any summary
             // is added. The row is still open afterwards.
             start_summary_line(line, "c1", "Region: East");
             // Each summary appends a label cell and a value cell with a newline after them.
             // Prefix and suffix sit directly against the value: "$", "12" and "-" give "$12-".
             add_summary_line(line, "Sum of Qty", "$", "12", "-");
             add_summary_line(line, "Count", "", "3", "");
             // Closes the row with </TR> and writes it. An empty string means that no row was
             // started, so only a newline comes out, with no stray closing tag.
             return write_summary_line(s, line);
         },
         "<TR BGCOLOR=c1><TH ALIGN=LEFT>Region: East</TH><TH ALIGN=LEFT>Sum of Qty</TH><TH ALIGN=RIGHT>$12-</TH>\n"
         "<TH ALIGN=LEFT>Count</TH><TH ALIGN=RIGHT>3</TH>\n</TR>\n"},
        {"summary line without summaries", none, [](INPUT&, std::FILE* s) { return write_summary_line(s, ""); }, "\n"},
        // Value cells.
        {"col centre", none, [](INPUT& in, std::FILE* s) { return html_col(s, "v", "<", ">", 1, &in, 5); },
         "<TD ALIGN=CENTER><v></TD>"},
        {"col align 0", none, [](INPUT& in, std::FILE* s) { return html_col(s, "v", "", "", 0, &in, 5); }, "<TD>v</TD>"},
        {"col align 4", none, [](INPUT& in, std::FILE* s) { return html_col(s, "v", "", "", 4, &in, 5); }, "<TD>v</TD>"},
        {"col keeps protected semicolon", none,
         [semi](INPUT& in, std::FILE* s) { return html_col(s, semi, "", "", 2, &in, 5); }, "<TD ALIGN=LEFT>a\x7F" "b</TD>"},
        {"bold col shows semicolon", none,
         [semi](INPUT& in, std::FILE* s) { return html_bold_col(s, semi, "", "", 2, &in, 5); }, "<TH ALIGN=LEFT>a;b</TH>"},
        {"col colour", none, [](INPUT& in, std::FILE* s) { return html_col_color(s, "v", "", "", "c1", 3, &in, 5); },
         "<TD BGCOLOR=c1 ALIGN=RIGHT>v</TD>"},
        {"bold col colour", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_color(s, "v", "", "", "c1", 0, &in, 5); },
         "<TH BGCOLOR=c1>v</TH>"},
        {"span", none, [](INPUT& in, std::FILE* s) { return html_bold_col_span(s, "v", "", "", 3, 2, &in, 5); },
         "<TH ALIGN=LEFT COLSPAN=3>v</TH>"},
        {"span filter", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_span_filter(s, "v", "", "", 3, 0, &in, 5); },
         "<TH COLSPAN=3 FILTER=ALL>v</TH>"},
        {"bold width on", none, [](INPUT& in, std::FILE* s) { return html_bold_col_width(&in, s, 80, "v", "", "", 1, 5); },
         "<TH ALIGN=CENTER WIDTH=80>v</TH>"},
        {"bold width 0", none, [](INPUT& in, std::FILE* s) { return html_bold_col_width(&in, s, 0, "v", "", "", 1, 5); },
         "<TH ALIGN=CENTER>v</TH>"},
        {"bold width adjust off", [](INPUT& in) { in.widthadjust = 0; },
         [](INPUT& in, std::FILE* s) { return html_bold_col_width(&in, s, 80, "v", "", "", 1, 5); },
         "<TH ALIGN=CENTER>v</TH>"},
        {"bold width no align", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_width(&in, s, 80, "v", "", "", 0, 5); }, "<TH WIDTH=80>v</TH>"},
        {"bold width filter", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_width_filter(&in, s, 80, "v", "", "", 0, 5); },
         "<TH WIDTH=80 FILTER=ALL>v</TH>"},
        {"bold width filter centre off", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_width_filter(&in, s, 0, "v", "", "", 1, 5); },
         "<TH ALIGN=CENTER FILTER=ALL>v</TH>"},
        {"col width", none, [](INPUT& in, std::FILE* s) { return html_col_width(&in, s, 40, "v", "", "", 3, 5); },
         "<TD ALIGN=RIGHT WIDTH=40>v</TD>"},
        {"bold colour width", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_color_width(s, "v", "", "", "c1", 1, 80, &in, 5); },
         "<TH BGCOLOR=c1 ALIGN=CENTER WIDTH=80>v</TH>"},
        {"bold colour width off", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_color_width(s, "v", "", "", "c1", 0, 0, &in, 5); },
         "<TH BGCOLOR=c1>v</TH>"},
        {"condition", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col(s, "v", "p", "s", "BGCOLOR=red", "<FONT>", 1, &in, 5); },
         "<TD ALIGN=CENTER BGCOLOR=red><FONT> pvs</TD>"},
        {"condition no align", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col(s, "v", "", "", "BGCOLOR=red", "", 0, &in, 5); },
         "<TD BGCOLOR=red> v</TD>"},
        {"bold condition", none,
         [](INPUT& in, std::FILE* s) { return html_bold_condition_col(s, "v", "", "", "X=1", "<F>", 3, &in, 5); },
         "<TH ALIGN=RIGHT X=1><F> v</TH>"},
        {"condition width", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col_width(&in, s, 40, "v", "", "", "X=1", "<F>", 1, 5); },
         "<TD ALIGN=CENTER WIDTH=40 X=1><F> v</TD>"},
        {"condition width no align", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col_width(&in, s, 40, "v", "", "", "X=1", "<F>", 0, 5); },
         "<TD WIDTH=40 X=1><F> v</TD>"},
        // Extended formats.
        {"extended data", none, [](INPUT& in, std::FILE* s) { return html_col(s, "v", "p", "s", 1, &in, 0); },
         "<TD BGCOLOR=eeeeee>pvs</TD>"},
        {"extended off by usefmt", [](INPUT& in) { in.usefmt = 0; },
         [](INPUT& in, std::FILE* s) { return html_col(s, "v", "", "", 1, &in, 0); }, "<TD ALIGN=CENTER>v</TD>"},
        {"extended never for column -1", none, [](INPUT& in, std::FILE* s) { return html_col(s, "v", "", "", 1, &in, -1); },
         "<TD ALIGN=CENTER>v</TD>"},
        {"condition wins over extended", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col(s, "v", "", "", "X=1", "", 1, &in, 0); },
         "<TD ALIGN=CENTER X=1> v</TD>"},
        {"extended when no condition holds", none,
         [](INPUT& in, std::FILE* s) { return html_condition_col(s, "v", "", "", "", "", 1, &in, 0); },
         "<TD BGCOLOR=eeeeee>v</TD>"},
        {"col width completes a bare tag", none,
         [](INPUT& in, std::FILE* s) { return html_col_width(&in, s, 40, "v", "", "", 3, 1); },
         "<TD  ALIGN=\"RIGHT\">v</TD>"},
        {"col width keeps opening html", none,
         [](INPUT& in, std::FILE* s) { return html_col_width(&in, s, 40, "v", "", "", 1, 2); },
         "<TD BGCOLOR=dddddd ALIGN=\"CENTER\"><B>v</B></TD>"},
        {"bold colour width completes header", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_color_width(s, "v", "", "", "c1", 1, 80, &in, 2); },
         "<TH ALIGN=RIGHT BGCOLOR=c1 WIDTH=80><I>v</I></TH>"},
        {"span extended", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_span(s, "v", "", "", 2, 1, &in, 2); },
         "<TH COLSPAN=2 ALIGN=RIGHT><I>v</I></TH>"},
        {"span filter extended", none,
         [](INPUT& in, std::FILE* s) { return html_bold_col_span_filter(s, "v", "", "", 2, 1, &in, 2); },
         "<TH FILTER=ALL  COLSPAN=2 ALIGN=RIGHT><I>v</I></TH>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every case and declared before the INPUT that points into it, so the
        // records are still alive when the writer runs.
        Formats formats;
        INPUT in;
        in.ext_formats = formats.records.data();
        // The count covers the whole array and not just the four filled records, so a writer can
        // reach a cleared record too and must check that its part is on.
        in.ext_format_count = static_cast<int>(formats.records.size());
        // Runs after the records are attached and before the write, so a case can still switch
        // extended formats off through usefmt.
        c.setup(in);
        MemoryStream out;
        // The zero is checked as well as the text, because some cases write nothing on purpose and
        // must still succeed.
        EXPECT_EQ(c.write(in, out.get()), 0);
        EXPECT_EQ(out.text(), c.expected);
    }
}

// A link turns the cell into a TH with an anchor around the value; an empty link gives a TD
// without an anchor, even from the writers named bold. The address is put together from the page
// prefix, the user's html folder and the file name, so "x.htm" becomes
// /quorvmb/drovenix/user/demo/html/x.htm. The target variants add TARGET="_blank".
TEST(HtmlWriters, LinkCells) {
    const Case cases[] = {
        {"link", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_col(&in, s, "v", "big__1.htm", "p", "s", 1, 5); },
         "<TH ALIGN=CENTER><A HREF=\"/quorvmb/drovenix/user/demo/html/big__1.htm\" >pvs</A></TH>"},
        {"no link", none, [](INPUT& in, std::FILE* s) { return html_bold_href_col(&in, s, "v", "", "p", "s", 1, 5); },
         "<TD ALIGN=CENTER>pvs</TD>"},
        {"link target no align", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_col_target(&in, s, "v", "x.htm", "", "", 0, 5); },
         "<TH><A HREF=\"/quorvmb/drovenix/user/demo/html/x.htm\"  TARGET=\"_blank\">v</A></TH>"},
        {"link colour: ALIGN first", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_color(&in, s, "v", "x.htm", "c1", "", "", 3, 5); },
         "<TH ALIGN=RIGHT BGCOLOR=c1><A HREF=\"/quorvmb/drovenix/user/demo/html/x.htm\" >v</A></TH>"},
        {"no link colour", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_color_target(&in, s, "v", "", "c1", "", "", 0, 5); },
         "<TD BGCOLOR=c1>v</TD>"},
        {"condition link", none,
         [](INPUT& in, std::FILE* s) {
             // The condition's attributes belong to the cell tag and its font text goes inside the
             // anchor, followed by a blank: <TH ALIGN=CENTER X=1>, then the anchor, then "<F> v".
             return html_bold_cond_href_col(&in, s, "v", "x.htm", "", "", "X=1", "<F>", 1, 5);
         },
         "<TH ALIGN=CENTER X=1><A HREF=\"/quorvmb/drovenix/user/demo/html/x.htm\" ><F> v</A></TH>"},
        {"condition link target, no link", none,
         [](INPUT& in, std::FILE* s) {
             // Unlike the call above, this one passes no column after the alignment. The empty
             // link costs the cell its TH and anchor but not its condition: X=1 and the font text
             // are still written.
             return html_bold_cond_href_col_target(&in, s, "v", "", "", "", "X=1", "<F>", 0);
         },
         "<TD X=1><F> v</TD>"},
        {"extended link", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_col(&in, s, "v", "x.htm", "", "", 1, 2); },
         "<TH BGCOLOR=dddddd><B><A HREF=\"/quorvmb/drovenix/user/demo/html/x.htm\" >v</B></A></TH>"},
        {"extended no link", none,
         [](INPUT& in, std::FILE* s) { return html_bold_href_color(&in, s, "v", "", "c1", "", "", 1, 2); },
         "<TD BGCOLOR=dddddd><B>v</B></TD>"},
        {"coded link with handler", [](INPUT& in) { in.encode_url = 1; },
         [](INPUT& in, std::FILE* s) { return html_bold_href_col(&in, s, "v", "x.htm", "", "", 0, 5); },
         "<TH><A HREF=\"<coded>\" onClick=tmodHREF_613(this)>v</A></TH>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree tree;
        Formats formats;
        INPUT in;
        // Gives INPUT the scratch tree that links are built from. It comes before the case's own
        // setup, so that a choice such as encode_url = 1 has the last word.
        prepare(in, tree);
        in.ext_formats = formats.records.data();
        in.ext_format_count = static_cast<int>(formats.records.size());
        c.setup(in);
        MemoryStream out;
        EXPECT_EQ(c.write(in, out.get()), 0);
        std::string text = out.text();
        const std::size_t href = text.find("HREF=\"");
        // A coded link has no fixed text to compare with, so it is checked by itself and then
        // replaced by a marker. If no HREF was written, the block is skipped and the final
        // comparison reports the difference.
        if (std::string(c.expected).find("<coded>") != std::string::npos && href != std::string::npos) {
            // The 6 is the length of HREF=" including the quote, so the search starts at the first
            // character of the link and ends at its closing quote.
            const std::size_t end = text.find('"', href + 6);
            const std::string link = text.substr(href + 6, end - href - 6);
            // The plain name must not show up in the link, or the coding was not applied to it.
            EXPECT_TRUE(link.find("quorhtml61") == std::string::npos) << "the script link is coded once more";
            EXPECT_FALSE(link.empty());
            // The link was copied out and the text is still unchanged here, so the positions found
            // above remain valid for the replacement.
            text.replace(href + 6, end - href - 6, "<coded>");
        }
        EXPECT_EQ(text, c.expected);
    }
}

// These functions build the same cells in a string, but their attribute order differs from the
// stream writers: here WIDTH comes before ALIGN, as in <TH WIDTH=40 ALIGN=CENTER>, while
// html_bold_col_width writes <TH ALIGN=CENTER WIDTH=80>. Text comparisons elsewhere may depend on
// either order, so neither should be changed to match the other.
TEST(HtmlWriters, BufferWriters) {
    // Only the returned string is compared, so a case has no separate success value.
    struct BufferCase {
        const char* name;
        std::function<std::string(INPUT&)> build;
        const char* expected;
    };
    // The number after the column selects a header: 1 gives TH and 0 gives TD. An extended data
    // part overrides that, so column 0 yields a TD even when a header was asked for. Without an
    // alignment, get_html_col_width keeps a blank before the bracket, "<TD WIDTH=40 >", but the
    // condition variant does not.
    const BufferCase cases[] = {
        {"col", [](INPUT& in) { std::string o; return get_html_col("v", o, "p", "s", 3, &in, 5); },
         "<TD ALIGN=RIGHT>pvs</TD>"},
        {"bold col", [](INPUT& in) { std::string o; return get_html_bold_col("v", o, "", "", 0, &in, 5); }, "<TH>v</TH>"},
        {"col width: WIDTH before ALIGN",
         [](INPUT& in) { std::string o; return get_html_col_width("v", o, "", "", 1, &in, 5, 1, 40); },
         "<TH WIDTH=40 ALIGN=CENTER>v</TH>"},
        {"col width no align keeps blank",
         [](INPUT& in) { std::string o; return get_html_col_width("x", o, "", "", 0, &in, 5, 0, 40); },
         "<TD WIDTH=40 >x</TD>"},
        {"col width off", [](INPUT& in) { std::string o; return get_html_col_width("x", o, "", "", 2, &in, 5, 0, 0); },
         "<TD ALIGN=LEFT>x</TD>"},
        {"col width extended header uses data part",
         [](INPUT& in) { std::string o; return get_html_col_width("x", o, "", "", 2, &in, 0, 1, 40); },
         "<TD BGCOLOR=eeeeee>x</TD>"},
        {"condition header",
         [](INPUT& in) { std::string o; return get_html_condition_col("v", o, "", "", "X=1", "<F>", 1, &in, 5, 1); },
         "<TH ALIGN=CENTER X=1><F> v</TH>"},
        {"condition width",
         [](INPUT& in) { std::string o; return get_html_condition_col_width("v", o, "", "", "X=1", "<F>", 1, &in, 5, 0, 40); },
         "<TD WIDTH=40 ALIGN=CENTER X=1><F> v</TD>"},
        {"condition width no align",
         [](INPUT& in) { std::string o; return get_html_condition_col_width("v", o, "", "", "X=1", "<F>", 0, &in, 5, 1, 40); },
         "<TH WIDTH=40 X=1><F> v</TH>"},
        {"nl", [](INPUT&) { std::string o; return get_html_nl(o, "c1"); }, "<TR BGCOLOR=c1>\n"},
        {"empty extended", [](INPUT& in) { return get_html_empty_col(&in, 0); }, "<TD BGCOLOR=eeeeee><BR></TD>"},
        {"break empty", [](INPUT&) { return std::string(get_html_brk_empty_col()); }, "<TD></TD>"},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set per case, held until the build call below is done, since INPUT only points
        // into it.
        Formats formats;
        INPUT in;
        in.ext_formats = formats.records.data();
        in.ext_format_count = static_cast<int>(formats.records.size());
        EXPECT_EQ(c.build(in), c.expected);
    }
}

// Failure has no single form. Plain string writers and the empty cells return 1, value cells,
// tables and rows return a negative number, and write_html_nl returns 0 even now. A caller has to
// test for the form its own writer uses.
TEST(HtmlWriters, FailedWritesAreReported) {
    // A stream opened for reading refuses every write.
    File ro("/dev/null", "r");
    // Stops the test here if the open failed, as the writers below would otherwise be handed a
    // null stream.
    ASSERT_TRUE(ro);
    // No format records are attached, so column 0 takes the plain template in the calls below.
    INPUT in;
    EXPECT_EQ(html_write_str(ro.get(), "x"), 1);
    EXPECT_EQ(html_title(ro.get(), "x"), 1);
    EXPECT_EQ(write_html_empty_col(ro.get(), &in, 0), 1);
    EXPECT_EQ(write_html_brk_empty_col(ro.get()), 1);
    EXPECT_LT(html_col(ro.get(), "v", "", "", 1, &in, 0), 0);
    EXPECT_LT(html_table(ro.get(), 1), 0);
    // The row start does not report a failed write, so a caller learns of it only from a later
    // call on the same stream.
    EXPECT_EQ(write_html_nl(ro.get(), ""), 0);
    EXPECT_LT(html_row_end(ro.get()), 0);
    EXPECT_LT(html_header_row(ro.get(), "c1", "<TH>a</TH>"), 0);
    // The row text is not empty, so this takes the path that closes a row and not the one that
    // writes a bare newline.
    EXPECT_LT(write_summary_line(ro.get(), "<TR>"), 0);
}

}  // namespace
