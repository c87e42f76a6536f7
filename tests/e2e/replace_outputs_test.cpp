// A run replaces its outputs only when it ends well: a killed run, a full disk or a second
// writer of the same output never leave a mixed or cut page set behind.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/outfile.h"
#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";

// Every file of the output folder (hidden ones too) with its contents.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path()) : "<folder>";
    return out;
}

bool has_temporary(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".part-") != std::string::npos) return true;
    return false;
}

// Output files of the run named name (its pages and CSV twin), without the date line of
// the pages, which says when each run ran.
std::map<std::string, std::string> output_of(const fs::path& folder, const std::string& name) {
    std::map<std::string, std::string> out;
    for (auto [file, text] : folder_files(folder)) {
        if (file.rfind(name, 0) != 0) continue;
        const std::size_t date = text.find("Report Date: ");
        if (date != std::string::npos) text.erase(date, text.find('<', date) - date);
        out[file] = text;
    }
    return out;
}

const char* SMALL = "report-start\nrowpages=5\nstartqry=select ename, sal from emp order by ename\nreport-end\n";
// Over half a million rows: long enough to be stopped half way.
const char* LARGE =
    "report-start\nrowpages=50\nstartqry=select a.ename, b.ename, c.ename, d.ename, e.sal from emp a, emp b, "
    "emp c, emp d, emp e\nreport-end\n";

}  // namespace

const char* CROSS_SMALL =
    "cross-start\nstartqry=select deptno, job, sum(sal) from emp group by deptno, job order by 1, 2\n"
    "axis1=Dept\naxis3=Job\naxis2=x;Salary\nmeasumm=1|1\nrowpages=3\ncross-end\n";
// Half a million cells over 38,416 rows.
const char* CROSS_LARGE =
    "cross-start\nstartqry=select a.ename, b.ename, c.ename, d.ename, e.job, e.sal from emp a, emp b, emp c, emp d, "
    "emp e\naxis1=A;B;C;D\naxis3=Job\naxis2=x;Salary\nmeasumm=1|1\nrowpages=50\ncross-end\n";

// A run ended half way by a signal, by a full disk or by a folder it may not write leaves the
// previous set as it was, announces nothing and leaves no temporary: break reports (pages
// and CSV twin) and cross-tabs.
TEST(ReplaceOutputs, FailedRunsLeaveThePreviousSetWhole) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    struct Kind {
        const char* name;
        std::string small, large, folder, suffix;
        std::size_t files;  // of the small set
    };
    const Kind kinds[] = {
        {"break report", std::string(SMALL).insert(13, "out_type=1\n"), std::string(LARGE).insert(13, "out_type=1\n"),
         "html", ".rpt", 5},  // first page, two numbered pages, last page, CSV twin
        {"cross-tab", CROSS_SMALL, CROSS_LARGE, "crosstab", ".ctb", 1},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path folder = h.path("drovenix/user/demo/" + k.folder);
        h.write("drovenix/user/demo/rpt/small" + k.suffix, k.small);
        h.write("drovenix/user/demo/rpt/large" + k.suffix, k.large);
        const Result first = h.batch("small" + k.suffix, "set");
        ASSERT_EQ(first.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/" + k.folder + "/set.html\n" + OK)
            << first.err;
        const auto before = output_of(folder, "set");
        ASSERT_EQ(before.size(), k.files);

        // SIGTERM once the run has started writing its new set.
        const fs::path out = h.base() / "killed.out";
        const pid_t pid = start_engine(h, {h.home(), h.coded_login(), "large" + k.suffix, "set", "1"}, out,
                                       out.string() + ".err");
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 600 && !has_temporary(folder); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(has_temporary(folder)) << "the run never started writing";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(wait_status(pid), 128 + SIGTERM);
        const std::string said = read_file(out);
        EXPECT_EQ(said.find("htmlfile="), std::string::npos) << said;
        EXPECT_NE(said.find(FAILED), std::string::npos) << said;
        EXPECT_EQ(output_of(folder, "set"), before);
        EXPECT_FALSE(has_temporary(folder));

        // Files may not grow beyond 64 kB: the new set cannot be written, which the run says.
        h.shell_prefix = "ulimit -f 64; ";
        const Result full = h.batch("large" + k.suffix, "set");
        h.shell_prefix.clear();
        EXPECT_EQ(full.status, 1) << full.out;
        EXPECT_EQ(full.out.find("htmlfile="), std::string::npos) << full.out;
        EXPECT_NE(full.out.find("File too large\nThe previous output set stays as it was.\n"), std::string::npos)
            << full.out;
        EXPECT_NE(full.out.find(FAILED), std::string::npos) << full.out;
        EXPECT_EQ(output_of(folder, "set"), before);
        EXPECT_FALSE(has_temporary(folder));

        // A folder the run may not write (root writes anyway, so only as another user).
        if (::geteuid() != 0) {
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
            const Result closed = h.batch("small" + k.suffix, "set");
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            EXPECT_EQ(closed.status, 1) << closed.out;
            EXPECT_EQ(output_of(folder, "set"), before);
        }
    }
}

