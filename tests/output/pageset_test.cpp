// A small fake report engine drives a PageSet the way the report engines do: first page,
// header row, rows with the page-break rule, CSV rows, last page.
#include "output/pageset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/input.h"
#include "output/csv.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output_fixture.h"

namespace {

using namespace output_test;
namespace fs = std::filesystem;

// The three lists run in parallel by column, so they must keep the same length as the values of a
// row. The 2 of NAME becomes ALIGN=LEFT in the cells, and the row counts further down search for
// that text.
const std::vector<std::string> labels = {"ID", "NAME", "AMOUNT"};
const std::vector<int> alignments = {3, 2, 3};
const std::vector<int> widths = {40, 0, 80};

// Holds the context by reference, so the INPUT must outlive the engine. It is an aggregate: the
// tests fill context, rows, member and saved name in this order, and moving a field would silently
// change what the initializers mean.
struct FakeEngine {
    INPUT& in;
    int rows;
    int member = 0;
    // The report name expected back in in.repname after a frame member's run; empty for the other
    // modes.
    std::string saved_name;
    // Standard output before the first row, at each row, and at the end.
    std::vector<std::string> output_at_row;
    std::string output_at_end;
    // The return value of the finish. It stays 0 if a fatal assertion leaves run() early; gtest
    // has recorded that failure by then.
    int result = 0;

    // Returns void because the ASSERT macros leave the function with a plain return. Output is
    // captured in slices, one per row, so a test can tell not only what was printed but at which
    // row.
    void run() {
        // Slot 0 takes the output of the opening steps and slot n that of row n, hence one more
        // than the row count: 401 rows need 402 slots.
        output_at_row.assign(static_cast<std::size_t>(rows) + 1, "");
        // The base carries no extension; the page set adds .html, __1.htm or __last.htm to it. It
        // is built from in.repname here, so a test must set the name before run().
        const std::string base = in.dochome + "/drovenix/user/" + in.user + "/html/" + in.repname;
        TableHeader header{labels, alignments, widths, 0, static_cast<int>(labels.size())};
        // Capturing starts before the PageSet exists, so its construction is covered too. gtest
        // allows one stdout capture at a time, so each one must be collected before the next
        // begins.
        testing::internal::CaptureStdout();
        PageSet pages(&in, base, member, saved_name);
        ASSERT_EQ(open_csvfile(&in), 0) << in.errmsg;
        ASSERT_EQ(pages.open_first(), 0) << in.errmsg;
        std::FILE* s = pages.stream();
        write_page_header_info(&in, s, 0, 0, 0, "");
        put_text(s, "<CENTER>\n");
        html_table_width(&in, s, in.taborder, 0);
        html_report_title_20(&in, s, header.count, in.reptitle);
        detail_header(&in, s, labels, alignments, widths, 0, header.count);
        csv_header(&in, labels);
        output_at_row[0] = testing::internal::GetCapturedStdout();
        for (int row = 1; row <= rows; ++row) {
            testing::internal::CaptureStdout();
            // The break is decided before the row is written: with 200 rows a page, row 201 makes
            // this call close the first page and open the second, so the row lands on the new one.
            ASSERT_EQ(pages.before_row(header), 0) << in.errmsg;
            // Fetched again for each row, because before_row may have moved on to another file and
            // the earlier stream would then be the wrong one.
            s = pages.stream();
            const std::vector<std::string> values = {std::to_string(row), "name " + std::to_string(row),
                                                     std::to_string(row * 10) + ".50"};
            html_row_color(&in, row, s);
            for (std::size_t c = 0; c < values.size(); ++c)
                html_col(s, values[c], "", "", alignments[c], &in, static_cast<int>(c));
            put_text(s, "</TR>\n");
            // Counts the row on the current page, which the next before_row relies on. Leaving it
            // out would keep a page from filling up.
            pages.after_row();
            // The CSV list runs through the whole report without page breaks, so it stands outside
            // the page calls.
            write_csv_row(&in, values);
            output_at_row[static_cast<std::size_t>(row)] = testing::internal::GetCapturedStdout();
        }
        testing::internal::CaptureStdout();
        // Ends the last page and prints the result line if no second page break has done so. The
        // CSV file is closed inside the same capture, so its output is seen as well.
        result = pages.finish(header.count, nullptr);
        close_csvfile(&in);
        output_at_end = testing::internal::GetCapturedStdout();
    }

