/*
 * Checks the pieces of a report listing and the page that lists reports. The header and cell tests
 * write to a memory stream and compare the whole text. The page tests go through a real file: the
 * first one_page_html call writes the heading, each call adds a row, and close_listing_page must
 * run before the file is read back. The INPUT carries the open stream and the page's name from one
 * call to the next.
 */
#include "output/listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/input.h"
#include "output_fixture.h"

namespace {

using namespace output_test;

// The table is indexed by the numeric value of the type: 2, 3 and 7 count as spreadsheet types. A
// new type needs an entry here and a higher loop limit.
TEST(Listing, ExcelOutputTypes) {
    const int expected[] = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int t = 0; t < 13; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(isExcelOutType(OutputType{t}), expected[t]);
    }
}

// The three vectors run in parallel, one entry per column. Alignment 1 is centre, 2 is left and 3
// is right, and a width of 0 leaves the WIDTH attribute out.
TEST(Listing, HeaderRows) {
    const std::vector<std::string> labels = {"A", "B", "C"};
    const std::vector<int> aligns = {3, 2, 1};
    const std::vector<int> widths = {40, 0, 60};
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        // The first column to write, counted from 0, while count is the end of the range and not
        // the number of cells: 1 and 3 write B and C.
        int first;
        int count;
        const char* expected;
    };
    // In spreadsheet mode the cells are centred and get FILTER=ALL, but only with the plain report
    // style; STYLE_LABEL falls back to the given alignment. When the row starts at the last of
    // three columns, its cell gets a COLSPAN and no width. A start equal to count still gives an
    // empty row with both TR tags.
    const Case cases[] = {
        {"plain", [](INPUT&) {}, 0, 3, "<TR>\n<TH ALIGN=RIGHT WIDTH=40>A</TH><TH ALIGN=LEFT>B</TH><TH ALIGN=CENTER WIDTH=60>C</TH></TR>\n"},
        {"header colour, from the second column", [](INPUT& in) { in.hcolor = "c1"; }, 1, 3,
         "<TR BGCOLOR=c1>\n<TH ALIGN=LEFT>B</TH><TH ALIGN=CENTER WIDTH=60>C</TH></TR>\n"},
        {"spreadsheet", [](INPUT& in) { in.office97 = 1; }, 0, 2,
         "<TR>\n<TH ALIGN=CENTER WIDTH=40 FILTER=ALL>A</TH><TH ALIGN=CENTER FILTER=ALL>B</TH></TR>\n"},
        {"spreadsheet needs the plain style", [](INPUT& in) { in.office97 = 1; in.repstyle = STYLE_LABEL; }, 0, 1,
         "<TR>\n<TH ALIGN=RIGHT WIDTH=40>A</TH></TR>\n"},
        {"last column alone: span cell", [](INPUT&) {}, 2, 3, "<TR>\n<TH ALIGN=CENTER COLSPAN=1>C</TH></TR>\n"},
        {"last column alone, spreadsheet", [](INPUT& in) { in.office97 = 1; }, 2, 3,
         "<TR>\n<TH ALIGN=CENTER COLSPAN=1 FILTER=ALL>C</TH></TR>\n"},
        {"nothing left", [](INPUT&) {}, 3, 3, "<TR>\n</TR>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        c.setup(in);
        MemoryStream out;
        EXPECT_EQ(detail_header(&in, out.get(), labels, aligns, widths, c.first, c.count), 0);
        EXPECT_EQ(out.text(), c.expected);
    }
}

