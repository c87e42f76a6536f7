// PDF, XML and Java report outputs through the real quorsql and quorjava on an install home
// made by scripts/make-home, with a small SALES table of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;
using test_support::output_of;

// Owns a temporary folder that holds the install home, the SQL script and the captured output of
// the latest run. The constructor carries on after a failed setup command, so a test has to check
// ok() before it trusts any run.
class GeneratorHome {
public:
    GeneratorHome() {
        std::string tmpl = (fs::temp_directory_path() / "quorgen-XXXXXX").string();
        base_ = mkdtemp(tmpl.data());
        home_ = base_ / "home";
        const std::string bin = std::string(QUOR_BIN_DIR);
        const std::string quordb = shell_quote(bin + "/quordb") + " --home " + shell_quote(home_.string());
        // The first row carries an ampersand and a tag-like product name, which the PDF, XML and
        // CSV checks look for, each in its own written form.
        std::string sql = "CREATE TABLE SALES (REGION VARCHAR2(12), COUNTRY VARCHAR2(16), PRODUCT VARCHAR2(16), "
                          "QUANTITY NUMBER(4), AMOUNT NUMBER(10,2));\n"
                          "INSERT INTO SALES VALUES ('Americas', 'Brazil', 'AT&T <b>', 16, 950.4);\n";
        // Adds 119 rows, for i from 2 to 120. For example, i = 61 gives Europe, Country5,
        // Product61, 61 and 61.25. With the row before the loop and the one after it the table has
        // 121 rows, the row count expected in the applet page.
        for (int i = 2; i <= 120; ++i)
            sql += "INSERT INTO SALES VALUES ('" + std::string(i <= 60 ? "Americas" : "Europe") + "', 'Country" +
                   std::to_string(i % 7) + "', 'Product" + std::to_string(i) + "', " + std::to_string(i) + ", " +
                   std::to_string(i) + ".25);\n";
        // Wales occurs in no other row, so finding it shows that an output holds the row inserted
        // last. The product has a comma, and the amount is large enough to need a thousands
        // separator.
        sql += "INSERT INTO SALES VALUES ('Europe', 'Wales', 'Last, one', 7, 1234.5);\n";
        std::ofstream(base_ / "sales.sql") << sql;
        // Each step needs the one before it: home, database, account, then the table. The password
        // reaches create-account through its standard input.
        const std::string cmd =
            shell_quote(std::string(QUOR_SOURCE_DIR) + "/scripts/make-home") + " --no-demo --link --bin " +
            shell_quote(bin) + " " + shell_quote(home_.string()) + " >/dev/null 2>&1 && " + quordb +
            " create-database default >/dev/null 2>&1 && printf '%s\\n' secret12 | " + quordb +
            " create-account default DEMO >/dev/null 2>&1 && " + quordb + " run-sql default DEMO " +
            shell_quote((base_ / "sales.sql").string()) + " >/dev/null 2>&1";
        ok_ = std::system(cmd.c_str()) == 0;
        int key = 0;
        // cookie_init gets this home's path before encrypt2 fills coded_, the login text that
        // run() passes to quorsql.
        cookie_init(&key, home_.string());
        encrypt2("DEMO/secret12", coded_);
    }
    ~GeneratorHome() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    bool ok() const { return ok_; }
    fs::path path(const std::string& rel) const { return home_ / rel; }
    // Creates missing parent folders and replaces an existing file, so the caller has to pass the
    // whole new text, as the configuration change at the end of the test does.
    void write(const std::string& rel, const std::string& text) const {
        fs::create_directories((home_ / rel).parent_path());
        std::ofstream(home_ / rel, std::ios::binary | std::ios::trunc) << text;
    }
    // Runs quorsql with its arguments on the command line and an empty standard input, and returns
    // its standard output. The exit status is ignored, so callers tell success from failure by the
    // final result line.
    std::string run(const std::string& definition, const std::string& output) const {
        const fs::path out = base_ / "out";
        const std::string cmd = shell_quote(std::string(QUOR_BIN_DIR) + "/quorsql") + " " +
                                shell_quote(home_.string()) + " " + shell_quote(coded_) + " " +
                                shell_quote(definition) + " " + shell_quote(output) + " 1 </dev/null >" +
                                shell_quote(out.string()) + " 2>/dev/null";
        std::system(cmd.c_str());
        return slurp(out);
    }

private:
    fs::path base_;
    fs::path home_;
    std::string coded_;
    bool ok_ = false;
};

// Builds the same report for each output type. The text in extra goes in just before the out_type
// line, so it must end with a line break or the two lines would run together.
std::string definition(const std::string& out_type, const std::string& extra = "") {
    return "report-start\nreptitle=Sales by region\n"
           "startqry=select region, country, product, quantity, amount from sales\n"
           "startcol=Region;Country;Product;Quantity;Amount\n" +
           extra + "out_type=" + out_type + "\nreport-end\n";
}

