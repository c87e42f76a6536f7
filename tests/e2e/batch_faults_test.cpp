// Batch and interactive runs of quorsql on a small install home, for what a run must not
// lose or misreport: a procedure call before the block, failures that end the run, outputs
// that could not be written and names that lead out of the document tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";

}  // namespace

// A procedure called before the block runs first; the block's own SELECT then sees its effect.
TEST(BatchFaults, ProcedureBeforeTheBlock) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/raise.rpt",
            "report-start\nspblk=DEMO.RAISE_SAL(10, 10)\n"
            "startqry=select ename, sal from emp where deptno = 10 order by ename\nreport-end\n");
    const Result r = h.batch("raise.rpt", "raise");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/raise.html\n" + OK) << r.err;
    const std::string page = h.read("drovenix/user/demo/html/raise.html");
    EXPECT_NE(page.find("2695"), std::string::npos) << page;  // CLARK's 2450 raised by 10 percent
    EXPECT_EQ(page.find("2450"), std::string::npos) << page;
}

// A link at an output's name (here to a device that is always full) is replaced by the
// output, never written through; a full disk itself is in the replacement tests.
TEST(BatchFaults, OutputsReplaceALinkAtTheirName) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string html = "drovenix/user/demo/html/";
    fs::create_directories(h.path(html));
    struct Case {
        const char* name;
        std::string definition;
        std::string linked_file;  // made a link to /dev/full
    } cases[] = {
        {"the CSV twin", "report-start\nout_type=1\nstartqry=select ename from emp\nreport-end\n", "twin.csv"},
        {"the last page", "report-start\nrowpages=10\nstartqry=select ename from emp\nreport-end\n", "last__last.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::string(c.linked_file).substr(0, c.linked_file.find_first_of("._"));
        h.write("drovenix/user/demo/rpt/" + stem + ".rpt", c.definition);
        fs::create_symlink("/dev/full", h.path(html + c.linked_file));
        const Result r = h.batch(stem + ".rpt", stem);
        EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/" + stem + ".html\n" + OK) << r.err;
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(h.path(html + c.linked_file))));
        EXPECT_FALSE(h.read(html + c.linked_file).empty());
    }
}

// "putufile=" over an existing file keeps it whole when the new text cannot be written.
TEST(BatchFaults, SavedUserFileSurvivesAFailedWrite) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/sql/keep.txt", "old text\n");
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "l=" + std::string(60, 'x') + "\n";
    // Files may not grow past 100 kB: the new text does not fit.
    h.shell_prefix = "ulimit -f 100; trap '' XFSZ; ";
    const Result r = h.interactive("putufile=demo/sql/keep.txt\n" + lines + "file-end=\n");
    EXPECT_NE(r.out.find("Error: QUOR-0831: System error: File too large"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("File Saved."), std::string::npos) << r.out;
    EXPECT_EQ(h.read("drovenix/user/demo/sql/keep.txt"), "old text\n");
    for (const auto& e : fs::directory_iterator(h.path("drovenix/user/demo/sql")))
        EXPECT_EQ(e.path().filename(), "keep.txt") << "scratch file left behind";

    h.shell_prefix.clear();
    const Result ok = h.interactive("putufile=demo/sql/keep.txt\nl=new text\nfile-end=\n");
    EXPECT_NE(ok.out.find("File Saved."), std::string::npos) << ok.out;
    EXPECT_EQ(h.read("drovenix/user/demo/sql/keep.txt"), "new text\n");
}

// Links inside the document tree do not lead commands or outputs out of it.
TEST(BatchFaults, LinksDoNotLeaveTheTree) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path outside = h.base() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "description=secret\n";
    fs::create_directories(h.path("drovenix/user/demo/sql"));
    fs::create_symlink(outside / "secret.txt", h.path("drovenix/user/demo/sql/link.txt"));

    struct Case {
        const char* command;
        std::string reply;
    } cases[] = {
        {"getufile=demo/sql/link.txt", "Error: QUOR-0209: demo/sql/link.txt Not Found (get_command)\n"},
        {"getdesc=demo/sql/link.txt", "Error: QUOR-0209: demo/sql/link.txt Not Found (get_command)\n"},
        {"putufile=demo/sql/link.txt\nl=overwritten\nfile-end=",
         "Error: QUOR-0202: demo/sql/link.txt Can't be opened for saving.(get_command)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = h.interactive(std::string(c.command) + "\n");
        EXPECT_NE(r.out.find(c.reply), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_file(outside / "secret.txt"), "description=secret\n");

    // The user's html and rpt folders made links to a folder outside.
    h.write("drovenix/user/demo/rpt/emp.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");
    fs::remove_all(h.path("drovenix/user/demo/html"));  // made with the account
    fs::create_symlink(outside, h.path("drovenix/user/demo/html"));
    const Result run = h.batch("emp.rpt", "emp");
    EXPECT_EQ(run.out, "Connected\nError: invalid document path\n" + FAILED) << run.err;
    fs::remove(h.path("drovenix/user/demo/html"));
    fs::remove_all(h.path("drovenix/user/demo/rpt"));
    fs::create_symlink(outside, h.path("drovenix/user/demo/rpt"));
    const Result save = h.interactive("report-start\nrepdef=saved\nstartqry=select ename from emp\nreport-end\n");
    EXPECT_NE(save.out.find("Error: invalid document path\n"), std::string::npos) << save.out;
    EXPECT_EQ(save.out.find("RDF Generated"), std::string::npos) << save.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"secret.txt"});
}