// Eight runs of two definitions to one output at once: each run succeeds with its own whole
// set or says it was not written; the set left is the one a definition makes alone.
TEST(ReplaceOutputs, ConcurrentRunsOfOneOutputDoNotMix) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");
    h.write("drovenix/user/demo/rpt/a.rpt", SMALL);
    h.write("drovenix/user/demo/rpt/b.rpt",
            "report-start\nrowpages=2\nstartqry=select dname, loc from dept order by dname\nreport-end\n");
    std::map<std::string, std::string> alone[2];
    for (int d = 0; d < 2; ++d) {
        for (const auto& [file, text] : output_of(html, "same")) fs::remove(html / file);
        const Result r = h.batch(d == 0 ? "a.rpt" : "b.rpt", "same");
        ASSERT_NE(r.out.find(OK), std::string::npos) << r.out << r.err;
        alone[d] = output_of(html, "same");
    }
    for (const auto& [file, text] : output_of(html, "same")) fs::remove(html / file);

    std::vector<pid_t> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(start_engine(h, {h.home(), h.coded_login(), i % 2 ? "b.rpt" : "a.rpt", "same", "1"},
                                    h.base() / ("run" + std::to_string(i)), h.base() / ("run" + std::to_string(i) + ".err")));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int status = wait_status(runs[static_cast<std::size_t>(i)]);
        const std::string said = read_file(h.base() / ("run" + std::to_string(i)));
        if (status == 0) {
            EXPECT_EQ(said, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/same.html\n" + OK);
        } else {
            EXPECT_NE(said.find("is being written by another run"), std::string::npos) << said;
            EXPECT_EQ(said.find("htmlfile="), std::string::npos) << said;
        }
    }
    const auto final_set = output_of(html, "same");
    auto names = [](const std::map<std::string, std::string>& set) {
        std::string out;
        for (const auto& [file, text] : set) out += file + "(" + std::to_string(text.size()) + ") ";
        return out;
    };
    EXPECT_TRUE(final_set == alone[0] || final_set == alone[1])
        << names(final_set) << "\nA: " << names(alone[0]) << "\nB: " << names(alone[1]);
    EXPECT_FALSE(has_temporary(html));
}

