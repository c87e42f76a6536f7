// Generator, chart and cube outputs (and the report engines' pages and presentations beside
// them) when something goes wrong: a generator killed or leaving a file cut short, a full disk,
// a read-only output folder, the run ended by a signal. The run fails, announces nothing,
// leaves the previous good output byte for byte and no temporary behind. And runs of one
// chart name at once never mix their files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "small_home.h"

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";
const std::string FAILED = "Schedule job ran unsuccessfully\n";
const std::string USER = "drovenix/user/demo/";
// The size of each small disk.
constexpr std::uintmax_t TMPFS_SIZE = 4 << 20;

// Every file below the folders (hidden ones too), relative to the home, with its contents;
// a folder is listed with an empty text.
std::map<std::string, std::string> snapshot(const SmallHome& h, const std::vector<std::string>& folders,
                                            const std::string& ignored) {
    std::map<std::string, std::string> out;
    for (const std::string& f : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(h.path(f), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string rel = fs::relative(it->path(), h.path("")).string();
            if (rel == ignored || it->path().filename() == ".fill") continue;
            out[rel] = it->is_regular_file() ? read_file(it->path()) : std::string("<folder>");
        }
    }
    return out;
}

// Names below the tree that a run's temporaries and scripts have.
std::vector<std::string> temporaries(const SmallHome& h) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(h.path("drovenix"))) {
        const std::string name = e.path().filename().string();
        if (name.find(".part") != std::string::npos || name.rfind("quorsh.", 0) == 0 ||
            name.rfind(".replaced-", 0) == 0 || name.ends_with(".sh"))
            out.push_back(fs::relative(e.path(), h.path("")).string());
    }
    return out;
}

// The output folders of a run made small disks (a tmpfs each, when the test may mount), so
// that they can be filled or made read-only; else a file size limit and folder modes stand
// in for them.
class Disks {
public:
    Disks(const SmallHome& h, std::vector<std::string> folders) : h_(h), folders_(std::move(folders)) {
        mounted_ = ::geteuid() == 0;
        for (const std::string& f : folders_) {
            fs::create_directories(h_.path(f));
            if (mounted_ && ::mount("tmpfs", h_.path(f).c_str(), "tmpfs", 0,
                                    ("size=" + std::to_string(TMPFS_SIZE)).c_str()) != 0)
                mounted_ = false;
            if (mounted_) points_.push_back(h_.path(f));
        }
        if (!mounted_) unmount();
    }
    ~Disks() {
        restore();
        unmount();
    }
    Disks(const Disks&) = delete;
    Disks& operator=(const Disks&) = delete;

