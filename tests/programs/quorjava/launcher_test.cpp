// The generator launcher: its command line, its readers and writers, and the built program
// making PDF and XML files that the usual tools read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cachefile.h"
#include "celltext.h"
#include "launcher.h"
#include "reportdef.h"
#include "reportfile.h"
#include "support/files.h"

namespace {

using test_support::slurp;
using test_support::output_of;
using test_support::shell_word;

namespace fs = std::filesystem;

// A folder of its own for one test, made on construction and removed with everything in it on
// destruction, so the files written in it need no clean-up of their own.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string;
        // dir_ takes its own copy of the name before t goes away.
        std::string t = (fs::temp_directory_path() / "quorjava-XXXXXX").string();
        dir_ = mkdtemp(t.data());
    }
    ~TempDir() {
        // With an error_code, remove_all does not throw on a file system error; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Only joins the name to the folder and creates nothing, so it also serves for output files
    // that must not exist yet.
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

TEST(Launcher, CommandLines) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        int rc;
        std::string classpath;
        std::string class_name;
        std::vector<std::string> args;
        std::string error;
    };
    // The class name ends the launcher's own options: in the third case the -cp after x.Y stays an
    // argument, so args is "-cp", "z" and the class path stays empty.
    const std::vector<Case> cases = {
        {"-cp", {"-cp", "/a:/b", "x.Y", "1", "2"}, 0, "/a:/b", "x.Y", {"1", "2"}, ""},
        {"-classpath", {"-classpath", "/c", "x.Y"}, 0, "/c", "x.Y", {}, ""},
        {"properties and other options", {"-Dlang=de", "-Xmx64m", "-server", "x.Y", "-cp", "z"}, 0, "", "x.Y",
         {"-cp", "z"}, ""},
        {"an option without its value", {"-cp"}, -1, "", "", {}, "option -cp needs a value"},
        {"no class", {"-cp", "/c"}, -1, "", "", {}, "no class name given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation call;
        std::string error;
        EXPECT_EQ(parse_command_line(c.words, call, error), c.rc);
        EXPECT_EQ(error, c.error);
        // After a refusal only the return code and the message count; what is left in call is not
        // looked at.
        if (c.rc != 0) continue;
        EXPECT_EQ(call.classpath, c.classpath);
        EXPECT_EQ(call.class_name, c.class_name);
        EXPECT_EQ(call.args, c.args);
    }
    Invocation call;
    std::string error;
    // A -D word splits at its "=": -Dlanguage=de gives language and de, while -Dflag, which has
    // none, gives flag with an empty value. The properties keep the order of the command line.
    ASSERT_EQ(parse_command_line({"-Dlanguage=de", "-Dflag", "k"}, call, error), 0);
    ASSERT_EQ(call.properties.size(), 2u);
    EXPECT_EQ(call.properties[0], std::make_pair(std::string("language"), std::string("de")));
    EXPECT_EQ(call.properties[1], std::make_pair(std::string("flag"), std::string("")));
    // The lookup takes the whole dotted name: the package part alone finds nothing.
    EXPECT_NE(find_class("tavrin.lumenquill.RenderMgr"), nullptr);
    EXPECT_EQ(find_class("tavrin.lumenquill"), nullptr);
}