TEST(Generators, ReportOutputsThroughTheLauncher) {
    GeneratorHome h;
    ASSERT_TRUE(h.ok());
    const std::string html = "drovenix/user/demo/html/";
    // The numfmt line is what the amounts in the PDF check rest on: 950.4 is expected as 950.40,
    // and 1234.5 as 1,234.50.
    h.write("drovenix/user/demo/rpt/s4.rpt", definition("4", "numfmt=5;2;1;0\n"));
    h.write("drovenix/user/demo/rpt/s11.rpt", definition("11"));
    h.write("drovenix/user/demo/rpt/s7.rpt", definition("7", "startbrk=1;1\nrowpages=50\nrepdate=0\n"));
    h.write("drovenix/user/demo/rpt/s5.rpt", definition("5"));

    // PDF: the result line names the PDF, which holds the titles, the first and last rows.
    EXPECT_EQ(h.run("demo/rpt/s4.rpt", "s4"),
              "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/s4.pdf\nSchedule job ran successfully\n");
    const std::string pdf = h.path(html + "s4.pdf").string();
    // Standard error is included, so a missing tool or an unreadable PDF shows its message when a
    // check below fails.
    const std::string text = output_of("pdftotext -layout " + shell_quote(pdf) + " - 2>&1");
    for (const char* s : {"Sales by region", "Region", "Amount", "AT&T <b>", "950.40", "Last, one", "1,234.50"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_NE(output_of("pdfinfo " + shell_quote(pdf) + " 2>&1").find("Pages:           3\n"), std::string::npos);
    // The definition read from the file got its widths line.
    EXPECT_NE(slurp(h.path("drovenix/user/demo/rpt/s4.rpt")).find("report-end\ncollen=13;17;17;8;15;\n"),
              std::string::npos);
    // The page renders.
    const std::string png = h.path(html + "page").string();
    EXPECT_EQ(std::system(("pdftoppm -r 30 -f 1 -l 1 -png " + shell_quote(pdf) + " " + shell_quote(png)).c_str()), 0);

    // XML: well-formed, the data escaped.
    EXPECT_EQ(h.run("demo/rpt/s11.rpt", "s11"),
              "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/s11.xml\nSchedule job ran successfully\n");
    // xmllint with --noout prints nothing for a well-formed file, so an empty text is the passing
    // result.
    EXPECT_EQ(output_of("xmllint --noout " + shell_quote(h.path(html + "s11.xml").string()) + " 2>&1"), "");
    EXPECT_NE(slurp(h.path(html + "s11.xml")).find("<value column=\"3\">AT&amp;T &lt;b&gt;</value>"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(h.path(html + "s11.xml_log")));
    // Output type 11 must leave its XML without a PDF beside it.
    EXPECT_FALSE(fs::exists(h.path(html + "s11.pdf")));

    // Output type 7: the pages, the CSV twin and the PDF.
    // A spreadsheet output type: the page is announced by its coded link.
    const std::string s7 = h.run("demo/rpt/s7.rpt", "s7");
    // Just the start of the link is compared, since the part after the question mark is coded.
    EXPECT_EQ(s7.rfind("Connected\n\nhtmlfile=cgi-bin/quorhtml61?", 0), 0u) << s7;
    EXPECT_TRUE(s7.ends_with("\nSchedule job ran successfully\n")) << s7;
    for (const char* f : {"s7.html", "s7__1.htm", "s7__last.htm", "s7.csv", "s7.pdf"})
        EXPECT_TRUE(fs::exists(h.path(html + f))) << f;
    EXPECT_NE(output_of("pdftotext " + shell_quote(h.path(html + "s7.pdf").string()) + " - 2>&1").find("Wales"),
              std::string::npos);

    // Output type 5: the cache, the definition and the applet page.
    EXPECT_EQ(h.run("demo/rpt/s5.rpt", "s5"),
              "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/s5.html\nSchedule job ran successfully\n");
    // The cache keeps the data raw: the product is not escaped, and the amount stays 950.4 with no
    // trailing zero.
    EXPECT_EQ(slurp(h.path(html + "s5.csv")).rfind("Americas,Brazil,AT&T <b>,16,950.4\nAmericas,", 0), 0u);
    const std::string page = slurp(h.path(html + "s5.html"));
    EXPECT_NE(page.find("<param name=rowcount value=121>"), std::string::npos) << page;
    EXPECT_NE(page.find("<param name=rptfile value=\"/quorvmb/drovenix/user/demo/rpt/s5.rpt\">"), std::string::npos)
        << page;

    // A generator that fails makes the run fail with its log line.
    std::string cfg = slurp(h.path("drovenix/admin/vembsql.cfg"));
    // The setting is appended to the home's configuration and stays there for later runs, so this
    // case has to come after the ones that need a working generator.
    h.write("drovenix/admin/vembsql.cfg", cfg + "CLASS_RPTFILEGEN=no.such.Generator\n");
    // The definition is the one that succeeded as s4, so the changed setting alone accounts for
    // the failure. The new output name lets the next check show that no PDF was left.
    EXPECT_EQ(h.run("demo/rpt/s4.rpt", "bad"),
              "Connected\nError: QUOR-0796: error: class not found: no.such.Generator\nSchedule job ran unsuccessfully\n");
    EXPECT_FALSE(fs::exists(h.path(html + "bad.pdf")));
}

}  // namespace