// Alert pages belong to their output's set: a failed rerun keeps them, a rerun whose alert no
// longer fires retires its page, and pages of other outputs stay.
TEST(ReplaceOutputs, AlertPagesAreReplacedWithTheirSet) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");
    h.append_config("MAIL_SERVER=file:" + (h.base() / "mail.mbox").string());
    const auto definition = [](const std::string& sql) {
        return "report-start\nstartqry=" + sql + "\nstartcol=Name;Sal\nbgcond=null;> 4000 bg=red al=boss@localhost\n"
               "report-end\n";
    };
    h.write("drovenix/user/demo/rpt/fires.rpt", definition("select ename, sal from emp order by ename"));
    h.write("drovenix/user/demo/rpt/quiet.rpt", definition("select ename, sal from emp where sal < 4000"));
    h.write("drovenix/user/demo/rpt/broken.rpt", definition("select ename, nosuch from emp"));
    h.write("drovenix/user/demo/html/alerts__alertness.html", "another output's page");
    h.write("drovenix/user/demo/html/more_alerts__alert_Sal_gt_4000.html", "another output's alert");
    ASSERT_NE(h.batch("fires.rpt", "alerts").out.find(OK), std::string::npos);
    const fs::path alert = html / "alerts__alert_Sal_gt_4000.html";
    ASSERT_TRUE(fs::exists(alert));
    const std::string page = read_file(alert);

    EXPECT_NE(h.batch("broken.rpt", "alerts").out.find(FAILED), std::string::npos);
    EXPECT_EQ(read_file(alert), page);

    EXPECT_NE(h.batch("quiet.rpt", "alerts").out.find(OK), std::string::npos);
    EXPECT_FALSE(fs::exists(alert));
    EXPECT_TRUE(fs::exists(html / "alerts__alertness.html"));
    EXPECT_TRUE(fs::exists(html / "more_alerts__alert_Sal_gt_4000.html"));
}

// An alert mail says the report is ready: it goes out once the run's outputs are in place, and
// a run that fails after its alert fired (its CSV twin cut short at the close) sends none.
TEST(ReplaceOutputs, AlertMailOnlyForACommittedRun) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path mbox = h.base() / "mail.mbox";
    h.append_config("MAIL_SERVER=file:" + mbox.string());
    // 2,744 rows: pages of 200 rows stay below 64 kB, the CSV twin (about 110 kB) does not, and
    // its last part is written at the close, after the alert fired.
    h.write("drovenix/user/demo/rpt/wide.rpt",
            "report-start\nstartqry=select a.ename || b.ename || c.ename, c.sal, 'xxxxxxxxxxxxxxxxxxxx' "
            "from emp a, emp b, emp c order by 1\nstartcol=Name;Sal;Pad\n"
            "bgcond=null;> 4000 bg=red al=boss@localhost\nrowpages=200\nout_type=1\nreport-end\n");
    h.shell_prefix = "ulimit -f 64; ";
    const Result cut = h.batch("wide.rpt", "wide");
    h.shell_prefix.clear();
    EXPECT_EQ(cut.status, 1) << cut.out;
    EXPECT_NE(cut.out.find(FAILED), std::string::npos) << cut.out;
    EXPECT_FALSE(fs::exists(h.path("drovenix/user/demo/html/wide.html")));
    EXPECT_EQ(fs::exists(mbox) ? read_file(mbox) : "", "");

    const Result whole = h.batch("wide.rpt", "wide");
    EXPECT_NE(whole.out.find(OK), std::string::npos) << whole.out;
    EXPECT_NE(read_file(mbox).find("Your report wide.html is ready"), std::string::npos);
}