TEST(Launcher, CacheRecords) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<std::string>> records;
    };
    // Inside quotes a comma, a line feed and a lone carriage return are data, and a doubled quote
    // is one quote. Outside them "\r\n" ends a record and leaves no "\r" in the last field. A
    // comma before the line end still opens a field, so "a,b," has three.
    const std::vector<Case> cases = {
        {"plain and empty last field", "a,b,\n1,2,3\n", {{"a", "b", ""}, {"1", "2", "3"}}},
        {"quoted comma, quote and line breaks", "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rhere\"\n",
         {{"x,y", "say \"hi\"", "two\nlines", "cr\rhere"}}},
        {"a last line without its end", "a,b", {{"a", "b"}}},
        {"CRLF line ends", "a\r\nb\r\n", {{"a"}, {"b"}}},
        {"an empty line is one empty field", "\nx\n", {{""}, {"x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode "r" never writes to the buffer, so casting away const does no harm. The size leaves
        // out the string's closing zero, which would otherwise be read as data.
        std::FILE* f = fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
        ASSERT_NE(f, nullptr);
        CacheReader reader(f);
        std::vector<std::vector<std::string>> got;
        // One vector serves for all records, so next() has to replace its contents: fields kept
        // from the record before would show up in the comparison.
        std::vector<std::string> fields;
        while (reader.next(fields)) got.push_back(fields);
        std::fclose(f);
        EXPECT_EQ(got, c.records);
    }
}

TEST(Launcher, DefinitionAndTexts) {
    ReportDefinition def;
    parse_report_definition(
        "report-start\nreptitle=Sales\x7f by region\nstartqry=select a, b from t\nstartcol=Region;Amount;\n"
        "numfmt=2;2;1;1\ndatefmt=3;1\nreport-end\ncollen=9;43;\n",
        def);
    // A \x7f byte in a value comes out as ";", the character that separates fields. The trailing
    // ";" of startcol and collen adds no empty entry, and collen is read although it stands after
    // report-end.
    EXPECT_EQ(def.title, "Sales; by region");
    EXPECT_EQ(def.labels, (std::vector<std::string>{"Region", "Amount"}));
    EXPECT_EQ(def.widths, (std::vector<int>{9, 43}));
    ASSERT_EQ(def.numbers.size(), 1u);
    EXPECT_EQ(def.numbers[0].column, 2);
    ASSERT_EQ(def.dates.size(), 1u);

    // A cross-tab's cache starts with its header rows; its numbers come formatted.
    struct Crosstab {
        std::string text;
        int header_rows;
    };
    // Axis lines give header rows only in a cross-tab: the last case has axis1 and axis3 too, but
    // opens with report-start and gets none.
    const std::vector<Crosstab> crosstabs = {
        {"cross-start\nstartqry=select a, b, c, d from t\naxis1=A\naxis3=B;C\naxis2=x;D\nnumfmt=1;2;1;1\n"
         "cross-end\n",
         3},
        {"cross-start\naxis1=A;B\naxis3=C\nneedheader=0\ncross-end\n", 1},
        {"pcross-start\naxis1=\naxis3=B;C\ncross-end\n", 1},
        {"report-start\naxis1=A\naxis3=B\nreport-end\n", 0},
    };
    for (const Crosstab& c : crosstabs) {
        ReportDefinition x;
        parse_report_definition(c.text, x);
        EXPECT_EQ(x.header_rows, c.header_rows) << c.text;
        if (c.header_rows > 0) {
            // The first case has a query of four columns and a numfmt line, so these checks show
            // that a cross-tab takes neither labels nor number formats from them.
            EXPECT_TRUE(x.labels.empty()) << c.text;
            EXPECT_TRUE(x.numbers.empty()) << c.text;
        }
    }

    struct Names {
        std::string sql;
        std::vector<std::string> names;
    };
    // A name is the alias if there is one, else the column without its table, else the expression
    // without spaces, in upper case: s.amount gives AMOUNT, sum(amount) total gives TOTAL. Commas
    // inside parentheses or quotes split nothing, so substr(name, 1, 3) is one column.
    const std::vector<Names> selects = {
        {"select region, s.amount from sales s", {"REGION", "AMOUNT"}},
        {"SELECT DISTINCT sum(amount) total, count(*) AS n, 'a,b' x FROM t", {"TOTAL", "N", "X"}},
        {"select substr(name, 1, 3) from t", {"SUBSTR(NAME,1,3)"}},
        {"update t set a = 1", {}},
    };
    for (const Names& n : selects) EXPECT_EQ(select_list_names(n.sql), n.names) << n.sql;

    struct Number {
        std::string value;
        NumberFormat format;
        std::string shown;
    };
    // Decimals are padded or rounded, not cut: 1234.5 at two places gives 1,234.50, and
    // -1234567.891 at one place ends in ,9 where cutting would leave ,8. A value that is no number
    // passes through unchanged.
    const std::vector<Number> numbers = {
        {"1234.5", {1, 2, 1, 1}, "$1,234.50"},
        {"-1234567.891", {1, 1, 2, 0}, "-1.234.567,9"},
        {"7", {1, 0, 0, 6}, "\xe2\x82\xac 7"},
        {"n/a", {1, 2, 1, 0}, "n/a"},
    };
    for (const Number& n : numbers) {
        std::string out;
        format_number_text(n.value, n.format, out);
        EXPECT_EQ(out, n.shown) << n.value;
    }
    for (const char* s : {"1", "-2.5", " 3 ", "1e3"}) EXPECT_TRUE(is_number_text(s)) << s;
    // strtod would accept 0x10, inf and nan, so a check that rested on it alone would let them
    // through.
    for (const char* s : {"", "abc", "0x10", "inf", "nan", "1-2x"}) EXPECT_FALSE(is_number_text(s)) << s;

    std::string x;
    // In element text a double quote may stay. The byte \x01, which XML 1.0 cannot hold, is
    // dropped, and \xe9, not valid UTF-8 by itself, is read as Latin-1 and written as two bytes.
    xml_escape("AT&T <b>\"q\"\x01\xe9", false, x);
    EXPECT_EQ(x, "AT&amp;T &lt;b&gt;\"q\"\xc3\xa9");
    x.clear();
    // In an attribute a bare quote would end the value, and a parser turns a raw line feed into a
    // space, so both are written as references.
    xml_escape("a\"b\nc", true, x);
    EXPECT_EQ(x, "a&quot;b&#10;c");
}

// The built program on files.
class Program : public ::testing::Test {
protected:
    // Each argument is quoted for the shell and so arrives as one word. Error output is folded
    // into the returned text, so an expected "" means the program said nothing on either stream.
    std::string run(const std::vector<std::string>& args, int* status) {
        std::string cmd = shell_word(std::string(QUOR_BIN_DIR) + "/quorjava");
        for (const std::string& a : args) cmd += " " + shell_word(a);
        return output_of(cmd + " 2>&1", status);
    }
    // googletest builds a new fixture for each test, so no test sees another's files.
    TempDir dir;
};

TEST_F(Program, UnknownClassAndBadArguments) {
    // Starts as success, so the first check for failure cannot pass unless the run has set it.
    int status = 0;
    EXPECT_EQ(run({"-cp", "/x", "no.such.Class", "a"}, &status), "error: class not found: no.such.Class\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(run({"-classpath", "/x", "tavrin.lumenquill.RenderMgr", "u", "/nonexistent.rpt", "/n.csv", "/h",
                   (dir / "o.pdf").string(), "4"},
                  &status),
              "error: cannot read the report definition /nonexistent.rpt\n");
    EXPECT_NE(status, 0);
    EXPECT_FALSE(fs::exists(dir / "o.pdf"));
}