    // Joins the slices in the order they were printed. Comparing the whole with one line also
    // catches stray text and a result line printed twice.
    std::string all_output() const {
        std::string all;
        for (const std::string& o : output_at_row) all += o;
        return all + output_at_end;
    }
};

// Moves on by one character after a hit, so overlapping hits count: "aa" is found twice in "aaa".
// The part must not be empty, since an empty text matches at every position.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// With 200 rows a page, 401 rows give pages of 200, 200 and 1, the smallest run that reaches a
// third page. Colours, title and the CSV list are switched on so the golden files cover them too.
TEST(PageSet, FourHundredOneRowsLeaveTheGoldenPageSet) {
    ScratchTree tree;
    tree.write_renderlite();
    INPUT in;
    prepare(in, tree);
    in.out_type = OUT_HTML_CSV;
    in.rowpages = 200;
    in.altcolor = "ffffcc";
    in.hcolor = "cccccc";
    in.reptitle = "Sales of $CURR_USER$";
    in.title_style = 1;
    FakeEngine engine{in, 401};
    engine.run();
    ASSERT_EQ(engine.result, 0) << in.errmsg;

    for (const char* name : {"big.html", "big__1.htm", "big__2.htm", "big__last.htm", "big.csv"})
        expect_golden(std::string("pageset/") + name, slurp(tree.html() / name));
    // The first page has no number in its name, so the third page is big__2.htm and a big__3.htm
    // would be a page too many.
    EXPECT_FALSE(fs::exists(tree.html() / "big__3.htm"));
    EXPECT_EQ(slurp(tree.html() / "big__last.htm"), slurp(tree.html() / "big__2.htm"));

    // One result line, printed at the second break, before the third page is started.
    const std::string line = "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n";
    // The whole output must equal the line, so it is printed once and nothing else is. The next
    // check pins the moment: row 401 is the first row of the third page.
    EXPECT_EQ(engine.all_output(), line);
    EXPECT_EQ(engine.output_at_row[401], line);
}

// Walks the row counts around the page limit and checks the files, the navigation bars, the moment
// of the result line and the spread of rows over the pages.
TEST(PageSet, PageCountsBarsAndTheMomentOfTheResultLine) {
    struct Case {
        int rows;
        int rowpages;
        std::vector<std::string> pages;  // files written besides big.html
        bool last_copy;
        int line_at_row;                 // row whose start printed the result line; 0: at the end
        std::vector<std::string> page_rows;  // page-number rows of the bars, in file order
    };
    // A full page alone starts no new one: 200 rows stay on one page and row 201 opens the next.
    // The result line comes at the second break; for 7 rows at 2 a page the breaks fall before
    // rows 3, 5 and 7, so it appears at row 5. With fewer than two breaks it waits for the end.
    // Empty page_rows means the number rows are not checked.
    const Case cases[] = {
        {0, 200, {}, false, 0, {}},
        {1, 200, {}, false, 0, {}},
        {200, 200, {}, false, 0, {}},
        {201, 200, {"big__1.htm"}, true, 0, {"<TH colspan = 2>Page 1</TH>", "<TH colspan = 2>Page 2</TH>"}},
        {400, 200, {"big__1.htm"}, true, 0, {"<TH colspan = 2>Page 1</TH>", "<TH colspan = 2>Page 2</TH>"}},
        {401, 200, {"big__1.htm", "big__2.htm"}, true, 401, {}},
        {7, 2, {"big__1.htm", "big__2.htm", "big__3.htm"}, true, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + " rowpages " + std::to_string(c.rowpages));
        // A fresh tree for each case, so files left by the case before cannot pass for files of
        // this one.
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        in.rowpages = c.rowpages;
        FakeEngine engine{in, c.rows};
        engine.run();
        ASSERT_EQ(engine.result, 0) << in.errmsg;
        std::vector<std::string> written;
        // A directory is listed in no fixed order, so both the found and the expected names are
        // sorted before they are compared.
        for (const auto& e : fs::directory_iterator(tree.html())) written.push_back(e.path().filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = c.pages;
        expected.push_back("big.html");
        if (c.last_copy) expected.push_back("big__last.htm");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        // The copy must match the highest numbered page. A case that sets last_copy must therefore
        // list at least one page, or back() would read an empty vector.
        if (c.last_copy) {
            EXPECT_EQ(slurp(tree.html() / "big__last.htm"), slurp(tree.html() / c.pages.back()));
        }

        const std::string line = "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n";
        EXPECT_EQ(engine.all_output(), line);
        if (c.line_at_row > 0) EXPECT_EQ(engine.output_at_row[static_cast<std::size_t>(c.line_at_row)], line);
        else EXPECT_EQ(engine.output_at_end, line);

        const std::string first = slurp(tree.html() / "big.html");
        if (c.pages.empty()) {
            // One page: no bar, a heading numbered 1.
            EXPECT_EQ(first.find("tb_next.gif"), std::string::npos);
            EXPECT_NE(first.find("<CENTER><H4>Page 1</H4></CENTER>\n"), std::string::npos);
        } else {
            // The first page of several leads forward but not back, so its bar has one NEXT image
            // and no PREV.
            EXPECT_EQ(count_of(first, "name=\"NEXT\""), 1);
            EXPECT_EQ(count_of(first, "name=\"PREV\""), 0);
        }
        // Entry 0 belongs to big.html and entry 1 to big__1.htm, so a case gives either two
        // entries or none.
        if (!c.page_rows.empty()) {
            EXPECT_NE(first.find(c.page_rows[0]), std::string::npos);
            EXPECT_NE(slurp(tree.html() / "big__1.htm").find(c.page_rows[1]), std::string::npos);
        }
        // No page is empty and none holds more than rowpages rows.
        int data_rows = 0;
        for (const std::string& name : written) {
            // The copy repeats the rows of the last page; counting it would give 202 instead of
            // 201 for the case of 201 rows.
            if (name == "big__last.htm") continue;
            // Each data row has exactly one NAME cell, so counting these cells counts rows and
            // leaves out the header row.
            const int on_page = count_of(slurp(tree.html() / name), "<TD ALIGN=LEFT>name ");
            // A report without rows still writes its one page, and that page is rightly empty.
            if (c.rows > 0) {
                EXPECT_GT(on_page, 0) << name << " is empty";
            }
            EXPECT_LE(on_page, c.rowpages) << name;
            data_rows += on_page;
        }
        EXPECT_EQ(data_rows, c.rows);
    }
}

// Checks each form of the result line against the full output. The 401 rows make the line appear
// in the middle of the run, at the second break, and the publication record must follow it
// directly.
TEST(PageSet, ResultLineFormsAndPublicationRecord) {
    struct Case {
        const char* label;
        int encode_url;
        int use_comm;
        const char* http_path;
        std::string expected;  // exact output; "<CODE:path>" stands for the coded form of path
    };
    const Case cases[] = {
        {"direct", 0, 0, "", "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n"},
        {"http path", 0, 0, "http://web", "\nhtmlfile=http://web/quorvmb/drovenix/user/demo/html/big.html\n"},
        {"coded", 1, 0, "", "\nhtmlfile=/cgi-bin/quorhtml61?<CODE:/drovenix/user/demo/html/big.html>\n"},
        {"publication record", 0, 1, "",
         "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n"
         "CUORSQL> N=big.html|;D=Quarterly|;O=demo|;X=srpt|;M=<M>|;|;F=77\n"},
    };
    // The page set and the expected text below are coded in the same process with this one key;
    // without a common key the two could not be compared.
    const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cookie_set_key(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        in.encode_url = c.encode_url;
        in.use_comm = c.use_comm;
        in.http_path = c.http_path;
        in.rdesc = "Quarterly";
        in.rfolderid = "77";
        FakeEngine engine{in, 401};
        engine.run();
        std::string out = engine.all_output();
        EXPECT_EQ(count_of(out, "htmlfile="), 1);
        std::string expected = c.expected;
        const std::size_t code = expected.find("<CODE:");
        // The scratch folder has a new name on each run, so the coded path can only be worked out
        // here. "<CODE:" is 6 characters long: in the coded case it starts at 30 and '>' stands at
        // 69, so the path starts at 36 and has 69 - 30 - 6 = 33 characters. The replaced piece
        // includes the '>', hence the + 1.
        if (code != std::string::npos) {
            const std::size_t end = expected.find('>', code);
            const std::string plain = tree.path() + expected.substr(code + 6, end - code - 6);
            std::string coded_text;
            cookie_create(0, plain, coded_text);
            expected.replace(code, end - code + 1, coded_text);
        }
        // The record holds the time of the run, which no fixed text can match. Only a stamp of
        // exactly 12 digits is masked, so one of another length still fails the comparison.
        out = std::regex_replace(out, std::regex("\\|;M=[0-9]{12}\\|"), "|;M=<M>|");
        EXPECT_EQ(out, expected);
    }
}

// Runs the same engine under each output mode and compares the list of files, the standard output
// and chosen pieces of the pages.
TEST(PageSet, ModesOfThePageSet) {
    struct Case {
        const char* label;
        std::function<void(INPUT&, const ScratchTree&)> setup;
        int rows;
        int rowpages;
        int member;
        const char* saved_name;
        std::vector<std::string> files;                                // all files of the html folder
        std::string output;                                           // standard output
        std::vector<std::pair<std::string, std::string>> present;      // file, text it holds
        std::vector<std::pair<std::string, std::string>> absent;       // file, text it lacks
    };
    const std::string html = "/quorvmb/drovenix/user/demo/html/";
    const std::string line = "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n";
    // Builds the start of a navigation cell, the link plus the image name, and stops there so that
    // the remaining image attributes are not pinned.
    const auto cell = [&](const char* target, const char* image_name) {
        return "<A HREF=\"" + html + target + "\" ><img name=\"" + image_name + "\"";
    };
    // Five rows at 2 a page make three pages. A compound member writes its first page to the
    // shared stream and numbers the rest from big__r2_1.htm; a frame member's first page ends in
    // .htm. Neither prints a result line. One-page mode keeps the breaks as headings within a
    // single file. The spreadsheet variant renames only the first page to .xls, and links back to
    // it must follow. multipage 0 adds big__page.html beside the normal set.
    const Case cases[] = {
        {"compound member", [](INPUT& in, const ScratchTree&) { in.compound = 1; }, 5, 2, 2, "",
         {"big__r2_1.htm", "big__r2_2.htm", "big__r2_last.htm", "shared.html"}, "",
         {{"shared.html", cell("big__r2_1.htm", "NEXT")}, {"shared.html", cell("big__r2_last.htm", "LAST")},
          {"big__r2_1.htm", cell("big.html", "PREV")}, {"big__r2_1.htm", cell("big__r2_2.htm", "NEXT")},
          {"big__r2_1.htm", "<TR><TH colspan = 4>Page 2</TH>"}, {"big__r2_2.htm", cell("big__r2_1.htm", "PREV")},
          {"shared.html", "<P>after the member</P>"}},
         {{"shared.html", "colspan"}, {"big__r2_1.htm", "CSV Output"}}},
        {"frame member", [](INPUT& in, const ScratchTree&) { in.frame = 1; in.repname = "big__3"; }, 5, 2, 0, "big",
         {"big__3.htm", "big__3__1.htm", "big__3__2.htm", "big__3__last.htm"}, "",
         {{"big__3__1.htm", cell("big__3.htm", "PREV")}, {"big__3__2.htm", cell("big__3__1.htm", "PREV")},
          {"big__3__2.htm", cell("big__3.htm", "FIRST")}},
         {}},
        {"one page", [](INPUT& in, const ScratchTree&) { in.onepage = 1; }, 5, 2, 0, "", {"big.html"}, line,
         {{"big.html", "<H4>Page 1</H4></CENTER>\n<BR>\n<CENTER>\n<TABLE"},
          {"big.html", "<H4>Page 2</H4></CENTER>\n<BR>\n"},
          {"big.html", "</TABLE><BR>\n</CENTER>\n<CENTER><H4>Page 3</H4></CENTER>\n</BODY>"}},
         {{"big.html", "tb_next.gif"}}},
        {"no page numbers", [](INPUT& in, const ScratchTree&) { in.pagenum = 0; }, 3, 2, 0, "",
         {"big.html", "big__1.htm", "big__last.htm"}, line, {{"big__1.htm", cell("big.html", "FIRST")}},
         {{"big.html", "Page"}, {"big__1.htm", "Page"}}},
        {"one page without page numbers", [](INPUT& in, const ScratchTree&) { in.onepage = 1; in.pagenum = 0; }, 3, 2, 0, "",
         {"big.html"}, line, {{"big.html", "</TABLE><BR>\n<BR>\n<CENTER>\n"}}, {{"big.html", "Page"}}},
        {"spreadsheet variant", [](INPUT& in, const ScratchTree&) { in.office97 = 1; in.out_type = OUT_HTML_CSV_SPREADSHEET; }, 5, 2, 0, "",
         {"big.xls", "big__1.htm", "big__2.htm", "big__last.htm"}, "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.xls\n",
         {{"big__1.htm", cell("big.xls", "PREV")}, {"big__2.htm", cell("big.xls", "FIRST")},
          {"big.xls", "<TH ALIGN=CENTER WIDTH=40 FILTER=ALL>ID</TH>"}},
         {{"big.xls", "CSV Output"}}},
        {"single-file copy", [](INPUT& in, const ScratchTree&) { in.multipage = 0; }, 3, 2, 0, "",
         {"big.html", "big__1.htm", "big__last.htm", "big__page.html"}, line, {{"big__page.html", "</BODY>\n</HTML>\n"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        in.rowpages = c.rowpages;
        // Runs after the defaults, so a case can override them, and before the engine, which reads
        // the report name and the modes from the context.
        c.setup(in, tree);
        File shared;
        // A compound member does not open its own first page, so the stream must be in place
        // before the run. The test owns the file; the context only borrows the pointer.
        if (in.compound == 1) {
            shared.open((tree.html() / "shared.html").string(), "w");
            in.compound_out = shared.get();
        }
        FakeEngine engine{in, c.rows, c.member, c.saved_name};
        engine.run();
        ASSERT_EQ(engine.result, 0) << in.errmsg;
        // The finish must leave the shared stream open, or this write would fail. The reset then
        // closes the file and so flushes it; the pages are read back only after that.
        if (shared) {
            // The next member goes on in the shared stream.
            put_text(in.compound_out, "<P>after the member</P>");
            shared.reset();
        }
        if (*c.saved_name) {
            EXPECT_EQ(in.repname, c.saved_name);
        }
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(tree.html())) written.push_back(e.path().filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        EXPECT_EQ(engine.all_output(), c.output);
        for (const auto& [file, text] : c.present)
            EXPECT_NE(slurp(tree.html() / file).find(text), std::string::npos) << file << " lacks " << text;
        for (const auto& [file, text] : c.absent)
            EXPECT_EQ(slurp(tree.html() / file).find(text), std::string::npos) << file << " holds " << text;
    }
}

// Page numbers are switched off and one-page mode is on, yet the section break still writes "Page
// 1": for a cross-tab the pagenum setting does not count.
TEST(PageSet, CrossTabSectionsAreAlwaysNumbered) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.state = STATE_CROSS;
    in.onepage = 1;
    in.pagenum = 0;
    in.repstyle = STYLE_BREAK;
    const fs::path page = tree.dir / "drovenix/user/demo/crosstab/big.html";
    {
        PageSet pages(&in, (tree.dir / "drovenix/user/demo/crosstab/big").string(), 0);
        ASSERT_EQ(pages.open_first(page.string()), 0);
        // The callback repeats the table header after the break, so its row must come behind the
        // page heading in the file.
        ASSERT_EQ(pages.write_xtab_page_break(1, [](std::FILE* s) { return put_text(s, "<TR>header</TR>\n"); }), 0);
        testing::internal::CaptureStdout();
        // The third argument is the hook for alerts. It fails the test if called, which shows that
        // a cross-tab's last page leaves it alone.
        ASSERT_EQ(pages.last_page(0, 1, [] { ADD_FAILURE() << "cross-tabs run no alerts"; }), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nhtmlfile=quorvmb/drovenix/user/demo/crosstab/big.html\n");
    }
    // Read after the block has destroyed the PageSet. The exact text also shows that opening the
    // page adds nothing of its own and that the end brings only the closing tags, with no second
    // heading.
    EXPECT_EQ(slurp(page), "</TABLE><BR>\n</CENTER>\n<CENTER><H4>Page 1</H4></CENTER>\n<BR>\n<TR>header</TR>\n</BODY>\n</HTML>\n");
}

TEST(PageSet, AnUnwritablePageStopsTheRun) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.rowpages = 1;
    const std::string base = (tree.html() / "big").string();
    // A folder of that name makes the open fail for every user, whereas a read-only folder would
    // not stop root.
    fs::create_directories(base + "__1.htm");  // a folder where the second page should go
    PageSet pages(&in, base, 0);
    ASSERT_EQ(pages.open_first(base + ".html"), 0);
    const std::vector<std::string> none;
    // One counted row fills the page at rowpages 1, so the next before_row must open the second
    // page and meets the folder. No row text is needed for this.
    pages.after_row();
    EXPECT_EQ(pages.before_row(TableHeader{none, {}, {}, 0, 0}), -1);
    EXPECT_EQ(in.error, 1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-0781: Can't create html file\n");
}

// The order of use is checked in the builds the tests run: a row written to no page, a first
// page opened twice, a finish twice, or a row after the finish stops the program instead of
// losing the row or a page without a word.
TEST(PageSetDeathTest, MisuseStopsTheProgram) {
#ifdef NDEBUG
    // With NDEBUG the assert calls are compiled out, so the misuse would not stop the program and
    // the death checks could not hold.
    GTEST_SKIP() << "assertions are off in this build";
#endif
    // In this style the child process starts the test program anew and runs this test up to the
    // death check, instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(PageSet&, const std::string&)> misuse;
    };
    const Case cases[] = {
        {"row before the first page", [](PageSet& p, const std::string&) { p.after_row(); }},
        {"first page opened twice",
         [](PageSet& p, const std::string& path) {
             p.open_first(path);
             p.open_first(path);
         }},
        {"finished twice",
         [](PageSet& p, const std::string& path) {
             p.open_first(path);
             p.last_page(0, 1, {});
             p.last_page(0, 1, {});
         }},
        {"row after the finish",
         [](PageSet& p, const std::string& path) {
             p.open_first(path);
             p.last_page(0, 1, {});
             p.after_row();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        const std::string base = (tree.html() / "misuse").string();
        // The PageSet is made inside the statement, so it lives only in the child that is expected
        // to die. "Assertion" is searched for in the child's error output, so a crash of another
        // kind does not pass.
        EXPECT_DEATH(
            {
                PageSet pages(&in, base, 0);
                c.misuse(pages, base + ".html");
            },
            "Assertion");
    }
}

// Rewriting a page set over the previous run's files: every file gets the new text, the old
// files wait in a hidden folder beside them and are gone once the set's files are released
// (a large set by a detached process, so the test waits for it).
TEST(PageSet, RerunReplacesTheOldFilesAndRemovesThem) {
    struct Case {
        int files;
        bool detached;
    };
    // 20 files are removed before the call returns, while 100 are enough to hand the removal to a
    // detached process.
    for (const Case c : {Case{20, false}, Case{100, true}}) {
        SCOPED_TRACE("files " + std::to_string(c.files));
        ScratchTree tree;
        const fs::path folder = tree.html();
        const auto name = [&](int i) { return (folder / ("set__" + std::to_string(i) + ".htm")).string(); };
        for (int i = 0; i < c.files; ++i) spit(name(i), "old page " + std::to_string(i) + "\n");
        for (int i = 0; i < c.files; ++i) {
            File f;
            ASSERT_EQ(open_replacing(f, name(i), 4096), 0) << name(i);
            put_text(f.get(), "new page " + std::to_string(i) + "\n");
            ASSERT_EQ(f.close(), 0);
        }
        std::vector<fs::path> hidden;
        int moved = 0;
        for (const auto& e : fs::directory_iterator(folder)) {
            // The new pages lie in the same folder as plain files; only the hidden folder is
            // looked into.
            if (!e.is_directory()) continue;
            hidden.push_back(e.path());
            for (const auto& old : fs::directory_iterator(e.path())) {
                ++moved;
                EXPECT_EQ(slurp(old.path()).rfind("old page ", 0), 0u) << old.path();
            }
        }
        // The first few files of a run are written over in place; the rest are moved.
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0].filename().string().rfind(".replaced-", 0), 0u) << hidden[0];
        // Eight files are written over in place, so 12 of 20 and 92 of 100 are moved. Both rounds
        // run in one process and expect the same eight, so the count must not carry over from the
        // first to the second.
        EXPECT_EQ(moved, c.files - 8);
        for (int i = 0; i < c.files; ++i) EXPECT_EQ(slurp(name(i)), "new page " + std::to_string(i) + "\n");

        remove_replaced_files();
        if (c.detached) {
            // Polls every 50 ms and gives up after 600 tries, about 30 seconds; it ends as soon as
            // the folder is gone.
            for (int waited = 0; fs::exists(hidden[0]) && waited < 600; ++waited) usleep(50000);
        }
        EXPECT_FALSE(fs::exists(hidden[0])) << "the replaced files are still there";
        // Read once more after the removal, to show that it took only the old files and left the
        // new pages whole.
        for (int i = 0; i < c.files; ++i) EXPECT_EQ(slurp(name(i)), "new page " + std::to_string(i) + "\n");
    }
}

}  // namespace
