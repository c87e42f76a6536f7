// A small fake report engine drives a PageSet the way the report engines do: first page,
// header row, rows with the page-break rule, CSV rows, last page.
#include "output/pageset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

const std::vector<std::string> labels = {"ID", "NAME", "AMOUNT"};
const std::vector<int> alignments = {3, 2, 3};
const std::vector<int> widths = {40, 0, 80};

struct FakeEngine {
    INPUT& in;
    int rows;
    // Standard output before the first row, at each row, and at the end.
    std::vector<std::string> output_at_row;
    std::string output_at_end;
    int result = 0;

    void run() {
        output_at_row.assign(static_cast<std::size_t>(rows) + 1, "");
        const std::string base = in.dochome + "/drovenix/user/" + in.user + "/html/" + in.repname;
        TableHeader header{labels, alignments, widths, 0, static_cast<int>(labels.size())};
        testing::internal::CaptureStdout();
        PageSet pages(&in, base, 0);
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
            ASSERT_EQ(pages.before_row(header), 0) << in.errmsg;
            s = pages.stream();
            const std::vector<std::string> values = {std::to_string(row), "name " + std::to_string(row),
                                                     std::to_string(row * 10) + ".50"};
            html_row_color(&in, row, s);
            for (std::size_t c = 0; c < values.size(); ++c)
                html_col(s, values[c], "", "", alignments[c], &in, static_cast<int>(c));
            put_text(s, "</TR>\n");
            pages.after_row();
            write_csv_row(&in, values);
            output_at_row[static_cast<std::size_t>(row)] = testing::internal::GetCapturedStdout();
        }
        testing::internal::CaptureStdout();
        result = pages.finish(header.count, nullptr);
        close_csvfile(&in);
        output_at_end = testing::internal::GetCapturedStdout();
    }

    std::string all_output() const {
        std::string all;
        for (const std::string& o : output_at_row) all += o;
        return all + output_at_end;
    }
};

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(PageSet, FourHundredOneRowsLeaveTheGoldenPageSet) {
    ScratchTree tree;
    tree.write_renderlite();
    INPUT in;
    prepare(in, tree);
    in.out_type = 1;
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
    EXPECT_FALSE(fs::exists(tree.html() / "big__3.htm"));
    EXPECT_EQ(slurp(tree.html() / "big__last.htm"), slurp(tree.html() / "big__2.htm"));

    // One result line, printed at the second break, before the third page is started.
    const std::string line = "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n";
    EXPECT_EQ(engine.all_output(), line);
    EXPECT_EQ(engine.output_at_row[401], line);
}

TEST(PageSet, PageCountsBarsAndTheMomentOfTheResultLine) {
    struct Case {
        int rows;
        int rowpages;
        std::vector<std::string> pages;  // files written besides big.html
        bool last_copy;
        int line_at_row;                 // row whose start printed the result line; 0: at the end
        std::vector<std::string> page_rows;  // page-number rows of the bars, in file order
    };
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
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        in.rowpages = c.rowpages;
        FakeEngine engine{in, c.rows};
        engine.run();
        ASSERT_EQ(engine.result, 0) << in.errmsg;
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(tree.html())) written.push_back(e.path().filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = c.pages;
        expected.push_back("big.html");
        if (c.last_copy) expected.push_back("big__last.htm");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        if (c.last_copy)
            EXPECT_EQ(slurp(tree.html() / "big__last.htm"), slurp(tree.html() / c.pages.back()));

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
            EXPECT_EQ(count_of(first, "name=\"NEXT\""), 1);
            EXPECT_EQ(count_of(first, "name=\"PREV\""), 0);
        }
        if (!c.page_rows.empty()) {
            EXPECT_NE(first.find(c.page_rows[0]), std::string::npos);
            EXPECT_NE(slurp(tree.html() / "big__1.htm").find(c.page_rows[1]), std::string::npos);
        }
        // No page is empty and none holds more than rowpages rows.
        int data_rows = 0;
        for (const std::string& name : written) {
            if (name == "big__last.htm") continue;
            const int on_page = count_of(slurp(tree.html() / name), "<TD ALIGN=LEFT>name ");
            if (c.rows > 0) EXPECT_GT(on_page, 0) << name << " is empty";
            EXPECT_LE(on_page, c.rowpages) << name;
            data_rows += on_page;
        }
        EXPECT_EQ(data_rows, c.rows);
    }
}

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
        if (code != std::string::npos) {
            const std::size_t end = expected.find('>', code);
            const std::string plain = tree.path() + expected.substr(code + 6, end - code - 6);
            std::string coded_text;
            cookie_create(0, plain, coded_text);
            expected.replace(code, end - code + 1, coded_text);
        }
        out = std::regex_replace(out, std::regex("\\|;M=[0-9]{12}\\|"), "|;M=<M>|");
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