TEST_F(Program, PdfOfAThousandRows) {
    std::ofstream(dir / "r.rpt") << "report-start\nreptitle=Regional sales\nstartqry=select region, city, amount from s\n"
                                    "startcol=Region;City;Amount\nnumfmt=3;2;1;0\nreport-end\ncollen=13;17;15;\n";
    {
        // The inner block closes the stream, which writes out its buffer before the program reads
        // the file. Row 1 ends in 10.5 and row 1000 in 10000.5, shown below as 10.50 and
        // 10,000.50.
        std::ofstream csv(dir / "r.csv");
        for (int i = 1; i <= 1000; ++i) csv << "Region" << i << ",\"City, " << i << "\"," << i * 10 << ".5\n";
    }
    int status = -1;
    EXPECT_EQ(run({"-cp", "/x", "tavrin.lumenquill.RenderMgr", "demo", (dir / "r.rpt").string(),
                   (dir / "r.csv").string(), "/h", (dir / "r.pdf").string(), "4"},
                  &status),
              "");
    EXPECT_EQ(status, 0);
    const std::string info = output_of("pdfinfo " + shell_word((dir / "r.pdf").string()) + " 2>&1");
    EXPECT_NE(info.find("Pages:           19\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Regional sales\n"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    const std::string text = output_of("pdftotext -layout " + shell_word((dir / "r.pdf").string()) + " - 2>&1");
    // "Region1 " and "City, 1 " end in a space so that Region10 or City, 1000 cannot stand in for
    // the first row.
    for (const char* s : {"Regional sales", "Region", "City", "Amount", "Region1 ", "City, 1 ", "10.50",
                          "Region1000", "City, 1000", "10,000.50", "Page 1 of 19", "Page 19 of 19"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // Column titles on every page.
    std::size_t titles = 0;
    // Neither the rows nor the report title contain "Amount", so each hit is a column title: 19
    // hits for 19 pages.
    for (std::size_t at = text.find("Amount"); at != std::string::npos; at = text.find("Amount", at + 1)) ++titles;
    EXPECT_EQ(titles, 19u);
}

TEST_F(Program, WideReportsTurnTheirPages) {
    // With no startcol line the column titles have to come from the query's select list.
    std::ofstream(dir / "w.rpt") << "report-start\nstartqry=select a, b, c, d, e, f, g, h from t\nreport-end\n";
    std::ofstream(dir / "w.csv") << std::string(30, 'a') + "," + std::string(30, 'b') + "," + std::string(30, 'c') +
                                        "," + std::string(30, 'd') + ",1,2,3,4\n";
    int status = -1;
    EXPECT_EQ(run({"-cp", "/x", "tavrin.lumenquill.RenderMgr", "demo", (dir / "w.rpt").string(),
                   (dir / "w.csv").string(), "/h", (dir / "w.pdf").string(), "4"},
                  &status),
              "");
    const std::string info = output_of("pdfinfo " + shell_word((dir / "w.pdf").string()) + " 2>&1");
    EXPECT_NE(info.find("Page size:       841.89 x 595.276 pts (A4)"), std::string::npos) << info;
    const std::string text = output_of("pdftotext " + shell_word((dir / "w.pdf").string()) + " - 2>&1");
    // The data has no capital H, so this finds the title of the eighth and last column.
    EXPECT_NE(text.find("H"), std::string::npos);
}

TEST_F(Program, XmlThatParses) {
    std::ofstream(dir / "x.rpt") << "report-start\nreptitle=A <b>bold</b> & title\nstartcol=Company;Note\nreport-end\n";
    std::ofstream(dir / "x.csv") << "AT&T,<b>\n\"line\nbreak\",\"q\"\"uote\"\nplain,\n";
    for (const char* type : {"11", "12"}) {
        SCOPED_TRACE(type);
        int status = -1;
        // Without this, a second run that wrote nothing would be checked against the first type's
        // file.
        fs::remove(dir / "x.xml");
        EXPECT_EQ(run({"-classpath", "/x", "tavrin.lumenquill.RenderMgr", "demo", (dir / "x.rpt").string(),
                       (dir / "x.csv").string(), "/h", (dir / "x.xml").string(), type},
                      &status),
                  "");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output_of("xmllint --noout " + shell_word((dir / "x.xml").string()) + " 2>&1"), "");
        // xmllint prints text nodes in escaped form but the result of string() as plain text, so
        // the values are expected with &amp; and the title with its bare characters.
        const std::string values = output_of("xmllint --xpath '//row[1]/value/text()' " +
                                             shell_word((dir / "x.xml").string()) + " 2>&1");
        EXPECT_EQ(values, "AT&amp;T\n&lt;b&gt;\n");
        const std::string title = output_of("xmllint --xpath 'string(/report/@title)' " +
                                            shell_word((dir / "x.xml").string()) + " 2>&1");
        EXPECT_EQ(title, "A <b>bold</b> & title\n");
        // The row "plain," has an empty second field, which becomes an empty element with its
        // column number and is not left out.
        EXPECT_NE(slurp(dir / "x.xml").find("<value column=\"2\"/>"), std::string::npos);
    }
}

}  // namespace
