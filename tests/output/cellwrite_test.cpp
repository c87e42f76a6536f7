/*
 * Compares the exact HTML that the cell writers give for plain, formatted, conditional, master and
 * link cells. A Report supplies the column formats and a Conditions record the condition. The
 * writers call back get_bg_font, which logs the text it was asked about, so a test can check both
 * the markup and whether the fetched or the formatted value was tested. Writers that print to a
 * stream run inside capture, while the buffer and row-line forms are compared as strings.
 */
#include "output/cellwrite.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/input.h"
#include "output/extfmt.h"

namespace cellwrite_test {

// Stands in for a column's condition record: one condition that holds for one text.
struct Conditions {
    // With 0 the tests expect the condition not to be consulted at all, so the log stays empty.
    int count = 0;
    std::string holds_for;
    // Mutable because the writers hand the record on as const, yet each call has to be logged.
    mutable std::vector<std::string> tested;
};

// Must stay in the namespace of Conditions: the writers find it through the type of its argument.
// The text is logged before the comparison, so a condition that does not hold is seen too, and
// both outputs are cleared so that nothing remains from an earlier cell.
int get_bg_font(const Conditions& c, int, std::string& text, std::string& bg, std::string& font, INPUT*, int) {
    c.tested.push_back(text);
    bg.clear();
    font.clear();
    if (text == c.holds_for) {
        bg = "BGCOLOR=red";
        font = "<font color=white>";
    }
    return 0;
}

// Gives back what the writer printed, through a temporary file that vanishes when closed. If no
// file can be made, a failure is recorded and the text is empty.
std::string capture(const std::function<void(std::FILE*)>& write) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    write(f);
    std::string text;
    // A stream open for both must be repositioned between writing and reading. This also goes back
    // to the start.
    std::rewind(f);
    // An int, so that EOF differs from every byte value, 0xFF included.
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// Column 0: number format; column 1: date layout 25; column 2: NUMBER without format;
// column 3: text; column 4: text with an extended data format.
struct Report {
    INPUT in;
    std::vector<ColumnFormat> formats;
    std::array<ExtFormat, MAX_EXT_FORMATS> records{};
    // The parser takes a writable char pointer, so the text is a string owned by the report and
    // not a literal.
    std::string td = "null;null;null;null;||||||||||green";
    Report() {
        // EXPECT and not ASSERT, since the fatal form returns from the function and cannot be used
        // in a constructor. The column numbers in these strings count from 1.
        EXPECT_EQ(get_number_format(&in, "1;2;1;1", formats), 0);
        EXPECT_EQ(get_date_format(&in, "2;25", formats), 0);
        init_extra_format(&in, records, "");
        int count = 0;
        get_extra_format_args(EXT_DATA, &in, td.data(), records, count);
    }
};

// Shared by the stream and buffer tables. A condition text that differs from the value, such as
// "x", sets a condition that is tested but does not hold.
struct CellCase {
    const char* name;
    int column;
    const char* value;
    int data_kind;
    int bold;
    int cell_width;
    int date_switch;
    const char* condition_holds_for;  // nullptr: no conditions
    const char* expected;
    const char* tested;  // text the condition was tested on
};

TEST(FormattedCells, StreamCellChoice) {
    // A condition that does not hold still leaves its blanks: "<TD ALIGN=RIGHT > abc" is the same
    // layout with empty colour and font. A number format tests the fetched 1234.5, a date format
    // the formatted 1999-01-15. A number format drops the width, and a text condition with a width
    // gives TD even for a bold cell.
    const CellCase cases[] = {
        {"NULL is the empty cell", 0, "", 2, 0, 80, 1, nullptr, "<TD><BR></TD>", ""},
        {"NULL in an extended column", 4, "", 1, 0, 0, 1, nullptr, "<TD><FONT COLOR=green><BR></FONT></TD>", ""},
        {"number format, width dropped", 0, "1234.5", 2, 0, 80, 1, nullptr, "<TD ALIGN=RIGHT>$1,234.50</TD>", ""},
        {"number format, bold", 0, "-.5", 2, 1, 0, 1, nullptr, "<TH ALIGN=RIGHT>-$0.50</TH>", ""},
        {"number format, condition on the fetched value", 0, "1234.5", 2, 0, 80, 1, "1234.5",
         "<TD ALIGN=RIGHT BGCOLOR=red><font color=white> $1,234.50</TD>", "1234.5"},
        {"number format, bold condition", 0, "7", 2, 1, 0, 1, "x", "<TH ALIGN=RIGHT > $7.00</TH>", "7"},
        {"date format", 1, "15-JAN-99", 1, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>1999-01-15</TD>", ""},
        {"date switch 2 writes as fetched", 1, "15-JAN-99", 1, 0, 0, 2, nullptr, "<TD ALIGN=RIGHT>15-JAN-99</TD>",
         ""},
        {"date condition tests the formatted date", 1, "15-JAN-99", 1, 0, 0, 0, "1999-01-15",
         "<TD ALIGN=RIGHT BGCOLOR=red><font color=white> 1999-01-15</TD>", "1999-01-15"},
        {"NUMBER padded", 2, "12", 2, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>12.00</TD>", ""},
        {"NUMBER one decimal", 2, "12.5", 2, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>12.50</TD>", ""},
        {"NUMBER keeps extra decimals", 2, "12.345", 2, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>12.345</TD>", ""},
        {"NUMBER negative, blanks stripped", 2, "-3", 2, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>-3.00</TD>", ""},
        {"text with width", 3, "abc", 1, 0, 80, 1, nullptr, "<TD ALIGN=RIGHT WIDTH=80>abc</TD>", ""},
        {"text bold with width", 3, "abc", 1, 1, 80, 1, nullptr, "<TH ALIGN=RIGHT WIDTH=80>abc</TH>", ""},
        {"text condition with width has no bold form", 3, "abc", 1, 1, 80, 1, "abc",
         "<TD ALIGN=RIGHT WIDTH=80 BGCOLOR=red><font color=white> abc</TD>", "abc"},
        {"text condition not holding", 3, "abc", 1, 0, 0, 1, "x", "<TD ALIGN=RIGHT > abc</TD>", "abc"},
        {"text bold condition", 3, "abc", 1, 1, 0, 1, "abc",
         "<TH ALIGN=RIGHT BGCOLOR=red><font color=white> abc</TH>", "abc"},
        {"extended data format", 4, "abc", 1, 0, 0, 1, nullptr, "<TD><FONT COLOR=green>abc</FONT></TD>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report and condition per case, so that no format state or logged text carries
        // over.
        Report r;
        Conditions cond;
        if (c.condition_holds_for) {
            cond.count = 1;
            cond.holds_for = c.condition_holds_for;
        }
        EXPECT_EQ(capture([&](std::FILE* f) {
                      html_format_col(&r.in, f, c.column, c.value, c.data_kind, c.bold, std::span(r.formats), cond,
                                      "", "", 10, 2, ALIGN_RIGHT, c.cell_width, c.date_switch);
                  }),
                  c.expected);
        // The first logged text is compared. An untested condition counts as an empty text.
        EXPECT_EQ(cond.tested.empty() ? std::string() : cond.tested.front(), c.tested);
    }
}

TEST(FormattedCells, BufferCellChoice) {
    // Where this form differs from the stream: WIDTH comes before ALIGN, a number format keeps its
    // width, and a NUMBER is rounded to the decimals, so 12.345 gives 12.35 here but stays 12.345
    // there.
    const CellCase cases[] = {
        {"NULL", 3, "", 1, 0, 40, 1, nullptr, "<TD><BR></TD>", ""},
        {"number format keeps the width here", 0, "1234.5", 2, 0, 40, 1, nullptr,
         "<TD WIDTH=40 ALIGN=RIGHT>$1,234.50</TD>", ""},
        {"number format, condition", 0, "1234.5", 2, 1, 40, 1, "1234.5",
         "<TH WIDTH=40 ALIGN=RIGHT BGCOLOR=red><font color=white> $1,234.50</TH>", "1234.5"},
        {"NUMBER rounds in the buffer form", 2, "12.345", 2, 0, 0, 1, nullptr, "<TD ALIGN=RIGHT>12.35</TD>", ""},
        {"text, width", 3, "abc", 1, 0, 40, 1, nullptr, "<TD WIDTH=40 ALIGN=RIGHT>abc</TD>", ""},
        {"text, condition without width", 3, "abc", 1, 0, 0, 1, "abc",
         "<TD ALIGN=RIGHT BGCOLOR=red><font color=white> abc</TD>", "abc"},
        {"text, condition with width", 3, "abc", 1, 0, 40, 1, "abc",
         "<TD WIDTH=40 ALIGN=RIGHT BGCOLOR=red><font color=white> abc</TD>", "abc"},
        {"date", 1, "15-JAN-2003", 1, 1, 0, 0, nullptr, "<TH ALIGN=RIGHT>2003-01-15</TH>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        Conditions cond;
        if (c.condition_holds_for) {
            cond.count = 1;
            cond.holds_for = c.condition_holds_for;
        }
        // The marker shows that the cell replaces the buffer's content and is not added to it.
        std::string out = "stale";
        get_html_format_col(&r.in, out, c.column, c.value, c.data_kind, c.bold, std::span(r.formats), cond, "", "",
                            10, 2, ALIGN_RIGHT, c.cell_width, c.date_switch);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(cond.tested.empty() ? std::string() : cond.tested.front(), c.tested);
    }
}

TEST(FormattedCells, PlainColumnLineIsTheStreamCell) {
    // The row-line form must give html_format_col's bytes for every value of a plain column:
    // markup, protected semicolons (restored only with a width), numbers kept, padded or printed.
    const char* values[] = {"", "abc", "a&b<c>\"d", "x\x7Fy", "&semi;x", "a;b", "12", "12.5", "12.345", ".",
                            "007", "-3", " 12.5", "12.5 ", "1e3", "1.2.3", "abc.5", " 7 "};
    struct Column {
        int column;
        int data_kind;
    };
    // Three columns, two widths, two adjust settings and two decimals make 24 setups, and 18
    // values in each give 432 comparisons. Column 3 comes twice, as text and as a NUMBER without
    // format.
    for (const Column col : {Column{2, 2}, Column{3, 1}, Column{3, 2}}) {
        for (const int width : {0, 80}) {
            for (const int adjust : {0, 1}) {
                for (const int decimals : {0, 2}) {
                    Report r;
                    // Set before the column is prepared, so that both forms work from the same
                    // input settings.
                    r.in.widthadjust = adjust;
                    const Conditions none;
                    PlainColumn plain;
                    // The column is prepared once and then used for all the values, so something
                    // kept from one value would show up in the next. It is an ASSERT because
                    // appending to a refused column would compare nothing useful.
                    ASSERT_TRUE(plain.set(&r.in, col.column, col.data_kind, std::span(r.formats), none, "<B>",
                                          "&nbsp;", 10, decimals, ALIGN_LEFT, width));
                    for (const char* v : values) {
                        SCOPED_TRACE(std::string("column ") + std::to_string(col.column) + " kind " +
                                     std::to_string(col.data_kind) + " width " + std::to_string(width) +
                                     " adjust " + std::to_string(adjust) + " decimals " +
                                     std::to_string(decimals) + " value [" + v + "]");
                        TextRoom line;
                        // Starting with a tag shows that append adds to the line and keeps what is
                        // already there.
                        line.append("<TR>");
                        plain.append(line, v);
                        EXPECT_EQ(line.text(), "<TR>" + capture([&](std::FILE* f) {
                                            html_format_col(&r.in, f, col.column, v, col.data_kind, 0,
                                                            std::span(r.formats), none, "<B>", "&nbsp;", 10,
                                                            decimals, ALIGN_LEFT, width, 1);
                                        }));
                    }
                }
            }
        }
    }
    // Columns the stream writers must write: a number or date format, an extended format, a condition.
    struct Refused {
        const char* name;
        int column;
        int conditions;
    };
    // Column 3 is plain, so in the last case the condition count alone causes the refusal. The
    // other three have no condition and are refused for their format.
    for (const Refused& c : {Refused{"number format", 0, 0}, Refused{"date format", 1, 0},
                             Refused{"extended format", 4, 0}, Refused{"condition", 3, 1}}) {
        SCOPED_TRACE(c.name);
        Report r;
        Conditions cond;
        cond.count = c.conditions;
        PlainColumn plain;
        EXPECT_FALSE(plain.set(&r.in, c.column, 1, std::span(r.formats), cond, "", "", 10, 2, ALIGN_LEFT, 80));
        // A caller may ask on() later instead of keeping the result of set, so the two must agree.
        EXPECT_FALSE(plain.on());
    }
}

TEST(FormattedCells, NoStaleValueAfterARefusedFormat) {
    // A record built by hand with a negative precision: the cell is empty, not the value before.
    Report r;
    // The records differ in column and precision alone, 2 against -1, so the empty second cell
    // comes from the negative precision.
    std::vector<ColumnFormat> formats = {{1, FORMAT_NUMBER, 2, 1, 1, 0}, {2, FORMAT_NUMBER, -1, 1, 1, 0}};
    Conditions none;
    const std::string page = capture([&](std::FILE* f) {
        // Writes a good value first, so that there is something stale to show. Without it, an
        // empty second cell would prove nothing.
        html_format_col(&r.in, f, 0, "5", 2, 0, std::span(formats), none, "", "", 0, 0, ALIGN_RIGHT, 0, 1);
        html_format_col(&r.in, f, 1, "6", 2, 0, std::span(formats), none, "", "", 0, 0, ALIGN_RIGHT, 0, 1);
    });
    EXPECT_EQ(page, "<TD ALIGN=RIGHT>$5.00</TD><TD ALIGN=RIGHT></TD>");
}

TEST(FormattedCells, MasterBlocks) {
    struct Case {
        const char* name;
        int style;
        const char* mcolor;
        const char* expected;
    };
    // Both styles show the same three pairs. Style 4 gives each its own row and style 3 puts them
    // all in one. An empty colour leaves BGCOLOR out, and the empty value becomes a cell without
    // alignment.
    const Case cases[] = {
        {"style 4: a row per pair", 4, "cccccc",
         "<TABLE><TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Amount</TH><TD ALIGN=LEFT>$1,234.50</TD></TR>\n"
         "<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Hired</TH><TD ALIGN=LEFT>1999-01-15</TD></TR>\n"
         "<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Name</TH><TD><BR></TD></TR>\n</TABLE><BR>\n"},
        {"style 3: one row", 3, "",
         "<TABLE><TR>\n<TH ALIGN=LEFT>Amount</TH><TD ALIGN=LEFT>$1,234.50</TD>"
         "<TH ALIGN=LEFT>Hired</TH><TD ALIGN=LEFT>1999-01-15</TD>"
         "<TH ALIGN=LEFT>Name</TH><TD><BR></TD></TR>\n</TABLE><BR>\n"},
    };
    const char* labels[] = {"Amount", "Hired", "Name"};
    const char* values[] = {"1234.5", "15-JAN-99", ""};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.in.mcolor = c.mcolor;
        Conditions none;
        // Carried through the three calls, which build one table between them. Back at 0
        // afterwards, it shows that nothing was left open.
        int open = 0;
        EXPECT_EQ(capture([&](std::FILE* f) {
                      // The order matters: the table starts with the first pair and is closed with
                      // the last, column 2 of 3.
                      for (int column = 0; column < 3; ++column)
                          write_master_data(&r.in, f, none, labels[column], values[column], "", "", nullptr, 1,
                                            column, 3, 0, ReportStyle{c.style}, open, std::span(r.formats), 0, 0);
                  }),
                  c.expected);
        EXPECT_EQ(open, 0);
    }
}

}  // namespace cellwrite_test

namespace cellwrite_test {

TEST(FormattedCells, DrillLinkCells) {
    struct Case {
        const char* name;
        bool drill_to_style;  // drilldown_format_href_col on an n-tier page of a drill-to-style report
        int column;
        const char* value;
        const char* condition_holds_for;
        const char* expected;
    };
    const std::string url = "<A HREF=\"/quorvmb/drovenix/user/scott/html/d__2_1.htm\" >";
    // n-tier pages lie in a folder named after the output.
    const std::string target = "<A HREF=\"/quorvmb/drovenix/user/scott/html/d/d__2_1.htm\"  TARGET=\"_blank\">";
    // Link cells are expected as TH although the calls pass 0 for bold. With a condition the
    // colour goes into the cell tag, and the font follows inside the link. These strings must
    // outlive the case table, which keeps pointers into them.
    const std::string c1 = "<TH ALIGN=RIGHT>" + url + "NULL VALUE</A></TH>";
    const std::string c2 = "<TH ALIGN=RIGHT>" + url + "$1,234.50</A></TH>";
    const std::string c3 = "<TH ALIGN=RIGHT BGCOLOR=red>" + url + "<font color=white> $1,234.50</A></TH>";
    const std::string c4 = "<TH ALIGN=RIGHT>" + url + "12.35</A></TH>";
    const std::string c5 = "<TH ALIGN=RIGHT>" + url + "1999-01-15</A></TH>";
    const std::string c6 = "<TH ALIGN=RIGHT>" + target + "NULL VALUE</A></TH>";
    const std::string c7 = "<TH ALIGN=RIGHT>" + target + "$1,234.50</A></TH>";
    const std::string c8 = "<TH ALIGN=RIGHT BGCOLOR=red>" + target + "<font color=white> abc</A></TH>";
    const Case cases[] = {
        {"NULL shows NULL VALUE", false, 3, "", nullptr, c1.c_str()},
        {"number format", false, 0, "1234.5", nullptr, c2.c_str()},
        {"number format with condition", false, 0, "1234.5", "1234.5", c3.c_str()},
        {"NUMBER rounds", false, 2, "12.345", nullptr, c4.c_str()},
        {"date", false, 1, "15-JAN-99", nullptr, c5.c_str()},
        {"n-tier NULL", true, 3, "", nullptr, c6.c_str()},
        {"n-tier number format", true, 0, "1234.5", nullptr, c7.c_str()},
        {"n-tier text with condition", true, 3, "abc", "abc", c8.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        // The user and report names shape the link: scott gives the path user/scott/html, and on
        // n-tier pages d adds a folder below it.
        r.in.user = "scott";
        r.in.repname = "d";
        r.in.ntiers = c.drill_to_style ? 1 : 0;
        // Set for both writers. The ordinary link cases show that the style alone changes neither
        // the folder nor the target.
        r.in.repstyle = STYLE_SUBSTYLE_DRILL;
        Conditions cond;
        if (c.condition_holds_for) {
            cond.count = 1;
            cond.holds_for = c.condition_holds_for;
        }
        // The date column is passed as a NUMBER too, and still comes out as 1999-01-15, so its
        // format decides and not the data kind.
        const int kind = c.column == 3 ? 1 : DATA_KIND_NUMBER;
        EXPECT_EQ(capture([&](std::FILE* f) {
                      if (c.drill_to_style)
                          drilldown_format_href_col(&r.in, f, c.column, c.value, kind, 0, std::span(r.formats), cond,
                                                    "", "", 10, 2, ALIGN_RIGHT, 0, "d__2_1.htm", 1, 2, 1);
                      else
                          html_format_href_col(&r.in, f, c.column, c.value, kind, 0, std::span(r.formats), cond, "",
                                               "", 10, 2, ALIGN_RIGHT, 0, "d__2_1.htm", 1);
                  }),
                  c.expected);
    }
}

}  // namespace cellwrite_test
