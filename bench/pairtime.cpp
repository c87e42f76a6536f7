// Paired whole-process timing: runs two or more commands in rotation (A B A B ...), each as its
// own process (fork/exec/wait, standard output to /dev/null), and prints min/median/max of the
// wall time, the peak RSS and the median minor page faults per command and the ratio of each
// median to the last command's (the yardstick), and the per-pair ratios of the first command to
// each later one. No shell and no timer program sits inside a sample. A command may be a
// sequence of programs ("+++" between them) timed as one sample, and may have a preparation
// run before each of its samples that is not timed (--before 'shell text').
//
// usage: pairtime [--runs N] [--warmup K] SIDE ::: SIDE [::: SIDE ...]
//   SIDE:   LABEL [--before 'shell text'] PROGRAM ARGS... [+++ PROGRAM ARGS...]
//   also:   pairtime --write-like SRC DST
//           writes into DST one file per regular file of SRC, of the same name and size, in
//           one write each: the cost of putting a page set's bytes on disk and nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Side {
    std::string label;
    std::string before;                          // untimed, run by /bin/sh before each sample
    std::vector<std::vector<std::string>> steps;  // programs run one after another in a sample
    std::vector<double> ms;
    std::vector<long> rss_kb;
    std::vector<long> faults;  // minor page faults of a sample, all its programs
};

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "pairtime: %s\n", text.c_str());
    std::exit(2);
}

// Runs one program and waits; returns its exit status, the child's peak RSS in kB and adds its
// minor page faults to faults.
int run_program(const std::vector<std::string>& argv, long& rss_kb, long& faults) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execvp(args[0], args.data());
        std::fprintf(stderr, "pairtime: cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) fail(std::string("wait: ") + std::strerror(errno));
    }
    rss_kb = std::max(rss_kb, static_cast<long>(usage.ru_maxrss));
    faults += usage.ru_minflt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void prepare(const Side& side) {
    if (side.before.empty()) return;
    long ignored = 0, ignored_faults = 0;
    if (run_program({"/bin/sh", "-c", side.before}, ignored, ignored_faults) != 0) fail("preparation failed: " + side.before);
}

void sample(Side& side, bool keep) {
    prepare(side);
    long rss = 0, faults = 0;
    double t0 = now_ms();
    for (const auto& step : side.steps) {
        if (int rc = run_program(step, rss, faults); rc != 0)
            fail(side.label + ": " + step[0] + " exited with " + std::to_string(rc));
    }
    double t1 = now_ms();
    if (keep) {
        side.ms.push_back(t1 - t0);
        side.rss_kb.push_back(rss);
        side.faults.push_back(faults);
    }
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int write_like(const std::string& src, const std::string& dst) {
    DIR* dir = opendir(src.c_str());
    if (!dir) fail("cannot read " + src);
    mkdir(dst.c_str(), 0755);
    std::vector<char> bytes;
    while (dirent* e = readdir(dir)) {
        std::string from = src + "/" + e->d_name;
        struct stat st {};
        if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (bytes.size() < static_cast<size_t>(st.st_size)) bytes.resize(st.st_size, 'x');
        std::string to = dst + "/" + e->d_name;
        int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) fail("cannot write " + to);
        size_t done = 0;
        while (done < static_cast<size_t>(st.st_size)) {
            ssize_t w = write(fd, bytes.data() + done, st.st_size - done);
            if (w <= 0) fail("cannot write " + to);
            done += w;
        }
        close(fd);
    }
    closedir(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--write-like") return write_like(args[1], args[2]);
    int runs = 20, warmup = 1;
    size_t i = 0;
    for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
        if (args[i] == "--runs") runs = std::atoi(args[i + 1].c_str());
        else if (args[i] == "--warmup") warmup = std::atoi(args[i + 1].c_str());
        else fail("unknown option " + args[i]);
    }
    if (runs < 1 || warmup < 0) fail("--runs must be positive, --warmup not negative");
    std::vector<Side> sides;
    while (i < args.size()) {
        Side side;
        side.label = args[i++];
        if (i + 1 < args.size() && args[i] == "--before") {
            side.before = args[i + 1];
            i += 2;
        }
        side.steps.emplace_back();
        for (; i < args.size() && args[i] != ":::"; ++i) {
            if (args[i] == "+++") side.steps.emplace_back();
            else side.steps.back().push_back(args[i]);
        }
        ++i;  // past ":::"
        for (const auto& step : side.steps)
            if (step.empty()) fail("side " + side.label + " has an empty command");
        sides.push_back(std::move(side));
    }
    if (sides.size() < 2) fail("usage: pairtime [--runs N] [--warmup K] LABEL [--before SH] CMD... ::: LABEL CMD...");

    for (int w = 0; w < warmup; ++w)
        for (auto& side : sides) sample(side, false);
    // Rotate which side goes first, so that neither always runs right after the other.
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < sides.size(); ++k) sample(sides[(k + r) % sides.size()], true);

    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(f);
    }
    const double yardstick = median(sides.back().ms);
    std::printf("%d paired runs (after %d warm-up), load average at the end %.2f %.2f %.2f\n", runs, warmup, load[0],
                load[1], load[2]);
    std::printf("%-28s %10s %10s %10s %8s %10s %8s\n", "command", "min ms", "median ms", "max ms", "ratio", "peak kB",
                "faults");
    for (auto& side : sides) {
        auto [lo, hi] = std::minmax_element(side.ms.begin(), side.ms.end());
        std::printf("%-28s %10.2f %10.2f %10.2f %8.2f %10ld %8ld\n", side.label.c_str(), *lo, median(side.ms), *hi,
                    median(side.ms) / yardstick, *std::max_element(side.rss_kb.begin(), side.rss_kb.end()),
                    median(side.faults));
    }
    // Per-pair ratios of the first side to each later one, the yardstick last: the spread of
    // the ratio itself.
    for (size_t k = 1; k < sides.size(); ++k) {
        std::vector<double> ratios;
        for (int r = 0; r < runs; ++r) ratios.push_back(sides.front().ms[r] / sides[k].ms[r]);
        auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("pair ratio %s / %s: min %.2f median %.2f max %.2f\n", sides.front().label.c_str(),
                    sides[k].label.c_str(), *lo, median(ratios), *hi);
    }
    return 0;
}
