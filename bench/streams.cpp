// Throughput of concurrent streams of whole processes: for each side, N streams run at once, each
// running its command K times one after another (fork/exec/wait, standard output to /dev/null).
// A round runs every side once, the first side rotating; a side's rate in a round is N * K over
// the wall time from the first start to the last end. Prints min/median/max requests/s of each
// side over the rounds and the ratio of each median to the last side's (the yardstick), and the
// CPU time a request took (user + system of all its processes). Any failing run stops it.
//
// usage: streams [--streams N] [--each K] [--rounds R] SIDE ::: SIDE [::: SIDE ...]
//   SIDE:  LABEL PROGRAM ARGS...     "{}" inside an argument becomes the stream's number (1..N)
#include <fcntl.h>
#include <sys/resource.h>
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
    std::vector<std::string> argv;
    std::vector<double> rates;
    std::vector<double> cpu_ms;  // per request
};

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "streams: %s\n", text.c_str());
    std::exit(2);
}

double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double cpu_of_children_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::vector<std::string> for_stream(const std::vector<std::string>& argv, int stream) {
    std::vector<std::string> out;
    for (std::string a : argv) {
        for (std::size_t at; (at = a.find("{}")) != std::string::npos;) a.replace(at, 2, std::to_string(stream));
        out.push_back(a);
    }
    return out;
}

// One stream: the command `each` times; exits 0, or 1 after the first failing run.
[[noreturn]] void run_stream(const std::vector<std::string>& words, int each) {
    std::vector<char*> args;
    for (const auto& w : words) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    for (int i = 0; i < each; ++i) {
        pid_t pid = fork();
        if (pid < 0) _exit(1);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) _exit(1);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "streams: %s exited with %d\n", args[0],
                         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            _exit(1);
        }
    }
    _exit(0);
}

void round_of(Side& side, int streams, int each) {
    const double cpu0 = cpu_of_children_ms();
    const double t0 = now_s();
    std::vector<pid_t> pids;
    for (int s = 1; s <= streams; ++s) {
        pid_t pid = fork();
        if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
        if (pid == 0) run_stream(for_stream(side.argv, s), each);
        pids.push_back(pid);
    }
    bool failed = false;
    for (pid_t pid : pids) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) fail(std::string("wait: ") + std::strerror(errno));
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    const double t1 = now_s();
    if (failed) fail(side.label + ": a run failed");
    side.rates.push_back(streams * each / (t1 - t0));
    side.cpu_ms.push_back((cpu_of_children_ms() - cpu0) / (streams * each));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int streams = 8, each = 20, rounds = 5;
    std::size_t i = 0;
    for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
        const int v = std::atoi(args[i + 1].c_str());
        if (args[i] == "--streams") streams = v;
        else if (args[i] == "--each") each = v;
        else if (args[i] == "--rounds") rounds = v;
        else fail("unknown option " + args[i]);
    }
    if (streams < 1 || each < 1 || rounds < 1) fail("--streams, --each and --rounds must be positive");
    std::vector<Side> sides;
    while (i < args.size()) {
        Side side;
        side.label = args[i++];
        for (; i < args.size() && args[i] != ":::"; ++i) side.argv.push_back(args[i]);
        ++i;  // past ":::"
        if (side.argv.empty()) fail("side " + side.label + " has no command");
        sides.push_back(std::move(side));
    }
    if (sides.size() < 2) fail("usage: streams [--streams N] [--each K] [--rounds R] LABEL CMD... ::: LABEL CMD...");

    for (auto& side : sides) round_of(side, streams, 1);  // warm-up, not kept
    for (auto& side : sides) {
        side.rates.clear();
        side.cpu_ms.clear();
    }
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < sides.size(); ++k) round_of(sides[(k + r) % sides.size()], streams, each);

    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(f);
    }
    std::printf("%d rounds of %d streams x %d runs, load average at the end %.2f %.2f %.2f\n", rounds, streams, each,
                load[0], load[1], load[2]);
    std::printf("%-28s %10s %10s %10s %8s %12s\n", "command", "min /s", "median /s", "max /s", "ratio", "cpu ms/run");
    const double yardstick = median(sides.back().rates);
    for (const auto& side : sides) {
        auto [lo, hi] = std::minmax_element(side.rates.begin(), side.rates.end());
        std::printf("%-28s %10.1f %10.1f %10.1f %8.2f %12.2f\n", side.label.c_str(), *lo, median(side.rates), *hi,
                    median(side.rates) / yardstick, median(side.cpu_ms));
    }
    return 0;
}
