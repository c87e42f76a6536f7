// What runs leave besides their outputs: the lock files of one-off outputs, the private script
// folders and the generator programs of a run that a signal ends, and what a run says when its
// output folder cannot be written or its disk is full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";
const std::string USER = "drovenix/user/demo/";
const char* LIST = "report-start\nstartqry=select ename, sal from emp order by ename\nreport-end\n";
const char* BREAKS = "report-start\nout_type=1\nstartqry=select deptno, ename, sal from emp order by 1, 2\n"
                     "startbrk=1;1\nstartfun=r_sum;3;1\nrowpages=4\nreport-end\n";

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator(); it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

// Every file in folder with its contents.
std::map<std::string, std::string> files_of(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = read_file(e.path());
    return out;
}

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// A small disk mounted on a folder of the home, while the test may mount; unmounted at the end.
struct SmallDisk {
    fs::path at;
    bool mounted = false;
    SmallDisk(const fs::path& folder, std::size_t size) : at(folder) {
        fs::create_directories(at);
        mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
    // Writes a filler until the disk is full.
    void fill() const {
        std::ofstream filler(at / ".fill", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    void read_only() const { ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }
};

}  // namespace

// Every run takes its output's lock; the lock file goes when the run lets go, so requests that
// each name their own temporary output leave no lock files behind (nor do regular outputs).
TEST(RunLeftovers, OneOffOutputsLeaveNoLockFiles) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write(USER + "rpt/list.rpt", LIST);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "request" + std::to_string(i);
        const Result r = h.run({h.home(), h.coded_login(), "list.rpt", name, "3"});
        ASSERT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/tmp/" + name + ".html\n" + OK) << r.err;
    }
    EXPECT_EQ(h.batch("list.rpt", "daily").out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/daily.html\n" + OK);
    EXPECT_EQ(entries(h.path("drovenix/tmp/.locks")), std::vector<std::string>{});
}

// A run that a signal ends takes its generator with it (the script's shell and the program it
// runs), however it ends; one it could catch also removes its private script folder, whose
// script holds the whole environment.
TEST(RunLeftovers, SignalledRunsEndTheirGenerators) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path pids = h.base() / "generator.pids";
    ASSERT_TRUE(
        h.use_java("slowjava", "#!/bin/sh\necho $PPID $$ >" + SmallHome::q(pids.string()) + "\nexec sleep 60\n"));
    h.write(USER + "rpt/pdf.rpt", "report-start\nout_type=4\nstartqry=select ename, sal from emp order by ename\n"
                                  "report-end\n");
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        fs::remove(pids);
        const pid_t engine = start_engine(h, {h.home(), h.coded_login(), "pdf.rpt", "out", "1"}, h.base() / "run.out");
        ASSERT_GT(engine, 0);
        pid_t shell = 0, program = 0;
        for (int i = 0; i < 400 && program == 0; ++i) {
            std::ifstream(pids) >> shell >> program;
            if (program == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_GT(program, 0) << "the generator never started";
        ::kill(engine, sig);
        EXPECT_EQ(wait_status(engine), 128 + sig);
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = ended(shell) && ended(program);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(gone);
        if (!gone) {
            ::kill(program, SIGKILL);
            ::kill(shell, SIGKILL);
        }
        if (sig == SIGTERM) {
            for (const std::string& name : entries(h.path("drovenix/tmp")))
                EXPECT_FALSE(name.starts_with("quorsh.")) << name;
        }
    }
}

// An output folder the run cannot write keeps the catalog's message on standard output and
// names the file on standard error; a full disk's message names the output that stays.
TEST(RunLeftovers, OutputFolderFailuresSayWhatAndWhere) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write(USER + "rpt/brk.rpt", BREAKS);
    const fs::path html = h.path(USER + "html");
    SmallDisk disk(html, 256 << 10);
    if (!disk.mounted) GTEST_SKIP() << "needs a small disk of its own (mount)";
    const Result good = h.batch("brk.rpt", "brk");
    ASSERT_EQ(good.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/brk.html\n" + OK) << good.err;
    const auto before = files_of(html);

    disk.fill();
    const Result full = h.batch("brk.rpt", "brk");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("Error: QUOR-0830: Driver terminated due to Disk is full,please exit.\n"
                            "The previous output brk stays as it was.\n"),
              std::string::npos)
        << full.out;
    fs::remove(html / ".fill");
    EXPECT_EQ(files_of(html), before);

    disk.read_only();
    const Result closed = h.batch("brk.rpt", "brk");
    EXPECT_EQ(closed.status, 1);
    EXPECT_NE(closed.out.find("Error: QUOR-0738: Can't open chart html file\n"), std::string::npos) << closed.out;
    EXPECT_NE(closed.err.find("quorsql: cannot open the output file " + (html / "brk.html").string() +
                              ": Read-only file system\n"),
              std::string::npos)
        << closed.err;
    EXPECT_EQ(files_of(html), before);

    // A chart's page names its file the same way.
    h.write(USER + "rpt/pay.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                                  "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    const fs::path charts = h.path(USER + "chart");
    SmallDisk chart_disk(charts, 64 << 10);
    ASSERT_TRUE(chart_disk.mounted);
    chart_disk.read_only();
    const Result chart = h.batch("pay.cht", "pay");
    EXPECT_EQ(chart.status, 1);
    EXPECT_NE(chart.out.find("Error: QUOR-0738: Can't open chart html file\n"), std::string::npos) << chart.out;
    EXPECT_NE(chart.err.find("quorsql: cannot open the output file " + (charts / "pay.html").string() +
                             ": Read-only file system\n"),
              std::string::npos)
        << chart.err;
}