TEST(Listing, MeasureCells) {
    // Format columns count from 1 and the column argument from 0, so column 2 here applies to
    // argument 1. With one decimal and grouping 1234.5 becomes 1,234.5; without a format it is
    // 1234.50.
    std::vector<ColumnFormat> formats(1);
    formats[0].column = 2;
    formats[0].kind = FORMAT_NUMBER;
    formats[0].precision = 1;
    formats[0].grouping = 1;
    // The condition is given the value as text with two decimals, so it has to compare with
    // "1234.50" and not "1234.5".
    const MeasureConditions red = [](std::string_view value, std::string& bg, std::string& font) {
        if (value == "1234.50") bg = "BGCOLOR=red";
        font = "<FONT>";
    };
    // Sets neither string, which makes the cell fall back to the highlight colour.
    const MeasureConditions quiet = [](std::string_view, std::string&, std::string&) {};
    struct Case {
        const char* label;
        int column;
        const MeasureConditions* conditions;
        int highlight, use_conditions, bold;
        const char* expected;
    };
    // Bold turns TD into TH. A colour from a condition replaces the highlight colour, and
    // use_conditions at 0 ignores the function even when there is one. When conditions are used,
    // BGCOLOR comes after ALIGN and a space stands before the number.
    const Case cases[] = {
        {"plain", 0, nullptr, 0, 0, 0, "<TD ALIGN=RIGHT>1234.50</TD>"},
        {"number format", 1, nullptr, 0, 0, 0, "<TD ALIGN=RIGHT>1,234.5</TD>"},
        {"highlight", 0, nullptr, 1, 0, 0, "<TD BGCOLOR=s1 ALIGN=RIGHT>1234.50</TD>"},
        {"bold", 0, nullptr, 0, 0, 1, "<TH ALIGN=RIGHT>1234.50</TH>"},
        {"bold highlight", 0, nullptr, 1, 0, 1, "<TH BGCOLOR=s1 ALIGN=RIGHT>1234.50</TH>"},
        {"condition colour", 0, &red, 1, 1, 0, "<TD ALIGN=RIGHT BGCOLOR=red><FONT> 1234.50</TD>"},
        {"no condition colour: highlight", 0, &quiet, 1, 1, 1, "<TH ALIGN=RIGHT BGCOLOR=s1> 1234.50</TH>"},
        {"conditions off", 0, &red, 0, 0, 0, "<TD ALIGN=RIGHT>1234.50</TD>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        in.scolor = "s1";
        MemoryStream out;
        EXPECT_EQ(format_measure_col(&in, out.get(), c.column, 1234.5, formats, c.conditions, c.highlight,
                                     c.use_conditions, c.bold),
                  0);
        EXPECT_EQ(out.text(), c.expected);
    }
}

TEST(Listing, ListingPageRows) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    struct Row {
        std::string name;
        const char* date;
        std::string owner;
        const char* description;
        int kind;
    };
    // The second row is too long for its columns: 40 letters are shown as 34 and a ">" to fill 35
    // places, and 25 as 19 and a ">" to fill 20. The link keeps both names whole. Kind 4 drops the
    // .ntr ending and links to tiers/tiers.html.
    const Row rows[] = {
        {"sales.html", "2003/12/31 10:00", "ann", "Sales", 0},
        {std::string(40, 'n'), "", std::string(25, 'o'), "", 0},
        {"tiers.ntr", "", "bob", "", 4},
    };
    int number = 1;
    for (const Row& r : rows)
        ASSERT_EQ(one_page_html(&in, r.name, r.date, r.owner, r.description, r.kind, number++), 0);
    // The process number is part of the page's name, so the expected name can only be built at run
    // time.
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(in.repname, "demo_" + pid);
    EXPECT_EQ(in.tmp_output, 1);
    // Closing comes before reading, since text may still wait in the stream's buffer. It also
    // resets compound_out, so the closed stream is not used again.
    ASSERT_EQ(close_listing_page(&in), 0);
    EXPECT_EQ(in.compound_out, nullptr);
    const std::string page = slurp(tree.dir / "drovenix/tmp" / ("demo_" + pid + ".html"));
    // Each column is padded to a fixed width: sales.html has 10 letters and 25 spaces, ann has 3
    // and 17, and Sales has 5 and 35. The name's padding stands after the closing A tag, so it is
    // not part of the link.
    const std::string expected =
        "<HTML><HR>\n<PRE><B>Name                                Owner                Type    Last Modified    "
        "Description                             </B>\n<HR>\n"
        "<A HREF=\"/quorvmb/drovenix/user/ann/html/sales.html\"  TARGET=\"_blank\">sales.html</A>" +
        std::string(25, ' ') + " ann" + std::string(17, ' ') + " Report  2003/12/31 10:00 Sales" + std::string(35, ' ') +
        "</TR>\n"
        "<A HREF=\"/quorvmb/drovenix/user/" + std::string(25, 'o') + "/html/" + std::string(40, 'n') +
        "\"  TARGET=\"_blank\">" + std::string(34, 'n') + "></A> " + std::string(19, 'o') + "> Report  " +
        std::string(16, ' ') + " " + std::string(40, ' ') + "</TR>\n"
        "<A HREF=\"/quorvmb/drovenix/user/bob/html/tiers/tiers.html\"  TARGET=\"_blank\">tiers</A>" +
        std::string(30, ' ') + " bob" + std::string(17, ' ') + " Ntier   " + std::string(16, ' ') + " " +
        std::string(40, ' ') + "</TR>\n";
    EXPECT_EQ(page, expected);
}

TEST(Listing, EmptyListingStillHasItsHeading) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    ASSERT_EQ(one_page_html(&in, "", "", "", "", 0, 0), 0);
    ASSERT_EQ(close_listing_page(&in), 0);
    const std::string page = slurp(tree.dir / "drovenix/tmp" / (in.repname + ".html"));
    EXPECT_EQ(page.rfind("<HTML><HR>\n<PRE><B>Name", 0), 0u);
    // An empty name still fills its 35 places, followed by the space between columns.
    EXPECT_NE(page.find("TARGET=\"_blank\"></A>" + std::string(35, ' ') + " "), std::string::npos);

    INPUT missing;
    prepare(missing, tree);
    // The page cannot be created under a folder that does not exist, and the call reports this
    // with -1.
    missing.dochome = tree.path() + "/no/such/root";
    EXPECT_EQ(one_page_html(&missing, "a", "", "", "", 0, 1), -1);
}

}  // namespace
