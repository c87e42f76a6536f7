// The cube engine's judgement of the builder's log, the OLAP generator's log copied onto the
// page, and the builder script's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "analysis/cube.h"
#include "core/safe_name.h"

namespace {

namespace fs = std::filesystem;

// Feeds hand-written logs and cube files to the cube code and checks return codes, messages and
// output. LogFile owns a temporary directory and puts an x.log in it, or leaves the directory
// empty when the text is null. The log tests read that file; the builder test fills the directory
// with a set of cube files, runs the quorjava program through the shell and reads back its
// messages and its store. The script test compares text without running it, and the last test sets
// append_hundredths against printf.
struct LogFile {
    fs::path dir;
    explicit LogFile(const std::string* text) {
        std::string tmpl = (fs::temp_directory_path() / "quorcubelog-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        if (text != nullptr) std::ofstream(dir / "x.log", std::ios::binary) << *text;
    }
    ~LogFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path() const { return (dir / "x.log").string(); }
};

// The verdict rests on how a line begins once its blanks are trimmed: a lower-case "error" or
// "fatal error" at the front fails the run, while "Error:" or the word further along passes. The
// trimmed line goes into errmsg behind its code, with one line end added whether or not the log
// had one.
TEST(CubeLogs, BuilderLog) {
    const struct {
        const char* name;
        const char* log;  // nullptr: no log at all
        int rc;
        const char* message;
    } cases[] = {
        {"empty log", "", 0, ""},
        {"notes only", "building cube\nwrote 12 cells\n", 0, ""},
        {"capital Error is not an error", "Errors: none\nError: ignored\n", 0, ""},
        {"error line", "ok\nerror: bad measure value\n", -1, "Error: QUOR-0314: error: bad measure value\n"},
        {"fatal error, trimmed", "  fatal error in store  \r\n", -1, "Error: QUOR-0314: fatal error in store\n"},
        {"error without a line end", "error at end", -1, "Error: QUOR-0314: error at end\n"},
        {"an error word later in the line", "no error here\n", 0, ""},
        {"no log", nullptr, -1, "Error: QUOR-0370: Can't open Cube generated log file\n"},
    };
    for (const auto& c : cases) {
        const std::string text = c.log ? c.log : "";
        LogFile log(c.log ? &text : nullptr);
        INPUT in;
        EXPECT_EQ(check_cube_log(&in, log.path()), c.rc) << c.name;
        EXPECT_EQ(in.errmsg, c.message) << c.name;
        EXPECT_EQ(in.error, c.rc == 0 ? 0 : 1) << c.name;
    }
    // A long line is cut into lines of at most 4,095 characters.
    const std::string long_line = std::string(CUBE_LOG_LINE_MAX, 'x') + "error: in the rest\n";
    LogFile log(&long_line);
    INPUT in;
    // The run of 'x' fills one piece exactly, so the next piece begins with "error:" and is judged
    // as a line of its own. Taken as a single line, the text would begin with 'x' and pass.
    EXPECT_EQ(check_cube_log(&in, log.path()), -1);
}

// The lines after "<applet>" are copied up to "</applet>" or the end of the log, and the closing
// tag is then written whether or not the log had it. An "Error:" line fails the call when it comes
// before the block, but inside the block it is copied like other text. Without a block the last
// line read becomes the message. Here the capital spelling counts, the reverse of the builder's
// log.
TEST(CubeLogs, OlapLogCopiedOntoThePage) {
    const struct {
        const char* name;
        const char* log;
        int rc;
        const char* copied;
        const char* message;
    } cases[] = {
        {"block copied", "starting\n<applet>\n<param name=a value=1>\nError: kept inside\n</applet>\nafter\n", 0,
         "<param name=a value=1>\nError: kept inside\n</applet></CENTER>\n", ""},
        {"block without its closing line", "<applet>\n<param name=b value=2>\n", 0,
         "<param name=b value=2>\n</applet></CENTER>\n", ""},
        {"Error: before the block", "Error: no cube\n<applet>\n<param name=c>\n</applet>\n", -1, "",
         "Error: QUOR-1714: Error: no cube\n"},
        {"no block", "line one\nline two\n", -1, "", "Error: QUOR-1714: line two\n"},
        {"empty log", "", -1, "", "Error: QUOR-1714: \n"},
        {"error in lower case is not the generator's", "error: something\n<applet>\n</applet>\n", 0,
         "</applet></CENTER>\n", ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.log;
        LogFile log(&text);
        INPUT in;
        in.rpt_compatibility = 4;  // plain tags: end_applet writes "</applet>"
        char* page_text = nullptr;
        std::size_t size = 0;
        std::FILE* page = open_memstream(&page_text, &size);
        EXPECT_EQ(copy_olap_log(&in, page, log.path()), c.rc) << c.name;
        std::fclose(page);
        std::string out = page_text ? page_text : "";
        std::free(page_text);
        EXPECT_EQ(in.errmsg, c.message) << c.name;
        if (c.rc == 0) {
            // The page ends with the applet's end, the footer and "</HTML>".
            ASSERT_TRUE(out.starts_with(c.copied)) << c.name << ":\n" << out;
            EXPECT_TRUE(out.ends_with("</HTML>\n")) << c.name;
        } else {
            EXPECT_EQ(out, "") << c.name;
        }
    }
    // A log that can't be opened has a code of its own, and this message carries no line end,
    // unlike those that quote a log line.
    LogFile none(nullptr);
    INPUT in;
    std::FILE* page = std::tmpfile();
    EXPECT_EQ(copy_olap_log(&in, page, none.path()), -1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-1755:Can't open Cube generated log file");
    std::fclose(page);
}

// Inside single quotes the shell expands nothing, so the blank in "q home" and the text "$(touch
// x)" reach the program as they stand. A quote within a word closes the string, adds an escaped
// quote and opens it again, which turns it's into 'it'\''s'. The structure file and the log are
// named after the cube and sit in its directory.
TEST(CubeLogs, BuilderScriptQuotesEveryWord) {
    INPUT in;
    in.javapath = "/opt/q home/bin/quorjava";
    // Held without its dash, which the script adds.
    in.java_cp_option = "classpath";
    in.classpath = "/opt/lib;$(touch x)";
    EXPECT_EQ(cube_builder_script(&in, "/h/drovenix/user/demo/cube/it's", "it's"),
              "#!/bin/sh\ncd '/h/drovenix/user/demo/cube/it'\\''s'\n'/opt/q home/bin/quorjava' '-classpath' "
              "'/opt/lib;$(touch x)' 'quorvmb.CubeStore.BuildStore' '2003' 'it'\\''s' - "
              "'/h/drovenix/user/demo/cube/it'\\''s/it'\\''s.str' > '/h/drovenix/user/demo/cube/it'\\''s/it'\\''s.log' "
              "2>&1\n");
}

// The builder class of the launcher on hand-made cube files: a good set gives a store whose
// sums hold at every level; each broken input gives one line beginning "error:".
TEST(CubeLogs, BuilderChecksItsInput) {
    const std::map<std::string, std::string> good = {
        {"c.str", "\"/htdocs/kelui/\"\n0\n\"c\" \"DBengine\" \".\" \"r\" \"t\" \"Measure\""},
        {"c.dat", ";3;Measure\nr;t;m\nE;2001:Q1;150\nE;2001:Q2;-2147483647\nW;2002:Q1;25\n"},
        {"r.hie", "\"r\" @\n\"All r\" \"E\" \"W\" \n\"E\"\n\"W\"\n"},
        {"t.hie", "\"t\" @\n\n"},
        {"Measure.hie", "\"Measure\"\n\n\"m\"\n"},
    };
    const struct {
        const char* name;
        // The one file this case replaces or removes; the good case runs the set unchanged.
        const char* file;
        const char* text;  // nullptr: the file is missing
        const char* reason;
    } cases[] = {
        {"good", "", "", ""},
        {"no data file", "c.dat", nullptr, "cannot read the data file"},
        {"a measure that is no number", "c.dat", ";3;Measure\nr;t;m\nE;2001:Q1;1x\n", "not a number"},
        {"levels that differ", "c.dat", ";3;Measure\nr;t;m\nE;2001:Q1;1\nE;2001;1\n", "levels"},
        {"too few fields", "c.dat", ";3;Measure\nr;t;m\nE;1\n", "fields"},
        {"another dimension count", "c.dat", ";2;Measure\nr;m\nE;1\n", "dimension count"},
        {"measure file of other measures", "Measure.hie", "\"Measure\"\n\n\"x\"\n", "measures"},
        {"no hierarchy file", "t.hie", nullptr, "hierarchy file"},
        {"a hierarchy of another dimension", "r.hie", "\"q\" @\n", "hierarchy file"},
        {"structure of another cube", "c.str", "\"/htdocs/kelui/\"\n0\n\"d\" \"DBengine\" \".\" \"r\" \"Measure\"",
         "names the cube d"},
    };
    for (const auto& c : cases) {
        LogFile dir(nullptr);
        // The whole good set is written first and one file is changed afterwards, so the reason
        // reported can be traced to that change.
        for (const auto& [file, text] : good) std::ofstream(dir.dir / file, std::ios::binary) << text;
        if (c.file[0] != '\0') {
            fs::remove(dir.dir / c.file);
            if (c.text) std::ofstream(dir.dir / c.file, std::ios::binary) << c.text;
        }
        const std::string out_path = (dir.dir / "out").string();
        // The command goes through a shell, so the paths are quoted, and the builder's output is
        // sent to a file that the test can read afterwards.
        const std::string cmd = shell_quote(std::string(QUOR_BIN_DIR) + "/quorjava") +
                                " -classpath x quorvmb.CubeStore.BuildStore 2003 c - " +
                                shell_quote((dir.dir / "c.str").string()) + " >" + shell_quote(out_path);
        std::system(cmd.c_str());
        std::ifstream in(out_path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string out = text.str();
        if (c.reason[0] == '\0') {
            EXPECT_EQ(out, "") << c.name;
            std::ifstream store(dir.dir / "c.cst");
            std::stringstream cells;
            cells << store.rdbuf();
            // A cell line holds a member for each dimension, with '@' for all of them, then the
            // sum and the number of rows behind it. The row with -2147483647 adds 0 but still
            // counts, so E in 2001 is 150 + 0 = 150 from 2 rows, and the grand total is 150 + 0 +
            // 25 = 175 from 3.
            EXPECT_EQ(cells.str(),
                      "#quorcube 1\n#dimensions r;t\n#measures m\n"
                      "@;2001:Q1;150;1\n@;2001:Q2;0;1\n@;2001;150;2\n@;2002:Q1;25;1\n@;2002;25;1\n@;@;175;3\n"
                      "E;2001:Q1;150;1\nE;2001:Q2;0;1\nE;2001;150;2\nE;@;150;2\n"
                      "W;2002:Q1;25;1\nW;2002;25;1\nW;@;25;1\n")
                << c.name;
            continue;
        }
        EXPECT_TRUE(out.starts_with("error: ")) << c.name << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.name << ": " << out;
        // A refused input must not leave a store behind that could be taken for a finished cube.
        EXPECT_FALSE(fs::exists(dir.dir / "c.cst")) << c.name;
    }
}

// A measure's hundredths are written without printf for plain decimals; the text must be what
// printf's "%.0f" of the value times 100 writes, for every text either path takes.
TEST(CubeMeasures, HundredthsAsPrintfWritesThem) {
    // The reference text. strtod reads as far as a number goes and gives 0 if there is none, so
    // odd texts such as "12abc" or "." have an answer too.
    const auto printf_text = [](const std::string& text) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", std::strtod(text.c_str(), nullptr) * 100.0);
        return std::string(buf);
    };
    // Mixes texts the quick path takes with ones it must decline. Some are hard to round: 0.29 *
    // 100 falls just below 29 in binary and still has to print as 29. printf also keeps the sign
    // of a negative zero, so "-0.00" gives "-0".
    std::vector<std::string> texts = {"0", "-0", "-0.00", "+7", "24.25", "4322.5", "0.01", "-0.01", ".5", "5.",
                                      "-.07", "1234567890123.99", "9999999999999.99", "-9999999999999.99",
                                      "0.29", "1.15", "2.675", "1e3", "12abc", "0x10", "", ".", "-", "1.2.3",
                                      "12345678901234", " 5", "007.5", "00", "-000.10", "+0.5", "-00.07",
                                      "0000000000000.01", "00000000000000", "5.123", "1-2", "--5", "+-5"};
    // Every cent of a few ranges, where binary fractions round one way or the other.
    for (int cents = -300; cents <= 300; ++cents)
        texts.push_back((cents < 0 ? "-" : "") + std::to_string(std::abs(cents) / 100) + "." +
                        std::to_string(std::abs(cents) % 100 / 10) + std::to_string(std::abs(cents) % 10));
    std::srand(7);
    for (int i = 0; i < 20000; ++i) {
        // The remainder keeps the whole part to 13 digits. With two decimals that makes 15
        // significant digits, which a double can still tell apart.
        const long long whole = (static_cast<long long>(std::rand()) << 20 ^ std::rand()) % 10000000000000LL;
        texts.push_back(std::to_string(whole) + "." + std::to_string(std::rand() % 10) +
                        (i % 2 ? std::to_string(std::rand() % 10) : ""));
    }
    int fast = 0;
    for (const std::string& text : texts) {
        std::string out = "x;";
        if (append_hundredths(out, text)) {
            ++fast;
            EXPECT_EQ(out, "x;" + printf_text(text)) << text;
        } else {
            // A declined text must leave the string untouched, so that another form can be
            // appended in its place.
            EXPECT_EQ(out, "x;") << text;
        }
    }
    // The 20,000 random texts and more must take the quick path. Without this check a function
    // that declined everything would pass the loop above.
    EXPECT_GT(fast, 20000);
    // These must be declined: exponents, hex, stray letters, no digits, two points, three
    // decimals, a leading blank, 14 whole digits and misplaced signs. The long row of zeros is
    // declined as well, although its value is 0.
    for (const char* slow : {"1e3", "12abc", "0x10", "", ".", "-", "1.2.3", "2.675", "12345678901234", " 5",
                             "00000000000000", "5.123", "1-2", "--5", "+-5"}) {
        std::string out;
        EXPECT_FALSE(append_hundredths(out, slow)) << slow;
    }
}

}  // namespace
