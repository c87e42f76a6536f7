/*
 * Checks the CSV side of a report: the quoting of fields, the life of the output file, the paths
 * of side files and the row of download links. A file goes through open_csvfile, then csv_header
 * and write_csv_row, and last close_csvfile, which reports failed writes and puts the delimiter
 * back to a comma. These calls share the stream and the settings held in the INPUT. A field can go
 * straight to a stream or be gathered in a CsvLine, and both ways must give the same bytes.
 */
#include "output/csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/input.h"
#include "core/strclean.h"
#include "output_fixture.h"

namespace {

using namespace output_test;
namespace fs = std::filesystem;

// A field is put in quotes when it holds the delimiter, a double quote or a line feed, or when
// quote_all is set, and its inner quotes are then doubled: a"b becomes "a""b". An empty delimiter
// switches off both the search and the doubling, so with quote_all a"b comes out as "a"b". The
// prefix goes in front, outside the quotes.
TEST(Csv, FieldQuoting) {
    struct Case {
        const char* label;
        const char* delimiter;
        int quote_all;
        std::string value;
        const char* prefix;
        std::string expected;
    };
    const Case cases[] = {
        {"comma inside", ",", 0, "1,5", "", "\"1,5\""},
        {"quote doubled", ",", 0, "a\"b", "", "\"a\"\"b\""},
        {"line feed", ",", 0, "a\nb", ",", ",\"a\nb\""},
        {"carriage return alone", ",", 0, "a\rb", "", "a\rb"},
        {"plain number", ",", 0, "12.50", ",", ",12.50"},
        {"tab delimiter, comma stays", "\t", 0, "a,b", "\t", "\ta,b"},
        {"tab delimiter, tab quoted", "\t", 0, "a\tb", "", "\"a\tb\""},
        {"quote all", ",", 1, "a", "", "\"a\""},
        {"quote all with a quote inside", ",", 1, "a\"", "", "\"a\"\"\""},
        {"multi-character delimiter", "||", 0, "a|b", "", "a|b"},
        {"multi-character delimiter inside", "||", 0, "a||b", "", "\"a||b\""},
        {"empty delimiter: no quoting test", "", 0, "a,\"b", "", "a,\"b"},
        {"empty delimiter, quote all", "", 1, "a\"b", "", "\"a\"b\""},
        {"empty value", ",", 0, "", ",", ","},
        {"empty value, quote all", ",", 1, "", ",", ",\"\""},
        {"long value, quote in its second word", ",", 0, "abcdefghij\"k", "", "\"abcdefghij\"\"k\""},
        {"long plain value, quote all", ";", 1, "abcdefghijklmnopq", ";", ";\"abcdefghijklmnopq\""},
        {"long value, multi-character delimiter", "::", 1, "abcdefghij::k", "::", "::\"abcdefghij::k\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryStream out;
        EXPECT_EQ(csv_Delimiter_Out_File(out.get(), c.prefix, c.delimiter, c.value, c.quote_all), 0);
        EXPECT_EQ(out.text(), c.expected);
        // A line put together in memory holds the same bytes.
        CsvLine line;
        line.add(c.prefix, c.delimiter, c.value, c.quote_all);
        EXPECT_EQ(line.text(), c.expected);
    }
    // A line grows from no room at all and keeps what it holds.
    CsvLine line;
    std::string expected;
    // Fifty quoted fields of 20 bytes and 49 commas make 1049 bytes, so the line has to grow while
    // its earlier bytes stay intact.
    for (int i = 0; i < 50; ++i) {
        line.add(i == 0 ? "" : ",", ",", "field,with a comma", 0);
        expected += (i == 0 ? "" : ",") + std::string("\"field,with a comma\"");
    }
    line.end();
    EXPECT_EQ(line.text(), expected + "\n");
    MemoryStream out;
    // A missing value is not an empty one: it gives -1 and writes nothing, not even the prefix.
    EXPECT_EQ(csv_Delimiter_Out_File(out.get(), ",", ",", std::nullopt, 0), -1);
    EXPECT_EQ(out.text(), "");
}

// The one-character delimiter is looked for several bytes at a time: a special byte is found
// at every place of fields of every length, and bytes near it (high bit set, NUL) do not pass
// for it.
TEST(Csv, QuotingFindsTheSpecialByteAnywhere) {
    const char fillers[] = {'a', '\0', '\x80', '\xc3', '\xff', '\x2b', '\x2d', '\x09', '\x0b', '\x21', '\x23'};
    for (const char d : {',', ';', '\t', '|', '\0'}) {
        // The explicit length makes a NUL delimiter one byte long. It must not turn into the empty
        // delimiter, which switches the search for special bytes off.
        const std::string delimiter(1, d);
        for (const char filler : fillers) {
            // Tab and NUL occur both as fillers and as delimiters. A field filled with the
            // delimiter would need quotes and fail the plain check below.
            if (filler == d) continue;
            // A field of length n has n places to try, so lengths 1 to 20 give 210 places, each
            // with three special bytes. This covers fields shorter than one multi-byte step as
            // well as bytes left over after the last step.
            for (std::size_t n = 1; n <= 20; ++n) {
                const std::string plain(n, filler);
                CsvLine line;
                line.add("", delimiter, plain, 0);
                EXPECT_EQ(line.text(), plain) << "delimiter " << int(d) << ", filler " << int(filler) << ", length " << n;
                for (std::size_t at = 0; at < n; ++at) {
                    for (const char special : {d, '\n', '"'}) {
                        std::string v = plain;
                        v[at] = special;
                        line.clear();
                        line.add("", delimiter, v, 0);
                        const std::string_view out = line.text();
                        // The length test comes first because front and back need a non-empty
                        // view, and because a lone quote left as it is would both start and end
                        // with a quote. Written correctly, that one-byte field becomes four
                        // quotes.
                        EXPECT_TRUE(out.size() >= 2 && out.front() == '"' && out.back() == '"')
                            << "delimiter " << int(d) << ", filler " << int(filler) << ", length " << n
                            << ", special " << int(special) << " at " << at;
                    }
                }
            }
        }
    }
}

// Every case runs open, header, row and close, so the last three must cope with having no stream.
// Open may also change the output type: with office97 set it goes from 3 to 0 and no file is made.
// A compound report does get its file, but header and row add nothing to it.
TEST(Csv, FilesByOutputType) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        const char* file;       // expected file below the user's html folder; nullptr: none
        std::string contents;
        int out_type_after;
    };
    const Case cases[] = {
        {"html and csv", [](INPUT& in) { in.out_type = OUT_HTML_CSV; }, "big.csv", "ID,NAME\n1,\"a,b\"\n", 1},
        {"html, csv, spreadsheet", [](INPUT& in) { in.out_type = OUT_HTML_CSV_SPREADSHEET; }, "big.csv", "ID,NAME\n1,\"a,b\"\n", 3},
        {"pdf type: rows without header", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET_PDF; }, "big.csv", "1,\"a,b\"\n", 7},
        {"csv only", [](INPUT& in) { in.out_type = OUT_CSV_NULL; }, "big.csv_null", "ID,NAME\n1,\"a,b\"\n", 8},
        {"header off", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.csv_header_on = 0; }, "big.csv", "1,\"a,b\"\n", 1},
        {"quote all", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.double_quote_csv = 1; }, "big.csv",
         "\"ID\",\"NAME\"\n\"1\",\"a,b\"\n", 1},
        {"semicolons", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.csvdelimiter = ";"; }, "big.csv", "ID;NAME\n1;a,b\n", 1},
        {"compound member stays empty", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.compound = 1; }, "big.csv", "", 1},
        {"spreadsheet variant writes none", [](INPUT& in) { in.out_type = OUT_HTML_CSV_SPREADSHEET; in.office97 = 1; }, nullptr, "", 0},
        {"html only", [](INPUT& in) { in.out_type = OUT_HTML; }, nullptr, "", 0},
        {"spreadsheet type has no csv", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; }, nullptr, "", 2},
    };
    const std::vector<std::string> names = {"ID", "NAME"};
    const std::vector<std::string> row = {"1", "a,b"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchTree tree;
        INPUT in;
        prepare(in, tree);
        c.setup(in);
        ASSERT_EQ(open_csvfile(&in), 0) << in.errmsg;
        EXPECT_EQ(code_value(in.out_type), c.out_type_after);
        csv_header(&in, names);
        write_csv_row(&in, row);
        EXPECT_EQ(close_csvfile(&in), 0);
        // Close lets go of the stream and restores the comma, which the semicolon case puts to the
        // test. Otherwise a later report using the same INPUT would inherit the semicolon.
        EXPECT_FALSE(in.csv_out);
        EXPECT_EQ(in.csvdelimiter, ",");
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(tree.html())) files.push_back(e.path().filename().string());
        if (c.file == nullptr) {
            EXPECT_TRUE(files.empty());
        } else {
            ASSERT_EQ(files, std::vector<std::string>{c.file});
            EXPECT_EQ(slurp(tree.html() / c.file), c.contents);
        }
    }
}