namespace {

// Seven pages of two rows and the CSV twin; the previous set below has three pages and no twin.
const char* MEDIUM = "report-start\nrowpages=2\nout_type=1\nstartqry=select ename, sal from emp order by ename\nreport-end\n";

bool strace_runs() { return shell("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// Starts a batch run of definition to output under strace, every rename of the run slowed by
// delay_us microseconds: its commit takes long enough to be interrupted. The tracer's pid.
pid_t start_slowed(const SmallHome& h, const std::string& definition, const std::string& output, int delay_us,
                   const fs::path& out) {
    const std::string renames = "rename,renameat,renameat2";
    std::vector<std::string> words = {
        "/bin/sh", "-c",
        // The leak checker cannot run under a tracer.
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec env QUORSQL_FIXED_TIME=1709633106 TZ=UTC "
        "strace -f -qq -o /dev/null -e trace=" + renames + " -e inject=" + renames + ":delay_enter=" +
            std::to_string(delay_us) + " \"$@\" >" + SmallHome::q(out.string()) + " 2>&1",
        "sh", h.path("bin/quorsql").string(), h.home(), h.coded_login(), definition, output, "1"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The traced engine: the tracer's child.
pid_t traced_child(pid_t tracer) {
    const std::string children = read_file("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                                           "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// True once a staging folder of the folder holds a commit record: the commit has begun.
bool commit_under_way(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".part-") != std::string::npos && fs::exists(e.path() / ".commit"))
            return true;
    return false;
}

bool has_replaced_folder(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".replaced-", 0) == 0) return true;
    return false;
}

// Makes demo a user of the repository, so that runs register their outputs there.
bool register_demo(const SmallHome& h) {
    std::string login = h.read("server/admin-login");
    while (!login.empty() && login.back() == '\n') login.pop_back();
    const std::size_t slash = login.find('/');
    int key = 0;
    cookie_init(&key, h.home());
    std::string password;
    encrypt2(login.substr(slash + 1), password);
    const Result r = h.interactive("UMconn\nUMver1=" + login.substr(0, slash) + "/" + password + "\nUMcu=100;demo;;;\n");
    return r.out.find("Error") == std::string::npos;
}

// The registration of an output as the repository lists it.
std::string registration(const SmallHome& h, const std::string& output) {
    const Result r = h.interactive("UMconn\nUMsdf=demo/Report/Static/" + output + ".html\n");
    // The reply is the last line ending in "|;".
    const std::size_t end = r.out.rfind("|;\n");
    const std::size_t start = end == std::string::npos ? std::string::npos : r.out.rfind("QUORSQL> ", end);
    return start == std::string::npos ? r.out : r.out.substr(start + 9, end + 2 - start - 9);
}

}  // namespace

// The commit is all or nothing and ends with the truth. A rename that fails puts the previous
// set back and registers nothing; a SIGTERM once the commit has begun waits for its end (the
// new set, announced, "successfully", nothing left behind); a SIGKILL during the commit is
// finished by the next run of the output, even one that fails before its own commit.
TEST(ReplaceOutputs, TheCommitIsAllOrNothing) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.append_config("RECORD_BATCH_FILES=YES");
    ASSERT_TRUE(register_demo(h));
    const fs::path html = h.path("drovenix/user/demo/html");
    h.write("drovenix/user/demo/rpt/small.rpt", SMALL);
    h.write("drovenix/user/demo/rpt/medium.rpt", MEDIUM);
    h.write("drovenix/user/demo/rpt/broken.rpt", "report-start\nstartqry=select ename from nosuch\nreport-end\n");
    const std::string announced = "Connected\nConnected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/set.html\n" + OK;
    ASSERT_EQ(h.batch("medium.rpt", "set").out, announced);
    const auto medium = output_of(html, "set");
    ASSERT_EQ(medium.size(), 9u);
    const auto previous = [&] {
        EXPECT_EQ(h.batch("small.rpt", "set").out, announced);
        return output_of(html, "set");
    };
    const auto small = previous();
    ASSERT_EQ(small.size(), 4u);

    // A name of the new set is taken by a folder: its rename fails half way through the commit.
    fs::create_directories(html / "set__4.htm/in");
    Result r = h.batch("medium.rpt", "set");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(FAILED), std::string::npos) << r.out;
    fs::remove_all(html / "set__4.htm");
    EXPECT_EQ(output_of(html, "set"), small);
    EXPECT_FALSE(has_temporary(html));
    // A new output whose commit fails is not registered; once it is made, it is.
    fs::create_directories(html / "fresh__4.htm/in");
    EXPECT_EQ(h.batch("medium.rpt", "fresh").status, 1);
    EXPECT_FALSE(fs::exists(html / "fresh.html"));
    EXPECT_EQ(registration(h, "fresh"), "|||;");
    fs::remove_all(html / "fresh__4.htm");
    EXPECT_EQ(h.batch("medium.rpt", "fresh").status, 0);
    EXPECT_EQ(registration(h, "fresh"), "demo/Report/Static/fresh.html||2024/03/05 10:05|;");