    // Fills each folder's disk up to spare bytes, or limits file sizes.
    void fill(std::uintmax_t spare, SmallHome& h) {
        if (!mounted_) {
            h.shell_prefix = "ulimit -f 4; trap '' XFSZ; ";
            return;
        }
        for (const fs::path& p : points_) {
            struct statvfs st {};
            ::statvfs(p.c_str(), &st);
            const std::uintmax_t free = static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
            std::ofstream fill(p / ".fill", std::ios::binary);
            const std::string block(4096, '\0');
            for (std::uintmax_t left = free > spare ? free - spare : 0; left > 0 && fill;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
                fill.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
    }
    void read_only() {
        for (const std::string& f : folders_) {
            if (mounted_) ::mount(nullptr, h_.path(f).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
            else fs::permissions(h_.path(f), fs::perms::owner_write, fs::perm_options::remove);
        }
    }
    void restore() {
        for (const std::string& f : folders_) {
            if (mounted_) ::mount(nullptr, h_.path(f).c_str(), nullptr, MS_REMOUNT, nullptr);
            else fs::permissions(h_.path(f), fs::perms::owner_write, fs::perm_options::add);
            std::error_code ec;
            fs::remove(h_.path(f) / ".fill", ec);
        }
    }

private:
    void unmount() {
        for (const fs::path& p : points_) ::umount2(p.c_str(), MNT_DETACH);
        points_.clear();
    }

    const SmallHome& h_;
    std::vector<std::string> folders_;
    std::vector<fs::path> points_;
    bool mounted_ = false;
};

// JAVAPATH for the tests: the launcher, or on request a generator that is killed, one that
// leaves its file cut short and says it succeeded, or one that makes the file QUOR_TEST_MARK
// and waits until it is gone.
void fault_launcher(const SmallHome& h) {
    ASSERT_TRUE(h.use_java("fakejava", "#!/bin/sh\n"
                                       "case \"$QUOR_TEST_FAULT\" in\n"
                                       "killed) kill -KILL $$ ;;\n"
                                       "waits) : >\"$QUOR_TEST_MARK\"; while [ -e \"$QUOR_TEST_MARK\" ]; do sleep 0.05; done; exit 1 ;;\n"
                                       "cut)\n"
                                       "  case \"$*\" in\n"
                                       "  *RenderMgr*) eval \"out=\\${$(($# - 1))}\"; printf '%%PDF-1.4\\n1 0 obj\\n' >\"$out\" ;;\n"
                                       "  *PlotEngine*) printf 'GIF89a' >\"$6.gif\" ;;\n"
                                       "  esac\n"
                                       "  exit 0 ;;\n"
                                       "esac\n"
                                       "exec " + SmallHome::q(h.path("bin/quorjava").string()) + " \"$@\"\n"));
}

struct Kind {
    const char* name;
    std::string file;        // the definition, below the user's rpt folder
    std::string definition;
    std::string request;     // the definition argument of the run
    std::vector<std::string> folders;  // where its outputs lie
    std::string log;         // a diagnostic log at a public name, not an output
    std::uintmax_t spare;    // bytes a full disk leaves
    bool generator;
    bool presentation = false;  // also ended by a signal while a member runs
};

// Runs the request until its generator waits, ends the engine with SIGTERM there and lets the
// generator go. The engine's standard output and exit status.
Result terminated_run(const SmallHome& h, const std::string& request) {
    const fs::path mark = h.base() / "generator-waits";
    ::setenv("QUOR_TEST_FAULT", "waits", 1);
    ::setenv("QUOR_TEST_MARK", mark.c_str(), 1);
    const pid_t pid = start_engine(h, {h.home(), h.coded_login(), request, "out", "1"}, h.base() / "out",
                                   h.base() / "err");
    ::unsetenv("QUOR_TEST_FAULT");
    ::unsetenv("QUOR_TEST_MARK");
    Result r;
    for (int i = 0; i < 1200 && !fs::exists(mark); ++i) ::usleep(50000);
    if (fs::exists(mark)) ::kill(pid, SIGTERM);
    r.status = wait_status(pid);
    fs::remove(mark);
    r.out = read_file(h.base() / "out");
    return r;
}

}  // namespace

TEST(GeneratorFaults, FailedRunsKeepThePreviousOutput) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    fault_launcher(h);
    const std::string chart = "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                              "axis1=JOB\naxis2=Measure;Pay\nchart-end\n";
    const Kind kinds[] = {
        {"PDF", "pdf.rpt", "report-start\nout_type=4\nstartqry=select ename, job, sal from emp order by ename\n"
                           "report-end\n",
         "pdf.rpt", {USER + "html"}, "", 8192, true},
        {"cube", "cube.rpt", "cube-start\nstartqry=select job, deptno, sal from emp\nstartbrk=2;1;1\n"
                             "dim=job;deptno\nmeas=sal\ncube-end\n",
         "cube.rpt", {USER + "html", USER + "cube"}, "", 0, true},
        {"applet chart", "applet.cht", chart, "applet.cht", {USER + "chart"}, "", 0, false},
        {"image chart", "image.cht", chart, "img=demo/rpt/image.cht", {USER + "chart"}, USER + "chart/out.log", 0, true},
        {"drill chart", "drill.rpt", "report-start\nstartqry=select job, ename, sal from emp order by job, ename\n"
                                     "startbrk=1;1\nstartfun=r_sum;3;1\nrepstyle=6\nreport-end\n",
         "drill.rpt", {USER + "html"}, "", 0, true},
        // The report engines' outputs, for the faults that are not a generator's.
        {"break report", "brk.rpt", "report-start\nout_type=1\nstartqry=select deptno, ename, sal from emp order by 1, 2\n"
                                    "startbrk=1;1\nstartfun=r_sum;3;1\nrowpages=4\nreport-end\n",
         "brk.rpt", {USER + "html"}, "", 0, false},
        {"cross-tab", "xtab.ctb", "cross-start\nstartqry=select deptno, job, sum(sal) from emp group by deptno, job\n"
                                  "axis1=Dept\naxis3=Job\naxis2=x;Salary\nmeasumm=1|1\ncross-end\n",
         "xtab.ctb", {USER + "crosstab"}, "", 0, false},
        // A report and an image chart: the picture's faults are a member's, and the report's
        // page is written before them.
        {"compound presentation", "comp.cmr", "cmr-start\nhorizontal=names.rpt;img=member.cht\ncmr-end\n",
         "demo/rpt/comp.cmr;", {USER + "html"}, USER + "html/out.log", 0, true, true},
        {"frame presentation", "frame.cmr", "framepar-start\nframelist=names.rpt;img=member.cht\nframepar-end\n",
         "demo/rpt/frame.cmr;", {USER + "html"}, USER + "html/out.log", 0, true, true},
    };
    h.write(USER + "rpt/names.rpt", "report-start\nstartqry=select ename, sal from emp order by ename\nreport-end\n");
    h.write(USER + "rpt/member.cht", chart);
    const char* faults[] = {"killed", "cut", "full", "read-only", "terminated"};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (const std::string& f : k.folders) fs::remove_all(h.path(f));
        Disks disks(h, k.folders);
        h.write(USER + "rpt/" + k.file, k.definition);
        const Result good = h.run({h.home(), h.coded_login(), k.request, "out", "1"});
        ASSERT_EQ(good.status, 0) << good.out << good.err;
        ASSERT_NE(good.out.find("htmlfile="), std::string::npos) << good.out;
        const auto before = snapshot(h, k.folders, k.log);
        for (const char* fault : faults) {
            const std::string f = fault;
            if (!k.generator && (f == "killed" || f == "cut")) continue;
            if (!k.presentation && f == "terminated") continue;
            SCOPED_TRACE(fault);
            if (f == "full") disks.fill(k.spare, h);
            if (f == "read-only") disks.read_only();
            const Result r = f == "terminated" ? terminated_run(h, k.request)
                                               : h.run({h.home(), h.coded_login(), k.request, "out", "1"}, "",
                                                       {{"QUOR_TEST_FAULT", f}});
            h.shell_prefix.clear();
            disks.restore();
            EXPECT_NE(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.ends_with(FAILED)) << r.out;
            EXPECT_EQ(snapshot(h, k.folders, k.log), before);
            EXPECT_EQ(temporaries(h), std::vector<std::string>{});
        }
    }
}