// A missing user folder is no error, since open creates it and tries again. A report name that
// climbs out of the folder gives -1, with the error flag and a message set.
TEST(Csv, OpeningFailuresAndFolders) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.out_type = OUT_HTML_CSV;
    in.user = "fresh";  // no folder yet: made on the second try
    ASSERT_EQ(open_csvfile(&in), 0) << in.errmsg;
    EXPECT_EQ(close_csvfile(&in), 0);
    EXPECT_TRUE(fs::exists(tree.dir / "drovenix/user/fresh/html/big.csv"));

    INPUT bad;
    prepare(bad, tree);
    bad.out_type = OUT_HTML_CSV;
    bad.repname = "../../../escape";
    EXPECT_EQ(open_csvfile(&bad), -1);
    EXPECT_EQ(bad.error, 1);
    EXPECT_EQ(bad.errmsg, "Error: QUOR-0738: Can't open chart html file\n");
    EXPECT_FALSE(fs::exists(tree.dir / "escape.csv"));
}

// Stdio buffers the short row, so writing it can seem to succeed. The device refuses the bytes
// only when the buffer is flushed at close, so close has to check the outcome or a truncated file
// would pass as complete.
TEST(Csv, CloseReportsAFileCutShort) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    in.out_type = OUT_HTML_CSV;
    ASSERT_EQ(open_csvfile(&in), 0);
    // Swap in a stream on a full device, as a full disk would behave.
    in.csv_out.reset(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(in.csv_out);
    write_csv_row(&in, std::vector<std::string>{"x"});
    EXPECT_EQ(close_csvfile(&in), -1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-0830: Driver terminated due to Disk is full,please exit.\n");
}

// The folder follows from the settings: tmp for temporary output, crosstab when the current or the
// kept state is a cross-tab, and html for a plain report. An n-tier run adds a folder named after
// the report, as in html/big/big.pdf.
TEST(Csv, SideFilePaths) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        std::string expected;
    };
    const Case cases[] = {
        {"tmp", [](INPUT& in) { in.tmp_output = 1; }, "/d/drovenix/tmp/big.pdf"},
        {"cross-tab", [](INPUT& in) { in.state = STATE_CROSS; }, "/d/drovenix/user/demo/crosstab/big.pdf"},
        {"kept cross-tab n-tier", [](INPUT& in) { in.prev_state = STATE_PCROSS; in.ntiers = 1; }, "/d/drovenix/user/demo/crosstab/big/big.pdf"},
        {"report n-tier", [](INPUT& in) { in.ntiers = 1; }, "/d/drovenix/user/demo/html/big/big.pdf"},
        {"report", [](INPUT&) {}, "/d/drovenix/user/demo/html/big.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        in.dochome = "/d";
        in.user = "demo";
        in.repname = "big";
        c.setup(in);
        std::string out;
        EXPECT_EQ(getCSVRPTFileName(&in, out, "pdf"), c.expected);
    }
}