    if (!strace_runs()) GTEST_SKIP() << "strace cannot trace here: the commit cannot be slowed";
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EQ(previous(), small);
        const fs::path out = h.base() / "slowed.out";
        const pid_t tracer = start_slowed(h, "medium.rpt", "set", 150000, out);
        ASSERT_GT(tracer, 0);
        for (int i = 0; i < 600 && !commit_under_way(html); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(commit_under_way(html)) << read_file(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few files are in place
        ::kill(traced_child(tracer), sig);
        const int status = wait_status(tracer);
        if (sig == SIGTERM) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(read_file(out), announced);
            EXPECT_FALSE(has_replaced_folder(html));
        } else {
            EXPECT_NE(output_of(html, "set"), medium);
            EXPECT_NE(output_of(html, "set"), small);
            r = h.batch("broken.rpt", "set");
            EXPECT_NE(r.out.find(FAILED), std::string::npos) << r.out;
        }
        EXPECT_EQ(output_of(html, "set"), medium);
        EXPECT_FALSE(has_temporary(html));
    }
}

// A rerun that makes fewer files than the run before leaves exactly the files a fresh run
// makes: n-tier value pages of a value gone, drill-chart member pages beyond the new count.
TEST(ReplaceOutputs, ASmallerRerunLeavesWhatAFreshRunMakes) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");
    struct Kind {
        const char* name;
        std::string definition;  // "%s" where the smaller run's condition goes
    };
    const Kind kinds[] = {
        {"ntier",
         "report-start\nstartqry=select job, ename, sal from emp %s order by job, ename\nstartcol=Job;Name;Sal\n"
         "startbrk=2;1;1\nrepstyle=12\nntiers=1\nsubstyle=1;2|3\nreport-end\n"},
        {"drill",
         "report-start\nstartqry=select job, ename, sal from emp %s order by job, ename\nstartcol=Job;Name;Sal\n"
         "startbrk=2;1;1\nstartfun=r_sum;3;2\nrepstyle=6\ndetail=1\nreport-end\n"},
    };
    // Every visible file of the output below the html folder (its subfolder too).
    const auto files = [&](const std::string& name) {
        std::vector<std::string> out;
        for (auto it = fs::recursive_directory_iterator(html); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), html).string();
            if (it->path().filename().string()[0] == '.') {
                it.disable_recursion_pending();
            } else if (rel.rfind(name, 0) == 0 && it->is_regular_file()) {
                out.push_back(rel);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string all = k.name + std::string(".rpt"), fewer = k.name + std::string("_fewer.rpt");
        std::string text = k.definition;
        h.write("drovenix/user/demo/rpt/" + all, std::string(text).replace(text.find("%s"), 2, ""));
        h.write("drovenix/user/demo/rpt/" + fewer, text.replace(text.find("%s"), 2, "where job <> 'SALESMAN'"));
        ASSERT_NE(h.batch(fewer, k.name).out.find(OK), std::string::npos);
        const std::vector<std::string> fresh = files(k.name);
        for (const std::string& f : fresh) fs::remove(html / f);
        ASSERT_NE(h.batch(all, k.name).out.find(OK), std::string::npos);
        ASSERT_GT(files(k.name).size(), fresh.size());
        ASSERT_NE(h.batch(fewer, k.name).out.find(OK), std::string::npos);
        EXPECT_EQ(files(k.name), fresh);
    }
}

// One run at a time writes an output: while another holds its lock, a run waits, then says so
// and leaves the previous set as it was.
TEST(ReplaceOutputs, ARunWaitsForTheOutputsLock) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path html = h.path("drovenix/user/demo/html");
    h.write("drovenix/user/demo/rpt/small.rpt", SMALL);
    h.write("drovenix/user/demo/rpt/medium.rpt", MEDIUM);
    ASSERT_NE(h.batch("small.rpt", "held").out.find(OK), std::string::npos);
    const auto before = output_of(html, "held");
    OutputLock lock;
    ASSERT_EQ(lock.acquire(h.home() + "/drovenix/tmp/.locks", h.home() + "/drovenix/user/demo/html/held", 0), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = h.batch("medium.rpt", "held");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(OUTPUT_LOCK_WAIT_SECONDS));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: the output held is being written by another run; it was not replaced, try again "
                         "later\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << r.out;
    EXPECT_EQ(output_of(html, "held"), before);
}
