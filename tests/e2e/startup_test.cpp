// The quorsql program started as its callers start it, on an install home made by
// scripts/make-home. Standard output is the protocol: it is compared exactly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"
#include "support/install_home.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

using Result = test_support::RunResult;

// Each test builds its own home and asserts ok() before using it, so files and settings changed in
// one test don't reach another.
class InstallHome : public test_support::InstallHome {
public:
    // demo: a copy of the suite's demo home; without it no log-in succeeds.
    explicit InstallHome(bool demo = true) : test_support::InstallHome(demo ? Kind::demo : Kind::bare, "quore2e") {}

    // Hides the inherited run, fixing its middle argument to an empty string so that tests pass
    // just arguments and, if needed, an environment. The call inside must name the base class: the
    // unqualified name would find this two-parameter version only.
    Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const {
        return test_support::InstallHome::run(args, "", env);
    }

    // A definition file below the users' folders.
    void write_definition(const std::string& rel, const std::string& text) const {
        // rel starts with the owner's folder: "demo/rpt/x.rpt" becomes
        // drovenix/user/demo/rpt/x.rpt in the home.
        write("drovenix/user/" + rel, text);
    }
};

// Starts with a line break and ends with a blank, not a newline, so output that stops at a prompt
// has no final newline and two prompts in a row leave a line holding just the first.
const std::string PROMPT = "\nQUORSQL> ";
// A minimal report that runs: the block has to be closed by report-end, as a definition cut short
// before it counts as a failed job.
const std::string REPORT = "report-start\nstartqry=select * from emp\nreport-end\n";

}  // namespace