TEST(Csv, LinkRows) {
    const unsigned char key[8] = {1, 1, 2, 3, 5, 8, 13, 21};
    // The key must be set before code is first called. Expected links are built with cookie_create
    // under this same key, so no coded text has to be written out in the table.
    cookie_set_key(key);
    const auto code = [](const std::string& plain) {
        std::string c;
        cookie_create(0, plain, c);
        return c;
    };
    const std::string h = "/d/drovenix/user/demo/html/";
    const std::string csv_cell = "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"/quorvmb/drovenix/user/demo/html/big.csv\" TARGET=\"_blank\" >CSV Output</a></TH>\n";
    const auto xls_cell = [&](const std::string& page) {
        // Coding is nested: the page's path is coded first and placed in the link, and then the
        // whole link is coded again.
        std::string link = "/cgi-bin/quorxls61?" + code(h + page) + "&text=1";
        return "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"" + code(link) + "\" TARGET=\"_blank\" onClick=tmodHREF_613(this)>Excel 97 Output</a></TH>\n";
    };
    // Spreadsheet output types code every link.
    const std::string coded_csv_cell =
        "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"" + code("/cgi-bin/quorcsv61?" + code(h + "big.csv") + ".csv") +
        "\" TARGET=\"_blank\" onClick=tmodHREF_613(this)>CSV Output</a></TH>\n";
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        int page, level, number;
        const char* path;
        std::string expected;
    };
    const std::string open = "<TABLE><TR>\n";
    const std::string close = "</TABLE><BR>\n";
    const Case cases[] = {
        {"html only: no row", [](INPUT&) {}, 0, 0, 0, "", ""},
        {"csv, first page", [](INPUT& in) { in.out_type = OUT_HTML_CSV; }, 0, 0, 0, "", open + csv_cell + close},
        {"compound: no row", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.compound = 1; }, 0, 0, 0, "", ""},
        {"frame: no row", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.frame = 1; }, 0, 0, 0, "", ""},
        {"csv and spreadsheet, page 3", [](INPUT& in) { in.out_type = OUT_HTML_CSV_SPREADSHEET; }, 3, 0, 0, "",
         open + coded_csv_cell + xls_cell("big__3.htm") + close},
        {"spreadsheet, first page", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; }, 0, 0, 0, "", open + xls_cell("big.html") + close},
        {"drill page", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; in.repstyle = STYLE_DRILL; }, 0, 2, 5, "",
         open + xls_cell("big__2_5.htm") + close},
        {"n-tier csv level 1: no csv link", [](INPUT& in) { in.out_type = OUT_HTML_CSV; in.ntiers = 1; }, 0, 1, 0, "/x/big__R_1.html",
         open + close},
        {"csv list: no spreadsheet", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; in.repstyle = STYLE_CSV; }, 0, 0, 0, "", open + close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        in.dochome = "/d";
        in.user = "demo";
        in.repname = "big";
        in.cgipath = "/cgi-bin";
        in.state = STATE_REPORT;
        c.setup(in);
        MemoryStream out;
        EXPECT_EQ(csv_xls_link(&in, out.get(), c.page, c.level, c.number, c.path), 0);
        EXPECT_EQ(out.text(), c.expected);
    }
}

// delimitSpecialChar doubles each quote but adds no outer pair. undelimite works the other way:
// 'it''s' loses its outer quotes and its inner pair becomes one, giving it's. A text with only an
// opening quote, such as 'x, stays as it is, and a null text gives -1.
TEST(Csv, QuoteHelpers) {
    std::string out;
    EXPECT_EQ(delimitSpecialChar("a\"b\"", out, '"', "\""), "a\"\"b\"\"");
    struct Case {
        const char* text;
        const char* replacement;
        char quote;
        const char* expected;
    };
    const Case cases[] = {
        {"'it''s'", "'", '\'', "it's"},
        {"it's", "'", '\'', "it's"},
        {"\"a\"\"b\"", "\"", '"', "a\"b"},
        {"'x", "'", '\'', "'x"},
        {"''", "'", '\'', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(undelimite(c.text, out, c.replacement, c.quote), 0);
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_EQ(undelimite(nullptr, out, "'", '\''), -1);
}

}  // namespace
