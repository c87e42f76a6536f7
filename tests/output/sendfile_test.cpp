/*
 * Checks the web addresses and result lines that the output code builds for report, chart, cube
 * and cross-tab runs. A table test fills an INPUT with base_context(), lets the row's setup change
 * a few fields, calls the function under test and compares its text with the row's expected text.
 * Coded addresses are expanded at run time, so the key from SetUp() must be in place before
 * expand() is called. Further tests cover link rewriting, refused paths, the current page name and
 * the copying of a finished page to standard output.
 */
#include "output/sendfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/cookie.h"
#include "core/input.h"
#include "output_fixture.h"

namespace {

using namespace output_test;

// base_context() puts this same value into dochome, so $D in an expected text and the root used by
// the tested code cannot drift apart.
const std::string DOC = "/srv/doc";

// Expected texts write a coded part as {C:plain}; $D stands for the document root.
std::string expand(std::string text) {
    // Each pass replaces the marker it found, so the search can start again from the front.
    for (std::size_t at; (at = text.find("{C:")) != std::string::npos;) {
        // The first closing brace ends the marker: the plain text cannot contain one itself, and a
        // marker must be closed.
        const std::size_t end = text.find('}', at);
        // The 3 skips "{C:". For "{C:ab}" at position 0, end is 5 and the length 5 - 0 - 3 = 2
        // gives "ab".
        std::string plain = text.substr(at + 3, end - at - 3);
        // Must happen before coding, since $D could no longer be found in the coded text. The loop
        // ends because DOC contains no "$D".
        for (std::size_t d; (d = plain.find("$D")) != std::string::npos;) plain.replace(d, 2, DOC);
        std::string code;
        cookie_create(0, plain, code);
        // The + 1 takes the closing brace along; text after it, such as the ".csv" suffix, stays.
        text.replace(at, end - at + 1, code);
    }
    return text;
}

// The common starting point of the table rows: user "demo", report "big", a plain report run. A
// row that expects "/demo/" or "big" in a path gets it from here; fields not named keep what INPUT
// itself starts with.
void base_context(INPUT& in) {
    in.dochome = DOC;
    in.user = "demo";
    in.repname = "big";
    in.cgipath = "/cgi-bin";
    in.state = STATE_REPORT;
}

// One table row. setup runs after base_context() and may override it, then build receives the same
// INPUT. ResultLine leaves build null because it calls sendfile() itself, so only a loop that
// knows its rows fill build may call it.
struct UrlCase {
    const char* label;
    std::function<void(INPUT&)> setup;
    std::function<std::string(INPUT&)> build;
    std::string expected;
};

// These three wrappers return a string by value, so the result does not depend on the local buffer
// handed to the tested function.
std::string cgi(INPUT& in, const char* name) { std::string o; return encode_cgipath(&in, name, o); }
// Unlike cgi(), the rows for this one expect http_path to be left out, unless a drill path is set
// together with iptunnel.
std::string href(INPUT& in, const char* name) { std::string o; return build_href_path(&in, name, o); }
// Codes the address even when encode_url is not set, adds no ".csv" suffix and ignores a cross-tab
// in prev_state.
std::string always(INPUT& in, const char* name) { std::string o; return encode_cgipath_always(&in, name, o); }

class Urls : public testing::Test {
protected:
    // Runs before each test body. The expected texts and the tested functions must code with the
    // same key, or no coded row could match.
    void SetUp() override {
        const unsigned char key[8] = {9, 8, 7, 6, 5, 4, 3, 2};
        cookie_set_key(key);
    }
};

// Two choices make up an address. The folder follows the run: html, chart, cube or crosstab below
// the user, or the shared tmp folder without a user; a compound chart stays in html. The form is
// direct unless encode_url or a spreadsheet output type asks for coding. The script then follows
// the file ending: x.csv goes to quorcsv61 and gets ".csv" after the code, while x.pdf goes to
// quorcont61 with "application/pdf;" coded in front of the path.
TEST_F(Urls, UrlFormsByFolderAndScript) {
    const UrlCase cases[] = {
        {"direct html", [](INPUT&) {}, [](INPUT& in) { return cgi(in, "x.html"); }, "/quorvmb/drovenix/user/demo/html/x.html"},
        {"direct http path", [](INPUT& in) { in.http_path = "http://h"; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "http://h/quorvmb/drovenix/user/demo/html/x.html"},
        {"direct tmp", [](INPUT& in) { in.tmp_output = 1; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/tmp/x.html"},
        {"direct compound", [](INPUT& in) { in.compound = 1; in.state = STATE_CHART; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/user/demo/html/x.html"},
        {"direct chart", [](INPUT& in) { in.state = STATE_CHART2D; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/user/demo/chart/x.html"},
        {"direct cube", [](INPUT& in) { in.state = STATE_CUBE; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/user/demo/cube/x.html"},
        {"direct kept cross-tab", [](INPUT& in) { in.prev_state = STATE_PCROSS; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/user/demo/crosstab/x.html"},
        {"direct n-tier cross-tab", [](INPUT& in) { in.state = STATE_CROSS; in.ntiers = 1; },
         [](INPUT& in) { return cgi(in, "x.html"); }, "/quorvmb/drovenix/user/demo/crosstab/big/x.html"},
        {"direct n-tier", [](INPUT& in) { in.ntiers = 1; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/quorvmb/drovenix/user/demo/html/big/x.html"},
        {"coded html", [](INPUT& in) { in.encode_url = 1; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/x.html}"},
        {"coded csv", [](INPUT& in) { in.encode_url = 1; }, [](INPUT& in) { return cgi(in, "x.csv"); },
         "/cgi-bin/quorcsv61?{C:$D/drovenix/user/demo/html/x.csv}.csv"},
        {"coded xls", [](INPUT& in) { in.encode_url = 1; }, [](INPUT& in) { return cgi(in, "x.xls"); },
         "/cgi-bin/quorxls61?{C:$D/drovenix/user/demo/html/x.xls}"},
        {"coded pdf", [](INPUT& in) { in.encode_url = 1; }, [](INPUT& in) { return cgi(in, "x.pdf"); },
         "/cgi-bin/quorcont61?{C:application/pdf;$D/drovenix/user/demo/html/x.pdf}"},
        {"coded pdf of a cross-tab run as report", [](INPUT& in) { in.encode_url = 1; in.prev_state = STATE_PCROSS; in.out_type = OUT_PDF; },
         [](INPUT& in) { return cgi(in, "big.pdf"); },
         "/cgi-bin/quorcont61?{C:application/pdf;$D/drovenix/user/demo/crosstab/big.pdf}"},
        {"coded xml in tmp", [](INPUT& in) { in.encode_url = 1; in.tmp_output = 1; }, [](INPUT& in) { return cgi(in, "x.xml"); },
         "/cgi-bin/quorcont61?{C:text/xml;$D/drovenix/tmp/x.xml}"},
        {"coded xml cross-tab, prefix drops n-tier folder", [](INPUT& in) { in.encode_url = 1; in.state = STATE_CROSS; in.ntiers = 1; in.out_type = OUT_XML; },
         [](INPUT& in) { return cgi(in, "big.xml"); }, "/cgi-bin/quorcont61?{C:text/xml;$D/drovenix/user/demo/crosstab/big.xml}"},
        {"coded by spreadsheet type", [](INPUT& in) { in.out_type = OUT_HTML_CSV_SPREADSHEET; }, [](INPUT& in) { return cgi(in, "x.html"); },
         "/cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/x.html}"},
        {"href plain", [](INPUT&) {}, [](INPUT& in) { return href(in, "x.htm"); }, "/quorvmb/drovenix/user/demo/html/x.htm"},
        {"href ignores http path", [](INPUT& in) { in.http_path = "http://h"; }, [](INPUT& in) { return href(in, "x.htm"); },
         "/quorvmb/drovenix/user/demo/html/x.htm"},
        {"href chart points into html", [](INPUT& in) { in.state = STATE_CHART; }, [](INPUT& in) { return href(in, "x.htm"); },
         "/quorvmb/drovenix/user/demo/html/x.htm"},
        {"href kept cross-tab n-tier", [](INPUT& in) { in.prev_state = STATE_CROSS; in.ntiers = 1; }, [](INPUT& in) { return href(in, "x.htm"); },
         "/quorvmb/drovenix/user/demo/crosstab/big/x.htm"},
        {"href tmp", [](INPUT& in) { in.tmp_output = 1; }, [](INPUT& in) { return href(in, "x.htm"); }, "/quorvmb/drovenix/tmp/x.htm"},
        {"href drill path chart", [](INPUT& in) { in.set_drill_path = 1; in.state = STATE_CHART; in.http_path = "http://h"; },
         [](INPUT& in) { return href(in, "x.htm"); }, "/quorvmb/drovenix/user/demo/chart/x.htm"},
        {"href drill path through tunnel", [](INPUT& in) { in.set_drill_path = 1; in.iptunnel = 1; in.http_path = "http://h"; },
         [](INPUT& in) { return href(in, "x.htm"); }, "http://h/quorvmb/drovenix/user/demo/html/x.htm"},
        {"href coded spreadsheet", [](INPUT& in) { in.encode_url = 1; in.office97 = 1; }, [](INPUT& in) { return href(in, "x.htm"); },
         "/cgi-bin/quorxls61?{C:$D;demo;x.htm}.xls"},
        {"href coded spreadsheet tmp", [](INPUT& in) { in.encode_url = 1; in.repstyle = STYLE_SPREADSHEET; in.tmp_output = 1; },
         [](INPUT& in) { return href(in, "x.htm"); }, "/cgi-bin/quorxls61?{C:$D;x.htm}.xls"},
        {"href by spreadsheet type", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET_PDF; }, [](INPUT& in) { return href(in, "x.htm"); },
         "/cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/x.htm}"},
        {"always: no cross-tab folder", [](INPUT& in) { in.prev_state = STATE_PCROSS; }, [](INPUT& in) { return always(in, "a.html"); },
         "/cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/a.html}"},
        {"always csv without suffix", [](INPUT&) {}, [](INPUT& in) { return always(in, "a.csv"); },
         "/cgi-bin/quorcsv61?{C:$D/drovenix/user/demo/html/a.csv}"},
        {"always cube", [](INPUT& in) { in.state = STATE_CUBE; }, [](INPUT& in) { return always(in, "a.xls"); },
         "/cgi-bin/quorxls61?{C:$D/drovenix/user/demo/cube/a.xls}"},
        {"mail prefix", [](INPUT& in) { in.http_path = "http://h"; }, [](INPUT& in) { std::string o; return mail_cgipath(&in, o); },
         "http://h/quorvmb/"},
        {"mail prefix none", [](INPUT&) {}, [](INPUT& in) { std::string o; return mail_cgipath(&in, o); }, ""},
        {"listing link html", [](INPUT&) {}, [](INPUT& in) { std::string o; build_link_path(&in, "r.html", 0, "ann", o); return o; },
         "/quorvmb/drovenix/user/ann/html/r.html"},
        {"listing link coded csv", [](INPUT& in) { in.encode_url = 1; },
         [](INPUT& in) { std::string o; build_link_path(&in, "r.csv", 1, "ann", o); return o; },
         "/cgi-bin/quorcsv61?{C:$D/drovenix/user/ann/html/r.csv}.csv"},
        {"listing link coded xls", [](INPUT& in) { in.encode_url = 1; },
         [](INPUT& in) { std::string o; build_link_path(&in, "r.xls", 2, "ann", o); return o; },
         "/cgi-bin/quorcsv61?{C:$D/drovenix/user/ann/html/r.xls}"},
        {"listing link: last FILETYPE wins",
         [](INPUT& in) {
             // Without encode_url the listing link would be a direct address and the FILETYPE
             // table would not show in it.
             in.encode_url = 1;
             in.filetype_count = 2;
             // Both entries match "r.doc", since ".d" is also found at the start of ".doc". The
             // listing link takes the later one, text/plain; sendurl() below takes the first for
             // the same table.
             in.filetype[0] = {".doc", "application/msword"};
             in.filetype[1] = {".d", "text/plain"};
         },
         [](INPUT& in) { std::string o; build_link_path(&in, "r.doc", 0, "ann", o); return o; },
         "/cgi-bin/quorcont61?{C:text/plain;$D/drovenix/user/ann/html/r.doc}"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new INPUT per row keeps one row's settings out of the next.
        INPUT in;
        base_context(in);
        // Has to follow base_context(), which would otherwise overwrite a state or cgipath chosen
        // by the row.
        c.setup(in);
        EXPECT_EQ(c.build(in), expand(c.expected));
    }
}

// Tests the line sendfile() prints: a line break, "htmlfile=", the address, a line break. The file
// name comes from repname plus an ending chosen by output type and style, so "big" becomes
// big.csv, big.pdf or big.xml, and big__page.xls for a spreadsheet report with multipage 0. A
// direct address without http_path loses its leading slash here, though cgi() keeps it.
TEST_F(Urls, ResultLine) {
    const UrlCase cases[] = {
        {"html without web prefix", [](INPUT&) {}, nullptr, "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n"},
        {"csv list coded", [](INPUT& in) { in.repstyle = STYLE_CSV; in.encode_url = 1; }, nullptr,
         "\nhtmlfile=/cgi-bin/quorcsv61?{C:$D/drovenix/user/demo/html/big.csv}.csv\n"},
        {"spreadsheet report, single file", [](INPUT& in) { in.office97 = 1; in.multipage = 0; in.encode_url = 1; }, nullptr,
         "\nhtmlfile=/cgi-bin/quorxls61?{C:$D/drovenix/user/demo/html/big__page.xls}\n"},
        {"spreadsheet report, paged", [](INPUT& in) { in.office97 = 1; in.http_path = "http://h"; }, nullptr,
         "\nhtmlfile=http://h/quorvmb/drovenix/user/demo/html/big.xls\n"},
        {"spreadsheet chart stays html", [](INPUT& in) { in.office97 = 1; in.state = STATE_CHART; }, nullptr,
         "\nhtmlfile=quorvmb/drovenix/user/demo/chart/big.html\n"},
        {"pdf output", [](INPUT& in) { in.out_type = OUT_PDF; in.encode_url = 1; }, nullptr,
         "\nhtmlfile=/cgi-bin/quorcont61?{C:application/pdf;$D/drovenix/user/demo/html/big.pdf}\n"},
        {"xml output", [](INPUT& in) { in.out_type = OUT_XML_COLUMNS; }, nullptr, "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.xml\n"},
        {"image chart", [](INPUT& in) { in.gen_image = 1; in.image_url = "/img/c.png"; }, nullptr, "\nhtmlfile=/img/c.png\n"},
        {"coded by type, relative CGIPATH loses its slash", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; }, nullptr,
         "\nhtmlfile=cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/big.html}\n"},
        {"coded by type, absolute CGIPATH kept whole", [](INPUT& in) { in.out_type = OUT_HTML_SPREADSHEET; in.cgipath = "http://s/cgi-bin"; },
         nullptr, "\nhtmlfile=http://s/cgi-bin/quorhtml61?{C:$D/drovenix/user/demo/html/big.html}\n"},
        {"temporary output is never registered", [](INPUT& in) { in.tmp_output = 1; in.use_comm = 1; }, nullptr,
         "\nhtmlfile=quorvmb/drovenix/tmp/big.html\n"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        base_context(in);
        c.setup(in);
        // Started only after setup, so the captured text is what sendfile() alone printed.
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT matters here: leaving the test at this point would skip the
        // call below that ends the capture.
        EXPECT_EQ(sendfile(&in), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expand(c.expected));
    }
}

// Checks the in-place rewriting of a link to its coded form and the click handler that goes with
// it. A plain page link, or any link under compatibility 4 | 2, stays as it is with an empty
// handler. Under 0x10 together with a spreadsheet type, the coded link is passed as argument to
// quorxls61.
TEST_F(Urls, AssignedScriptRewritesCodedLinks) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        // link goes in and expected_link is what the same string must hold afterwards.
        std::string link;
        std::string expected_link;
        std::string expected_handler;
    };
    std::string code_html;
    // Here the whole link, argument included, is coded.
    cookie_create(0, "/cgi-bin/quorhtml61?ABC", code_html);
    std::string code_head;
    // For quorcont61 the code ends at the question mark. The argument follows in plain form after
    // a "$", so "?XYZ" ends up as the code plus "$XYZ".
    cookie_create(0, "/cgi-bin/quorcont61?", code_head);
    const Case cases[] = {
        {"plain page link", [](INPUT&) {}, "/quorvmb/x.htm", "/quorvmb/x.htm", ""},
        {"literal links", [](INPUT& in) { in.rpt_compatibility = 4 | 2; }, "/cgi-bin/quorhtml61?ABC",
         "/cgi-bin/quorhtml61?ABC", ""},
        {"script link", [](INPUT&) {}, "/cgi-bin/quorhtml61?ABC", code_html, "onClick=tmodHREF_613(this)"},
        {"frame handler", [](INPUT& in) { in.frame = 1; }, "/cgi-bin/quorhtml61?ABC", code_html, "onClick=tmodHREF(this)"},
        {"content link keeps its argument", [](INPUT&) {}, "/cgi-bin/quorcont61?XYZ", code_head + "$XYZ",
         "onClick=tmodHREF_613(this)"},
        {"spreadsheet routing", [](INPUT& in) { in.rpt_compatibility = 0x10; in.out_type = OUT_HTML_SPREADSHEET; }, "/cgi-bin/quorhtml61?ABC",
         "/cgi-bin/quorxls61?" + code_html, "onClick=tmodHREF_613(this)"},
        {"routing without a spreadsheet type", [](INPUT& in) { in.rpt_compatibility = 0x10; }, "/cgi-bin/quorhtml61?ABC",
         code_html, "onClick=tmodHREF_613(this)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        base_context(in);
        c.setup(in);
        // A copy, because the function writes its result into the string and the row is const.
        std::string link = c.link;
        // A leftover value proves that the handler is cleared when no script applies: the first
        // two rows expect "", not "stale".
        std::string handler = "stale";
        EXPECT_EQ(getAssignedCGIScript(&in, link, &handler), 0);
        EXPECT_EQ(link, c.expected_link);
        EXPECT_EQ(handler, c.expected_handler);
    }
}

// sendurl() takes a path below the user folder, such as "demo/html/x.html", and prints its
// "htmlfile=" line with no line break in front. A path that climbs out with ".." or starts at the
// root gives -1 and prints nothing.
TEST_F(Urls, SendUrlAndFileTypes) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        const char* path;
        int rc;
        std::string expected;
    };
    // The same two overlapping entries as in the listing link row, but the expected type for x.doc
    // is now application/msword, from the first match.
    const auto types = [](INPUT& in) {
        in.encode_url = 1;
        in.filetype_count = 2;
        in.filetype[0] = {".doc", "application/msword"};
        in.filetype[1] = {".d", "text/plain"};
    };
    const Case cases[] = {
        {"direct", [](INPUT&) {}, "demo/html/x.html", 0, "htmlfile=/quorvmb/drovenix/user/demo/html/x.html\n"},
        {"direct with web prefix", [](INPUT& in) { in.http_path = "http://h"; }, "demo/html/x.html", 0,
         "htmlfile=http://h/quorvmb/drovenix/user/demo/html/x.html\n"},
        {"coded csv", [](INPUT& in) { in.encode_url = 1; }, "demo/html/x.csv", 0,
         "htmlfile=/cgi-bin/quorcsv61?{C:$D/drovenix/user/demo/html/x.csv}.csv\n"},
        {"coded xls through the csv script", [](INPUT& in) { in.encode_url = 1; }, "demo/html/x.xls", 0,
         "htmlfile=/cgi-bin/quorcsv61?{C:$D/drovenix/user/demo/html/x.xls}\n"},
        {"first FILETYPE wins", types, "demo/html/x.doc", 0,
         "htmlfile=/cgi-bin/quorcont61?{C:application/msword;$D/drovenix/user/demo/html/x.doc}\n"},
        {"path leaving the user tree", [](INPUT& in) { in.encode_url = 1; }, "../../server/quorpw", -1, ""},
        {"absolute path", [](INPUT&) {}, "/etc/passwd", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        base_context(in);
        c.setup(in);
        testing::internal::CaptureStdout();
        EXPECT_EQ(sendurl(&in, c.path), c.rc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expand(c.expected));
    }
    // With no FILETYPE entry added there is nothing to match, and process_mimetype() reports that
    // with -1.
    INPUT none;
    base_context(none);
    EXPECT_EQ(process_mimetype(&none, "demo/html/x.doc"), -1);
}

// Covers the three steps of naming the page: a name with an ending is kept, one without gets
// ".html", and the result must fit the given size. cur_page then holds the part after the last
// slash, or the whole name if there is none.
TEST_F(Urls, CurrentPageName) {
    struct Case {
        const char* name;
        // Counts the terminating null: with 12, "/d/html/bigger" is cut to the 11 characters
        // "/d/html/big", which leaves no room for ".html".
        std::size_t size;
        const char* out;
        const char* page;
    };
    const Case cases[] = {
        {"/d/html/big__1.htm", 1024, "/d/html/big__1.htm", "big__1.htm"},
        {"/d/html/big", 1024, "/d/html/big.html", "big.html"},
        {"big", 1024, "big.html", "big.html"},
        {"/d/html/bigger", 12, "/d/html/big", "big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        std::string out;
        EXPECT_EQ(set_cur_page(&in, c.name, out, c.size), 0);
        EXPECT_EQ(out, c.out);
        // ASSERT stops the test here if no page was set, as the text comparison below needs one.
        ASSERT_NE(in.cur_page, nullptr);
        EXPECT_STREQ(in.cur_page, c.page);
    }
}

TEST_F(Urls, SendResultCopiesTheTemporaryPage) {
    ScratchTree tree;
    INPUT in;
    prepare(in, tree);
    // The explicit length of 16 keeps the null byte inside the page; built from the literal alone,
    // the string would end after "<HTML>". The copy must therefore go by length, not by string
    // end.
    tree.write("drovenix/tmp/big.html", std::string("<HTML>\0x</HTML>\n", 16));
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_result(&in), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("<HTML>\0x</HTML>\n", 16));
    // This name leads back to the page written above, so the exit is not due to a missing file.
    // EXPECT_EXIT runs the call in a child process, which lets the test program itself carry on.
    in.repname = "../tmp/big";
    EXPECT_EXIT(send_result(&in), testing::ExitedWithCode(255), "");
}

}  // namespace
