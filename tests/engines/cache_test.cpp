// The data cache, the definition file and the applet page of the Java report, PDF and XML
// outputs, and genPDFFile against a stand-in generator that records its arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "engines/engines.h"
#include "output/delivery.h"

namespace {

namespace fs = std::filesystem;
using engine_test::EngineHome;
using engine_test::Outcome;
using engine_test::run_captured;
using engine_test::slurp;

// Follows query results into the files built from them. build_cache_data runs a query and writes a
// .csv cache and an applet page, createDefFile turns recorded lines or a pending file into a
// definition, and genPDFFile hands data and definition to an external program. That program is
// replaced by a small shell script, so its arguments, output and way of ending are under the
// test's control. One EngineHome serves all cases of a test, and fresh is called before the case's
// own settings are applied. Since output names repeat between cases, leftovers of an earlier case
// matter and are removed, overwritten or checked for.
const char* const CACHE_TABLE = R"(
CREATE TABLE CACHE_T (ID NUMBER(2), A VARCHAR2(20), B VARCHAR2(20));
INSERT INTO CACHE_T VALUES (1, '  lead, trail  ', 'x');
INSERT INTO CACHE_T VALUES (2, 'say "hi"', 'y');
INSERT INTO CACHE_T VALUES (3, 'two
lines', 'z');
INSERT INTO CACHE_T VALUES (4, 'tab	inside', NULL);
INSERT INTO CACHE_T VALUES (5, 'plain', ' ');
)";

// The applet run needs no generator: the cache and page are all it writes.
Outcome applet_run(EngineHome& h, const std::string& sql, const std::string& name) {
    h.fresh(sql, name);
    h.in.javareport = 1;
    h.in.out_type = OUT_JAVA_REPORT;
    return run_captured([&] { return build_cache_data(&h.in); });
}

TEST(CacheData, FieldsAreTrimmedAndQuoted) {
    EngineHome h;
    ASSERT_EQ(h.db.run(CACHE_TABLE), "");
    struct Case {
        const char* name;
        int id;
        std::string line;
    };
    // Trimming comes before quoting: '  lead, trail  ' loses its outer blanks and is quoted only
    // for its comma. A comma, a quote or a line feed brings quotes, a tab does not. NULL and a
    // single blank both end as an empty field.
    const std::vector<Case> cases = {
        {"trimmed, a comma inside quoted", 1, "1,\"lead, trail\",x\n"},
        {"a quote doubled inside quotes", 2, "2,\"say \"\"hi\"\"\",y\n"},
        {"a line feed inside quoted", 3, "3,\"two\nlines\",z\n"},
        {"a tab inside stays, an empty last field ends with the comma", 4, "4,tab\tinside,\n"},
        {"a blank value trims to an empty field", 5, "5,plain,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id picks one row, so the whole file is one record with no heading line. Record 3
        // spans two physical lines because of its line feed.
        const Outcome o = applet_run(h, "select id, a, b from cache_t where id = " + std::to_string(c.id), "c");
        // Cases share the name c, so going on after a failure could compare the file of the case
        // before.
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        EXPECT_EQ(slurp(h.html("c.csv")), c.line);
    }
}

TEST(CacheData, CapsAndAppletPage) {
    EngineHome h;
    // A 0 in either row limit means no limit from that side. The page is checked by fragments,
    // some that must occur and some that must not.
    struct Case {
        const char* name;
        int row_num;
        int user_max_rows;
        int sign_printing;
        std::string printing_only;
        int lines;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // With both limits set the smaller wins: 5 and 3 give 3 rows, and rowcount on the page shows
    // the capped number. With neither, all 50 rows arrive. An empty printing_only leaves its
    // parameter out, and signed printing writes the parameters through script lines instead of a
    // plain applet tag.
    const std::vector<Case> cases = {
        {"row_num 5 with user_max_rows 3 gives 3 rows", 5, 3, 0, "", 3,
         {"<param name=rowcount value=3>\n", "<applet codebase=\"/quorvmb/packages/\" >\n", "</applet></CENTER>"},
         {"printing_only", "writeln", "<SCRIPT"}},
        {"row_num 3 alone gives 3 rows", 3, 0, 0, "yes", 3,
         {"<param name=rowcount value=3>\n", "<param name=printing_only value=yes>\n",
          "<param name=rowsetname value=\"/quorvmb/drovenix/user/demo/html/p.csv\">\n",
          "<param name=rptfile value=\"/quorvmb/drovenix/user/demo/html/p.rpt\">\n",
          "<param name=username value=\"demo\">\n", "<param name=print_callback value=/cgi-bin/quorcont61>\n"},
         {}},
        {"the signed page wraps every parameter line", 0, 0, 1, "", 50,
         {"doc.writeln('<param name=rowcount value=50>');\n", "function writeParams(doc)\n{\n",
          "var urlScript = urlProtocol + \"//\" + urlServer + \"/quorvmb/print-pa.js\";\n",
          "doc.writeln('<param name=quorhome value=\"/quorvmb/\">');\n", "</NOSCRIPT>\n</BODY>\n</CENTER></BODY>"},
         {"</applet></CENTER>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("select n from fifty", "p");
        h.in.javareport = 1;
        h.in.out_type = OUT_JAVA_REPORT;
        h.in.row_num = c.row_num;
        h.in.user_max_rows = c.user_max_rows;
        h.in.sign_applet_printing = c.sign_printing;
        h.in.printing_only = c.printing_only;
        h.in.cgipath = "/cgi-bin";
        const Outcome o = run_captured([&] { return build_cache_data(&h.in); });
        ASSERT_EQ(o.rc, 0) << h.in.errmsg;
        // The result line has the path without a leading slash, unlike the parameters inside the
        // page.
        EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/html/p.html\n");
        const std::string cache = slurp(h.html("p.csv"));
        // Counting line feeds counts rows only because the values of this query contain none
        // themselves.
        EXPECT_EQ(std::count(cache.begin(), cache.end(), '\n'), c.lines);
        const std::string page = slurp(h.html("p.html"));
        for (const std::string& s : c.present) { EXPECT_NE(page.find(s), std::string::npos) << s << "\n" << page; }
        for (const std::string& s : c.absent) { EXPECT_EQ(page.find(s), std::string::npos) << s << "\n" << page; }
        // Signed printing is a separate setting: sign_applet ends as 0 even in the case that turns
        // sign_applet_printing on.
        EXPECT_EQ(h.in.sign_applet, 0);
        EXPECT_EQ(h.in.repstyle, STYLE_BREAK);
    }
}

TEST(CacheData, Failures) {
    EngineHome h;
    // An empty errmsg means the text is not compared, as it comes from the database. error_page
    // tells whether a result line is still printed for the failed run.
    struct Case {
        const char* name;
        std::string sql;
        std::string startcol;
        std::string errmsg;
        bool error_page;
    };
    // The label case gives one label, "One", for two selected columns.
    const std::vector<Case> cases = {
        {"not a SELECT", "delete from emp", "", "Error: QUOR-0372: Invalid SQL statement! only select allow here\n",
         false},
        {"labels that do not match", "select ename, sal from emp", "One", "Error: QUOR-0374: Invalid number of columns\n",
         false},
        {"a database error writes the error page", "select nosuch from emp", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh(c.sql, "f");
        h.in.javareport = 1;
        h.in.startcol = c.startcol;
        const Outcome o = run_captured([&] { return build_cache_data(&h.in); });
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(h.in.error, 1);
        if (!c.errmsg.empty()) { EXPECT_EQ(h.in.errmsg, c.errmsg); }
        // Compared in both directions: a refused request must print no result line, and a database
        // error must print one.
        EXPECT_EQ(o.out.find("htmlfile=") != std::string::npos, c.error_page) << o.out;
        // No page may appear under the normal name, not even when an error page is written.
        EXPECT_FALSE(fs::exists(h.html("f.html")));
    }
}

TEST(DefinitionFile, RecordedBlockAndPendingFile) {
    EngineHome h;
    const fs::path dir = fs::path(h.in.dochome) / "drovenix/user/demo/rpt";
    fs::create_directories(dir);
    // The suffix is read only when the definition is built from recorded lines, so the pending and
    // refused cases leave it empty.
    struct Case {
        const char* name;
        std::vector<std::string> recorded;
        std::string pending;  // contents of a pending definition file; empty: none
        int kind;
        std::vector<int> widths;
        int rc;
        std::string file_suffix;
        std::string content;  // of the file written, or the error message
    };
    const std::string with_widths = "report-start\nstartqry=select 1 from emp\nreport-end\ncollen=4;9;\n";
    // Lines that carry session or login details are dropped, while the others are copied in order.
    // The end line is recognised in upper case too and keeps its spelling. Widths 12, 30, 8, 5
    // become "collen=12;30;8;5;", and no widths give no such line. In a pending file an existing
    // collen wins, so 4;9 stays although 1 and 2 are passed; the word "ignored" shows that
    // recorded lines are not used then.
    const std::vector<Case> cases = {
        {"one collen after report-end, session lines left out",
         {"report-start", "setuser=bob", "startqry=select a, b, c, d from t", "connect scott/tiger",
          "UMconn x", "setfileowner=eve", "econnect=abc", "enpwd=xyz", "REPORT-END"},
         "", 0, {12, 30, 8, 5}, 0, ".rpt",
         "report-start\nstartqry=select a, b, c, d from t\nREPORT-END\ncollen=12;30;8;5;\n"},
        {"a cross-tab definition", {"cross-start", "cross-end"}, "", 9, {3}, 0, ".ctb", "cross-start\ncross-end\ncollen=3;\n"},
        {"no widths, no collen line", {"report-start", "para-end"}, "", 0, {}, 0, ".rpt", "report-start\npara-end\n"},
        {"an existing collen line stays byte-identical", {"ignored"}, with_widths, 0, {1, 2}, 0, "", with_widths},
        {"a pending file gets the widths on a line of their own", {"ignored"}, "report-start\nreport-end", 0, {7, 8},
         0, "", "report-start\nreport-end\ncollen=7;8;\n"},
        {"another kind is refused", {"report-start"}, "", 3, {1}, -1, "",
         "Error: QUOR-0450:This report style is not supported: 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("select 1 from emp", "d");
        // The definition is expected beside the data: d.csv leads to d.rpt, or to d.ctb for kind
        // 9.
        h.in.scratch_path = (dir / "d.csv").string();
        h.in.cmdlog_items = c.recorded;
        h.in.cmdlog_count = static_cast<int>(c.recorded.size());
        const fs::path pending = dir / "pending.rpt";
        if (!c.pending.empty()) {
            // The unnamed stream closes at the end of the statement, so the text is on disk before
            // createDefFile reads it.
            std::ofstream(pending, std::ios::binary | std::ios::trunc) << c.pending;
            // The doubled slash is deliberate input: the path handed back must have a single one.
            h.in.defpath = dir.string() + "//pending.rpt";
        }
        std::string path;
        const int rc = createDefFile(&h.in, path, static_cast<int>(c.widths.size()), c.widths, c.kind);
        EXPECT_EQ(rc, c.rc);
        if (rc != 0) {
            // For a refused kind, content holds the expected message instead of file text.
            EXPECT_EQ(h.in.errmsg, c.content);
            continue;
        }
        if (!c.pending.empty()) {
            EXPECT_EQ(path, pending.string());
            // The pending path is used up by the call, so a later definition cannot pick up the
            // same file again.
            EXPECT_TRUE(h.in.defpath.empty());
        } else {
            EXPECT_EQ(path, (dir / ("d" + c.file_suffix)).string());
        }
        EXPECT_EQ(slurp(path), c.content);
    }
}

// A stand-in generator: records its arguments one a line and acts as told.
class StandIn {
public:
    explicit StandIn(const fs::path& dir) : dir_(dir) {}
    // Writes the script over any earlier one and returns its path. Arguments are recorded before
    // the behaviour runs, so they survive even a script that kills itself. The folder is put in
    // single quotes, so its path must not contain one.
    std::string make(const std::string& behaviour) const {
        const fs::path program = dir_ / "gen";
        // The stream is closed when the statement ends; a script still open for writing could be
        // refused by the system when it is started.
        std::ofstream(program, std::ios::trunc)
            << "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / "argv").string() << "'\n"
            << behaviour << "\n";
        // Without the execute permission the script could not be started as a program.
        fs::permissions(program, fs::perms::owner_all);
        return program.string();
    }
    // Gives the arguments of the latest run, one per line, which works only while no argument
    // contains a line feed.
    std::string argv() const { return slurp(dir_ / "argv"); }

private:
    fs::path dir_;
};

TEST(GenPdfFile, RunsTheGeneratorAndJudgesItsOutput) {
    EngineHome h;
    const fs::path html = fs::path(h.in.dochome) / "drovenix/user/demo/html";
    fs::create_directories(html);
    // This folder is scanned after each run for leftover scripts, so it has to exist.
    fs::create_directories(fs::path(h.in.home) / "drovenix/tmp");
    StandIn standin(fs::path(h.in.home));
    // "$8" is the output path, counted from -classpath as the first argument. The shell's printf
    // turns %% into one %, so the four signs before EOF become the two of the usual PDF end mark.
    const std::string write_pdf = "printf '%%PDF-1.4\\nmade\\n%%%%EOF\\n' > \"$8\"";
    const std::string write_xml = "printf '<report>made</report>\\n' > \"$8\"";
    const std::string pdf_text = "%PDF-1.4\nmade\n%%EOF\n";
    const std::string xml_text = "<report>made</report>\n";
    struct Case {
        const char* name;
        std::string behaviour;
        int out_type;
        std::string csv;  // data; "-": no file
        int rc;
        std::string errmsg;
        std::string made;  // the output file expected, and its text
        std::string text;
    };
    // A run must pass several checks: no error line, a normal end with status 0, and a file that
    // is complete to its end mark or closing tag. So a whole PDF still fails when followed by
    // status 3 or preceded by "error: boom". For the killed script the signal is reported rather
    // than the half-written file.
    const std::vector<Case> cases = {
        {"a PDF run", write_pdf, 4, "1,a\n", 0, "", "it's.pdf", pdf_text},
        {"type 11 writes XML beside the data", write_xml, 11, "1,a\n", 0, "", "it's.xml", xml_text},
        {"type 12 writes XML too", write_xml, 12, "1,a\n", 0, "", "it's.xml", xml_text},
        {"an error line fails the run", "echo 'error: boom'; " + write_pdf, 4, "1,a\n", -1,
         "Error: QUOR-0796: error: boom\n", "", ""},
        {"no file fails the run", "echo 'started'", 4, "1,a\n", -1, "Error: QUOR-0796: started\n", "", ""},
        {"a silent run without a file", "true", 4, "1,a\n", -1,
         "Error: QUOR-0796: the generator wrote no complete it's.pdf\n", "", ""},
        {"a PDF cut short", "printf '%%PDF-1.4\\nmade' > \"$8\"", 4, "1,a\n", -1,
         "Error: QUOR-0796: the generator wrote no complete it's.pdf\n", "", ""},
        {"an XML document cut short", "printf '<report><row>' > \"$8\"", 11, "1,a\n", -1,
         "Error: QUOR-0796: the generator wrote no complete it's.xml\n", "", ""},
        {"a generator killed half way", "printf '%%PDF-1.4\\n' > \"$8\"; kill -KILL $$", 4, "1,a\n", -1,
         "Error: QUOR-0796: the generator was ended by signal 9\n", "", ""},
        {"a generator failing without a word", write_pdf + "; exit 3", 4, "1,a\n", -1,
         "Error: QUOR-0796: the generator ended with status 3\n", "", ""},
        {"no data file", write_pdf, 4, "-", -1, "Error: QUOR-1800: Can't open csv file, pdf not generated\n", "", ""},
        {"no rows for PDF", write_pdf, 4, "", -1, "Error: QUOR-1801: Query returns no row, can't generate pdf\n", "", ""},
        {"no rows for type 11", write_xml, 11, "", -1, "Error: QUOR-1802: Query returns no row, can't generate xml\n", "",
         ""},
        {"no rows for type 12", write_xml, 12, "", -1, "Error: QUOR-1801: Query returns no row, can't generate pdf\n", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The apostrophe in the name runs through every path, so faulty shell quoting would break
        // the run.
        h.fresh("select 1 from emp", "it's");
        h.in.out_type = OutputType{c.out_type};
        h.in.javapath = standin.make(c.behaviour);
        // The blank checks that the class path arrives as one argument.
        h.in.classpath = "/opt/classes dir";
        // Old logs go first, so that a log found afterwards was written by this run.
        for (const char* f : {"it's.pdf_log", "it's.xml_log"}) fs::remove(html / f);
        // A previous good file of each kind, which only a whole new one replaces.
        for (const char* f : {"it's.pdf", "it's.xml"}) std::ofstream(html / f, std::ios::trunc) << "previous";
        const fs::path csv = html / "it's.csv";
        fs::remove(csv);
        // "-" leaves the data file missing, while an empty string creates an empty file; the two
        // lead to different errors.
        if (c.csv != "-") std::ofstream(csv, std::ios::binary) << c.csv;
        // No file is created under this name, as the script only records the path.
        const std::string definition = (html / "it's.rpt").string();
        const int rc = genPDFFile(&h.in, definition, csv.string(), 1);
        EXPECT_EQ(rc, c.rc) << h.in.errmsg;
        if (c.rc != 0) {
            EXPECT_EQ(h.in.errmsg, c.errmsg);
            // Both kinds are checked, since a failed run must not touch either earlier file.
            for (const char* f : {"it's.pdf", "it's.xml"}) EXPECT_EQ(slurp(html / f), "previous") << f;
        } else {
            EXPECT_EQ(slurp(html / c.made), c.text);
            EXPECT_TRUE(fs::exists(html / (c.made + "_log")));
            // The generator writes into a private folder beside the file it makes.
            std::string argv = standin.argv();
            const std::string part = "/." + c.made + ".part-";
            const std::size_t at = argv.find(part);
            // Stops here when the private folder is not found, because erase with npos would
            // throw.
            ASSERT_NE(at, std::string::npos) << argv;
            // Cuts out the folder name with its six varying characters. What remains, html
            // followed by "/it's.pdf", equals the final path and can be compared exactly.
            argv.erase(at, part.size() + 6);
            // Compares the complete list, so an added, missing or reordered argument fails.
            EXPECT_EQ(argv, "-classpath\n/opt/classes dir\ntavrin.lumenquill.RenderMgr\ndemo\n" + definition + "\n" +
                                csv.string() + "\n" + h.in.home + "\n" + (html / c.made).string() + "\n" +
                                std::to_string(c.out_type) + "\n");
        }
        // Neither the script and its folder nor the generator's private folder stay.
        for (const auto& e : fs::directory_iterator(fs::path(h.in.home) / "drovenix/tmp"))
            EXPECT_EQ(e.path().filename().string().rfind("quorsh.", 0), std::string::npos) << e.path();
        // Runs after failed cases too, including the killed script, so cleanup cannot depend on
        // the generator ending well.
        for (const auto& e : fs::directory_iterator(html))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
    }
}

}  // namespace