namespace {

// A file's text without the date line of a page, which says when its run ran.
std::string dateless(std::string text) {
    const std::size_t date = text.find("Report Date: ");
    if (date != std::string::npos) text.erase(date, text.find('<', date) - date);
    return text;
}

}  // namespace

// Eight runs at once of two chart definitions to one output name (one with its values file,
// one whose applet reads its row file): each run succeeds with its own chart or fails with its
// message, and the chart left is whole: page and data of one definition, as it makes them alone.
TEST(GeneratorFaults, ConcurrentChartsOfOneName) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path folder = h.path(USER + "chart");
    h.write(USER + "rpt/a.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                                "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    h.write(USER + "rpt/b.cht", "chart-start\ninline=0\nstartqry=select dname, loc, deptno from dept order by dname\n"
                                "axis1=DNAME\naxis3=LOC\naxis2=Measure;Number\nchart-end\n");
    // The page and the data file each definition makes alone.
    std::map<std::string, std::string> alone[2];
    for (int d = 0; d < 2; ++d) {
        fs::remove_all(folder);
        const Result r = h.batch(d == 0 ? "a.cht" : "b.cht", "same");
        ASSERT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/chart/same.html\n" + OK) << r.err;
        for (const auto& e : fs::directory_iterator(folder))
            alone[d][e.path().filename().string()] = dateless(read_file(e.path()));
    }
    ASSERT_EQ(alone[0].count("same.dat"), 1u);
    ASSERT_EQ(alone[1].count("same.rdb"), 1u);
    fs::remove_all(folder);

    std::vector<pid_t> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(start_engine(h, {h.home(), h.coded_login(), i % 2 ? "b.cht" : "a.cht", "same", "1"},
                                    h.base() / ("run" + std::to_string(i))));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int status = wait_status(runs[static_cast<std::size_t>(i)]);
        const std::string said = read_file(h.base() / ("run" + std::to_string(i)));
        if (status == 0) {
            EXPECT_EQ(said, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/chart/same.html\n" + OK);
        } else {
            EXPECT_NE(said.find("is being written by another run"), std::string::npos) << said;
            EXPECT_EQ(said.find("htmlfile="), std::string::npos) << said;
        }
    }
    std::map<std::string, std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left[e.path().filename().string()] = dateless(read_file(e.path()));
    // The page and the data file it names come from one definition; the other's data file may
    // stay beside them, named by no page.
    const int which = left["same.html"] == alone[0]["same.html"] ? 0 : 1;
    EXPECT_EQ(left["same.html"], alone[which]["same.html"]);
    const std::string data = which == 0 ? "same.dat" : "same.rdb";
    EXPECT_EQ(left[data], alone[which][data]);
    EXPECT_EQ(temporaries(h), std::vector<std::string>{});
}