// The exit status follows the status line, for cron and scripts; standard output is as before.
TEST(BatchFaults, ExitStatusFollowsTheStatusLine) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/good.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");
    h.write("drovenix/user/demo/rpt/bad.rpt", "report-start\nstartqry=select nothing from emp\nreport-end\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the home
        std::string last_line;
        int status;
    } cases[] = {
        {"a report that ran", {h.coded_login(), "good.rpt", "good", "1"}, OK, 0},
        {"a failing query", {h.coded_login(), "bad.rpt", "bad", "1"}, FAILED, 1},
        {"a refused login", {"DEMO/wrong", "good.rpt", "good", "2"}, FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {h.home()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = h.run(args);
        ASSERT_GE(r.out.size(), c.last_line.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.last_line.size()), c.last_line) << r.out;
        EXPECT_EQ(r.status, c.status);
    }
}

// Every message ends its line, so the status line after it stands on a line of its own.
TEST(BatchFaults, MessagesEndTheirLines) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    struct Case {
        const char* name;
        std::string settings;  // lines before startqry=
        std::string message;
    } cases[] = {
        {"a number format with a missing field", "numfmt=2;2;1\n", "QUOR-0778:Invalid number format string\n"},
        {"a date format with a missing field", "datefmt=2\n", "QUOR-0779:Invalid date format string\n"},
        {"negative decimal places", "numfmt=2;-1;1;0\n",
         "Error: QUOR-0770: Number of decimal places can't be negative\n"},
        {"a temporary table of an update", "temptab=update emp set sal = 0|~T1|~\n",
         "Error: QUOR-0990: Create TEMPORARY table SQL command is not SELECT, CREAT or INSERT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.write("drovenix/user/demo/rpt/m.rpt",
                "report-start\n" + c.settings + "startqry=select ename, sal from emp\nreport-end\n");
        const Result r = h.batch("m.rpt", "m");
        EXPECT_EQ(r.out, "Connected\n" + c.message + FAILED) << r.err;
    }
}

// The page listings list the user's pages with the shipped configuration.
TEST(BatchFaults, PageListings) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");
    ASSERT_EQ(h.batch("emp.rpt", "emp").status, 0);

    const Result listing = h.interactive("all-htmlreport\n");
    EXPECT_NE(listing.out.find("|emp.html;"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find(";;"), std::string::npos) << listing.out;

    const Result page = h.interactive("all-htmlpage\n");
    const std::string marker = "\nhtmlfile=quorvmb/drovenix/tmp/";
    const auto at = page.out.find(marker);
    ASSERT_NE(at, std::string::npos) << page.out;
    const std::string name = page.out.substr(at + marker.size(), page.out.find('\n', at + 1) - at - marker.size());
    const std::string text = h.read("drovenix/tmp/" + name);
    EXPECT_NE(text.find("emp.html"), std::string::npos) << text;
}

// Settings that record batch outputs leave a good run good, and the record is written.
TEST(BatchFaults, RecordedBatchRuns) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");
    struct Case {
        const char* name;
        std::string setting;
        bool record;  // a record file lands in server/batch
    } cases[] = {
        {"records through the repository log-on", "RECORD_BATCH_FILES=YES", false},
        {"records as files", "USE_COMM=YES", true},
    };
    const std::string config = h.read("drovenix/admin/vembsql.cfg");
    // The owner of the outputs is a repository user, so the registration has an owner.
    std::string admin = h.read("server/admin-login");
    admin.resize(admin.find('\n'));
    int key = 0;
    cookie_init(&key, h.home());
    std::string password;
    encrypt2(admin.substr(admin.find('/') + 1), password);
    const Result user = h.interactive("UMconn\nUMver1=" + admin.substr(0, admin.find('/')) + "/" + password +
                                      "\nUMcu=100;demo;;;\n");
    ASSERT_EQ(user.out.find("Error"), std::string::npos) << user.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.write("drovenix/admin/vembsql.cfg", config);
        h.append_config(c.setting);
        const Result r = h.batch("emp.rpt", "emp");
        EXPECT_EQ(r.out.substr(r.out.size() - OK.size()), OK) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0);
        bool recorded = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(h.path("server/batch"), ec))
            recorded = recorded || e.path().filename().string().rfind("demo_emp_", 0) == 0;
        EXPECT_EQ(recorded, c.record);
    }
}

// A sanitizer error in a program the tests start fails that program's run, even where the
// program turns an abort into a clean exit as quorsql's signal handlers do.
TEST(BatchFaults, SanitizerErrorsFailSpawnedPrograms) {
#if defined(__SANITIZE_ADDRESS__)
    if (std::getenv("QUOR_SANITIZER_PROBE") != nullptr) {
        std::signal(SIGABRT, [](int) { std::_Exit(0); });
        std::vector<char> bytes(8);
        volatile char* past = bytes.data() + bytes.size();
        std::printf("%d\n", static_cast<int>(*past));  // read past the end
        std::_Exit(0);
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status = shell("QUOR_SANITIZER_PROBE=1 " + SmallHome::q(self) +
                             " --gtest_filter=BatchFaults.SanitizerErrorsFailSpawnedPrograms >/dev/null 2>&1");
    EXPECT_NE(status, 0);
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}