TEST(StartUp, ArgumentCount) {
    InstallHome h;
    ASSERT_TRUE(h.ok());
    struct Case {
        std::vector<std::string> args;
        // The count in the message includes the program name, so it is one more than args holds:
        // no arguments give 1, four give 5. A single HOME= argument is counted and refused too,
        // whereas InteractiveRun shows a single QUORHOME= argument being accepted.
        int count;
    } cases[] = {
        {{"a", "b"}, 3},
        {{}, 1},
        {{"HOME=" + h.home()}, 2},
        {{h.home(), "l", "d", "o"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Result r = h.run(c.args);
        EXPECT_EQ(r.out, PROMPT + "Connection Failed:QUOR-0000:quorsql command error, number of command = " +
                             std::to_string(c.count) + " not 6.(alloc_space)\n" + PROMPT);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(StartUp, ConfigurationAndKeyFailures) {
    struct Case {
        const char* name;
        std::string config;  // replaces the file; "-" removes it
        bool remove_key;
        std::string expected;
    } cases[] = {
        {"no CGIPATH", "CLASSPATH=/c\nJAVAPATH=/j\n", false,
         PROMPT + "Error: QUOR-0178: VembSQL Configuration file error CGIPATH has not set, Driver exited\n" + PROMPT +
             PROMPT},
        {"ENCODE_URL without HTTP_PATH", "CGIPATH=/cgi\nENCODE_URL=yes\n", false,
         PROMPT + "Error: QUOR-0177: VembSQL Configuration file error HTTP_PATH has not set, Driver exited\n" +
             PROMPT + PROMPT},
        {"no JAVAPATH", "CGIPATH=/cgi\nCLASSPATH=/c\n", false,
         PROMPT +
             "Error: QUOR-0175: VembSQL Configuration file error javapath or classpath not found, Driver exited\n" +
             PROMPT + PROMPT},
        {"no configuration file", "-", false,
         PROMPT + "Error: QUOR-0174: VembSQL Configuration file not found, Driver exited\n" + PROMPT + PROMPT},
    };
    // A fresh home for each case keeps one case's rewritten or deleted configuration away from the
    // next. A bare home is enough, since the expected output stops at the configuration error and
    // never reaches a log-in; the login "x" is just a filler.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHome h(false);
        ASSERT_TRUE(h.ok());
        // Truncating drops all settings the home came with, so the case's text is the whole
        // configuration. The stream is a temporary that closes at the end of its statement, which
        // puts the text on disk before the program starts.
        if (c.config == "-") fs::remove(h.path("drovenix/admin/vembsql.cfg"));
        else std::ofstream(h.path("drovenix/admin/vembsql.cfg"), std::ios::trunc) << c.config;
        Result r = h.run({h.home(), "x", "x.rpt", "out", "1"});
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.status, 1);
    }
    // A new home with its configuration intact, so that the key is the one thing wrong. Unlike the
    // configuration errors, this message is expected with no prompt around it.
    InstallHome h(false);
    ASSERT_TRUE(h.ok());
    fs::remove(h.path("server/quorkey"));
    Result r = h.run({h.home(), "x", "x.rpt", "out", "1"});
    EXPECT_EQ(r.out, "Error: the installation key file " + h.home() +
                         "/server/quorkey is missing or is not 16 hexadecimal digits, driver terminated\n");
    EXPECT_EQ(r.status, 1);
}

TEST(BatchRun, StatusLinesAndArgumentForms) {
    InstallHome h;
    ASSERT_TRUE(h.ok());
    // Run modes 1, 6 and 7 are given this coded form, mode 2 the plain user/password. Swapping
    // them is a case of its own below: a plain login in mode 1 ends as "No password".
    const std::string coded = h.coded_login();
    const std::string user_tree = h.home() + "/drovenix/user/demo";
    // The blanks in this name are the point: the first case passes it as two arguments, "a b and
    // c", and the program has to join them at the quotes to find the file.
    h.write_definition("demo/rpt/a b c", REPORT);
    h.write_definition("demo/rpt/x.rpt", REPORT);
    h.write_definition("fin/rpt/x.rpt", REPORT);
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the home
        // Compared whole. The stamped name contains 20240305, so these cases hold only if the
        // program sees 5 March 2024 as its date.
        std::string out;
        // Empty means standard error is not looked at; otherwise the text may stand anywhere in
        // it.
        std::string err_contains;
        int status = -1;  // -1: not looked at
    } cases[] = {
        {"quoted definition over two arguments, stamped output name",
         {coded, "\"a b", "c\"", "report_$DATE$", "1"},
         "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/report_20240305.html\n"
         "Schedule job ran successfully\n",
         ""},
        {"run mode 2 takes the login as given and writes to the temporary folder",
         {h.demo_login(), "fin/rpt/x.rpt", "my report.html", "2"},
         "Connected\n\nhtmlfile=quorvmb/drovenix/tmp/my.html\nSchedule job ran successfully\n", ""},
        {"run mode 7 passes the PDF flag",
         {coded, "x.rpt", "out", "7"},
         "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/out.pdf\nSchedule job ran successfully\n", ""},
        {"definition file missing: a failed job, its reason on standard error",
         {coded, "nothing.rpt", "out", "1"},
         "Connected\nError: QUOR-0184: " + user_tree + "/rpt/nothing.rpt Not Found (get_command)\n"
         "Schedule job ran unsuccessfully\n",
         "quorsql: Error: QUOR-0184: " + user_tree + "/rpt/nothing.rpt Not Found (get_command)\n", 1},
        {"definition outside the users' folders is named as asked for",
         {coded, "/etc/passwd", "out", "1"},
         "Connected\nError: QUOR-0184: /etc/passwd Not Found (main)\nSchedule job ran unsuccessfully\n",
         "quorsql: Error: QUOR-0184: /etc/passwd Not Found (main)\n", 1},
        {"login without password",
         {"demo", "x.rpt", "out", "2"},
         "Connection Failed: Error: QUOR-0152: No password\nSchedule job ran unsuccessfully\n",
         ""},
        {"a plain login where the coded one belongs: where to get the coded one",
         {h.demo_login(), "x.rpt", "out", "1"},
         "Connection Failed: Error: QUOR-0152: No password\nSchedule job ran unsuccessfully\n",
         "quorsql: Error: QUOR-0152: No password; run mode 1 takes the login in its coded form, as bin/quorcode "
         "prints it\n",
         1},
        {"quote never closed",
         {coded, "\"a", "b", "out", "1"},
         "Connection Failed:QUOR-0315:quorsql command error, number of command = 7 not 6 or 7.(main)\n" + PROMPT,
         ""},
        {"recipient list with ; runs nothing, and says so",
         {coded, "x.rpt", "out", "1", "a@b;c@d"},
         "Error: the recipient list \"a@b;c@d\" holds \";\": nothing was run and no mail can be sent to it\n" +
             PROMPT,
         ""},
        {"owner that is not a plain name",
         {coded, "../x.rpt", "out", "1"},
         "Connected\nError: the document-tree owner \"..\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n",
         ""},
        {"output name with a folder",
         {coded, "x.rpt", "../../etc/out", "1"},
         "Connected\nError: the output name \"../.\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n",
         ""},
        {"image chart of a missing definition (the script folder is made first)",
         {coded, "img=nobody/x.cht", "pic", "1"},
         "Connected\nError: QUOR-0237: nobody/x.cht Not Found(parse_img)(parse_img)\nSchedule job ran unsuccessfully\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The home goes first. A case with four arguments thus makes five, or six with the program
        // name, the usual count; a quoted name split in two or a recipient list makes seven.
        std::vector<std::string> args = {h.home()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = h.run(args);
        EXPECT_EQ(r.out, c.out);
        if (!c.err_contains.empty()) {
            EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
        }
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status);
        }
    }
}

TEST(BatchRun, WrongPasswordIsAFailedJob) {
    InstallHome h;
    ASSERT_TRUE(h.ok());
    // The login has the form user/password; the part before the first slash is kept so that only
    // the password is wrong.
    std::string user = h.demo_login().substr(0, h.demo_login().find('/'));
    Result r = h.run({h.home(), user + "/wrong", "x.rpt", "out", "2"});
    // rfind with position 0 can match at the very start only, so this tests a prefix. What follows
    // it is left open.
    EXPECT_EQ(r.out.rfind("Connection Failed: Error: QUOR-0151: Connection Failed: \n ", 0), 0u) << r.out;
    // 32 is the length of the status line with its newline, so this checks the very end of the
    // output.
    EXPECT_EQ(r.out.substr(r.out.size() - 32), "Schedule job ran unsuccessfully\n");
}

TEST(BatchRun, StampingFollowsTheCompatibilityBit) {
    struct Case {
        // Added to the configuration of the one home all cases share, where it stays. The case
        // that relies on the default must therefore come first, before RPT_COMPATIBILITY=0 is
        // added.
        const char* config;
        const char* output;
        // The end of the announced path; its newline makes sure nothing follows the name. By
        // default $DATE$ is replaced, and with an x behind it the time is added: 20240305_100506.
        // With the setting at 0 the token stays as it is and __03-05-2024 goes in before .html,
        // which is not doubled when the name already has it.
        const char* repname;
    } cases[] = {
        {"", "report_$DATE$x", "/html/report_20240305_100506.html\n"},
        {"RPT_COMPATIBILITY=0", "report_$DATE$", "/html/report_$DATE$__03-05-2024.html\n"},
        {"RPT_COMPATIBILITY=0", "report.html", "/html/report__03-05-2024.html\n"},
    };
    InstallHome h;
    ASSERT_TRUE(h.ok());
    h.write_definition("demo/rpt/x.rpt", REPORT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        h.append_config(c.config);
        Result r = h.run({h.home(), h.coded_login(), "x.rpt", c.output, "1"});
        EXPECT_NE(r.out.find(c.repname), std::string::npos) << r.out;
    }
}

TEST(BatchRun, MessagesFollowTheLanguage) {
    struct Case {
        const char* name;
        bool with_file;
        std::string out;
    } cases[] = {
        {"German message file", true, "Connection Failed: Kein Passwort\nSchedule job ran unsuccessfully\n"},
        {"no German file: built-in texts", false,
         "Connection Failed: Error: QUOR-0152: No password\nSchedule job ran unsuccessfully\n"},
    };
    // A bare home will do: the login "demo" has no password, so each run fails before a log-in
    // could succeed.
    InstallHome h(false);
    ASSERT_TRUE(h.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.append_config("LOCALE_LANGUAGE=de");
        // Clears the file left by the previous case, without which the built-in texts would not be
        // tested. Removing a file that isn't there is no error.
        fs::remove(h.path("server/quorsql_de.msg"));
        // The entry SQ0152 replaces the entire built-in text, "Error: QUOR-0152: " included, while
        // "Connection Failed: " stays in front of it.
        if (c.with_file) std::ofstream(h.path("server/quorsql_de.msg")) << "SQ0152=Kein Passwort\n";
        Result r = h.run({h.home(), "demo", "x.rpt", "out", "2"});
        EXPECT_EQ(r.out, c.out);
    }
    // Comes after the earlier LOCALE_LANGUAGE=de lines, so the test relies on the last setting
    // winning. The code becomes part of a file name, as in quorsql_de.msg, which is why ".." has
    // to be refused; the run ends there, without reaching the password error.
    h.append_config("LOCALE_LANGUAGE=..");
    Result r = h.run({h.home(), "demo", "x.rpt", "out", "2"});
    EXPECT_EQ(r.out,
              "Error: the language code \"..\" is not a plain name; the message file cannot be chosen(init_nls)\n"
              "Schedule job ran unsuccessfully\n");
    EXPECT_EQ(r.status, 1);
}

TEST(InteractiveRun, EndsWithThePrompt) {
    InstallHome h(false);
    ASSERT_TRUE(h.ok());
    // One argument instead of the batch form's five: the home behind QUORHOME= starts an
    // interactive session, which shows a single prompt and ends with status 0.
    Result r = h.run({"QUORHOME=" + h.home()});
    EXPECT_EQ(r.out, PROMPT);
    EXPECT_EQ(r.status, 0);
}

// Run mode 6: the definition is a SELECT; the finished page follows the result line on
// standard output, and the output name is taken exactly as given.
TEST(BatchRun, QueryModePrintsThePage) {
    InstallHome h;
    ASSERT_TRUE(h.ok());
    Result r = h.run({h.home(), h.coded_login(), "select ename, sal from emp where deptno = 10 order by ename",
                      "q.v1", "6"});
    // The dot in q.v1 must not be taken for an extension: .html is added behind the full name.
    const std::string head = "Connected\n\nhtmlfile=quorvmb/drovenix/tmp/q.v1.html\n<HTML>\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    // Covers two rows at once: the order by puts CLARK before KING, and the numeric salary is
    // right-aligned while names are not.
    EXPECT_NE(r.out.find("<TD>CLARK</TD><TD ALIGN=RIGHT>2450</TD></TR>\n<TR>\n<TD>KING</TD>"), std::string::npos)
        << r.out;
    // 38 is 8 characters for the closing tag line plus 30 for the status line, so nothing may come
    // between page and status.
    EXPECT_EQ(r.out.substr(r.out.size() - 38), "</HTML>\nSchedule job ran successfully\n");
}

// The page of a query run is written below the document root and read back from there, also
// when the root is a folder apart from the install home.
TEST(BatchRun, QueryModeWithADocumentRootApart) {
    InstallHome h;
    ASSERT_TRUE(h.ok());
    // Beside the install home, not within it, so a path built from the wrong root leads to a
    // different file.
    const fs::path docroot = h.base() / "docroot";
    fs::create_directories(docroot);
    fs::copy(h.path("drovenix"), docroot / "drovenix", fs::copy_options::recursive);
    // Empties the home's own temporary folder but keeps it in place: a page written under the
    // wrong root would succeed there and be caught by the last check.
    fs::remove_all(h.path("drovenix/tmp"));
    fs::create_directories(h.path("drovenix/tmp"));
    h.append_config("DOCHOME=" + docroot.string() + "\nHTTP_PATH=http://localhost");
    Result r = h.run({h.home(), h.coded_login(), "select ename from emp where deptno = 10 order by ename", "q", "6"});
    // The announced page, then the page itself.
    EXPECT_EQ(r.out.rfind("Connected\n\nhtmlfile=", 0), 0u) << r.out;
    // "Connected", two newlines and "htmlfile=" are 20 characters, so the search starts at the
    // announced address and finds the end of its line. The address itself is not compared.
    const std::size_t line_end = r.out.find('\n', 20);
    // Has to stop the test: substr below would throw if given npos.
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_EQ(r.out.substr(line_end, 8), "\n<HTML>\n") << r.out;
    EXPECT_NE(r.out.find("<TD>CLARK</TD>"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 38), "</HTML>\nSchedule job ran successfully\n") << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Could not locate"), std::string::npos) << r.out;
    // Both checks are needed: the page exists under the document root, and no second copy was
    // written under the install home.
    EXPECT_TRUE(fs::exists(docroot / "drovenix/tmp/q.html"));
    EXPECT_FALSE(fs::exists(h.path("drovenix/tmp/q.html")));
}