// Image runs of one chart name at once wait for each other: each succeeds and announces the
// picture, and the chart left is one run's whole chart, with no script anywhere.
TEST(GeneratorFaults, ConcurrentImageChartsOfOneName) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path folder = h.path(USER + "chart");
    h.write(USER + "rpt/pic.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                                  "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    const Result alone = h.batch("img=demo/rpt/pic.cht", "same");
    ASSERT_TRUE(alone.out.ends_with(OK)) << alone.out << alone.err;
    ASSERT_NE(alone.out.find("htmlfile="), std::string::npos) << alone.out;
    const std::string picture = read_file(folder / "same.gif");
    const std::string page = dateless(read_file(folder / "same.html"));
    for (const int runs : {2, 8}) {
        SCOPED_TRACE(runs);
        fs::remove_all(folder);
        std::vector<pid_t> started;
        for (int i = 0; i < runs; ++i)
            started.push_back(start_engine(h, {h.home(), h.coded_login(), "img=demo/rpt/pic.cht", "same", "1"},
                                           h.base() / ("run" + std::to_string(i))));
        for (int i = 0; i < runs; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(wait_status(started[static_cast<std::size_t>(i)]), 0);
            EXPECT_EQ(read_file(h.base() / ("run" + std::to_string(i))), alone.out);
        }
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        // The picture, its page, the engine's log and the set's hidden list of its files.
        EXPECT_EQ(left, (std::vector<std::string>{".same.set", "same.gif", "same.html", "same.log"}));
        EXPECT_TRUE(read_file(folder / "same.gif") == picture);
        EXPECT_EQ(dateless(read_file(folder / "same.html")), page);
        EXPECT_EQ(temporaries(h), std::vector<std::string>{});
    }
}

// The programs a run starts get its standard streams and nothing else of it: no definition file
// being read, no database, no lock. The launcher's stand-in lists the descriptors a program it
// starts holds (ls holds one of its own, on the listed folder).
TEST(GeneratorFaults, StartedProgramsHoldNoDescriptorOfTheRun) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path listing = h.base() / "fds";
    ASSERT_TRUE(h.use_java("listing-java", "#!/bin/sh\nls -l /proc/self/fd/ >>" + SmallHome::q(listing.string()) +
                                               "\nexec " + SmallHome::q(h.path("bin/quorjava").string()) +
                                               " \"$@\"\n"));

    h.write(USER + "rpt/pdf.rpt", "report-start\nout_type=4\nstartqry=select ename, sal from emp order by ename\n"
                                  "report-end\n");
    h.write(USER + "rpt/image.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                                    "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    h.write(USER + "rpt/cube.rpt", "cube-start\nstartqry=select job, deptno, sal from emp\nstartbrk=2;1;1\n"
                                   "dim=job;deptno\nmeas=sal\ncube-end\n");
    for (const std::string request : {"pdf.rpt", "img=demo/rpt/image.cht", "cube.rpt"}) {
        SCOPED_TRACE(request);
        fs::remove(listing);
        const Result r = h.run({h.home(), h.coded_login(), request, "out", "1"});
        ASSERT_TRUE(r.out.ends_with(OK)) << r.out << r.err;
        const std::string listed = read_file(listing);
        std::vector<std::string> open;  // "<fd> -> <target>" of 3 and up
        std::istringstream lines(listed);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const std::size_t blank = line.rfind(' ', arrow - 1);
            const int fd = std::stoi(line.substr(blank + 1, arrow - blank - 1));
            const std::string target = line.substr(arrow + 4);
            const bool own_folder = target.starts_with("/proc/") && target.ends_with("/fd");
            if (fd >= 3 && !own_folder) open.push_back(std::to_string(fd) + " -> " + target);
        }
        EXPECT_NE(listed.find(" 2 -> "), std::string::npos) << listed;
        EXPECT_EQ(open, std::vector<std::string>{}) << listed;
    }
}
