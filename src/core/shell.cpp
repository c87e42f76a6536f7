#include "core/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/outfile.h"
#include "core/safe_name.h"

extern char** environ;

namespace {

bool starts_with_error(std::string_view line) {
    static constexpr std::string_view word = "error";
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

}  // namespace

bool shell_identifier(std::string_view name) {
    if (name.empty()) return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = entry.substr(0, eq);
        // Another name could turn a script line into a command.
        if (name == "LOGNAME" || !shell_identifier(name)) continue;
        entries.emplace_back(entry);
    }
    return entries;
}

std::string environment_lines() {
    std::string lines;
    for (const std::string& entry : inherited_environment()) {
        const std::size_t eq = entry.find('=');
        const std::string_view name = std::string_view(entry).substr(0, eq);
        lines.append(name).append("=").append(shell_quote(std::string_view(entry).substr(eq + 1))).append("; export ");
        lines.append(name).append("\n");
    }
    return lines;
}

std::size_t environment_lines_end(std::string_view text, std::size_t at) {
    for (;;) {
        std::size_t i = at;
        while (i < text.size() && text[i] != '=' && text[i] != '\n') ++i;
        if (i >= text.size() || text[i] != '=' || !shell_identifier(text.substr(at, i - at))) return at;
        const std::string_view name = text.substr(at, i - at);
        ++i;
        // One quoted word: quoted runs and escaped quotes, line breaks inside quotes included.
        bool quoted = false;
        while (i < text.size()) {
            if (text[i] == '\'') {
                const std::size_t close = text.find('\'', i + 1);
                if (close == std::string_view::npos) return at;
                i = close + 1;
                quoted = true;
            } else if (text.substr(i, 2) == "\\'") {
                i += 2;
                quoted = true;
            } else {
                break;
            }
        }
        const std::string tail = "; export " + std::string(name) + "\n";
        if (!quoted || text.substr(i, tail.size()) != tail) return at;
        at = i + tail.size();
    }
}

int write_script_head(std::FILE* script, std::string_view folder, std::string_view language) {
    if (script == nullptr) return -1;
    std::string head = "#!/bin/sh\n" + environment_lines();
    if (language == "de" || language == "es" || language == "fr")
        head.append("LANG=").append(language).append("; export LANG\n");
    head.append("cd ").append(shell_quote(folder)).append("\n");
    return std::fputs(head.c_str(), script) < 0 ? -1 : 0;
}

ScriptFolder::ScriptFolder(const std::string& parent) {
    std::string pattern = parent + "/quorsh.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // mkdtemp makes it 0700
    path_ = pattern;
    slot_ = register_pending_output(path_, true);
}

ScriptFolder::~ScriptFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    release_pending_output(slot_);
}

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The pipe of one captured stream: our end is read, the program's end becomes its stream.
// Both are close-on-exec, so no other program holds them.
struct CapturePipe {
    int ours = -1;
    int theirs = -1;

    CapturePipe() = default;
    CapturePipe(const CapturePipe&) = delete;
    CapturePipe& operator=(const CapturePipe&) = delete;
    ~CapturePipe() {
        close_fd(ours);
        close_fd(theirs);
    }
    // 0, or the errno value.
    int open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
        ours = fds[0];
        theirs = fds[1];
        return 0;
    }
};

// The file actions of the three streams: descriptors first, then /dev/null, so that a
// descriptor numbered below 3 is taken before a stream opened on /dev/null replaces it; then
// every other descriptor is closed.
int add_stream_actions(posix_spawn_file_actions_t& actions, const SpawnIo& io, const CapturePipe pipes[3]) {
    const SpawnStream* streams[3] = {&io.in, &io.out, &io.err};
    for (int target = 0; target < 3; ++target) {
        const SpawnStream& s = *streams[target];
        const int from = s.kind == SpawnStream::Kind::fd ? s.fd
                         : s.kind == SpawnStream::Kind::capture ? pipes[target].theirs
                                                                : -1;
        if (from < 0) continue;
        if (const int rc = posix_spawn_file_actions_adddup2(&actions, from, target); rc != 0) return rc;
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[target]->kind != SpawnStream::Kind::null) continue;
        const int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
        if (const int rc = posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0); rc != 0)
            return rc;
    }
    // Nothing else of ours reaches the program (a definition file open while it was read, a
    // database, a lock): whatever a descriptor was opened with, 3 and up are closed.
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

// Signals the engine ignores (SIGXFSZ, so that a file-size limit fails a write instead of
// ending the run) or blocks are no business of the programs it starts.
int set_clean_signals(posix_spawnattr_t& attr) {
    sigset_t every, none;
    sigfillset(&every);
    sigemptyset(&none);
    int rc = posix_spawnattr_setsigdefault(&attr, &every);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return rc;
}

// Starts the program: 0 with its pid, or the errno value.
int start_program(const std::vector<std::string>& args, const SpawnIo& io, const CapturePipe pipes[3], pid_t& pid) {
    std::vector<std::string> words(args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_words;
    std::vector<char*> envp;
    if (io.env != nullptr) {
        env_words = *io.env;
        for (std::string& e : env_words) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    char* const* env = io.env != nullptr ? envp.data() : environ;

    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    posix_spawnattr_t attr;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    rc = add_stream_actions(actions, io, pipes);
    if (rc == 0) rc = set_clean_signals(attr);
    // Output of ours still in the buffer must not come after what the program writes.
    std::fflush(stdout);
    if (rc == 0)
        rc = io.search_path ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env)
                            : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// How long the programs of a keeper whose engine ended get to end on SIGTERM before SIGKILL.
constexpr long KEEPER_GRACE_NANOSECONDS = 1'000'000'000;

// What a keeper tells the engine: why the program could not start, or how it ended.
struct KeeperReport {
    int start_error = 0;
    int status = 0;
};

// The keeper of a program that ends with the engine: a forked copy of the engine that starts
// the program in a process group of its own and waits for it. The kernel tells it when the
// engine ends (the parent-death signal, which nothing can stop), and it ends the group then:
// the program and whatever the program started. Every signal is blocked here from the fork
// on, so that none of the engine's handlers runs in this copy.
[[noreturn]] void keep_program(const std::vector<std::string>& args, const SpawnIo& io, const CapturePipe pipes[3],
                               pid_t engine, int report_fd) {
    const bool own_group = ::setpgid(0, 0) == 0;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // An engine that ignores SIGCHLD would have the program reaped before we learn its end.
    ::sigaction(SIGCHLD, &dfl, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != engine) ::_exit(1);  // the engine ended before the signal was set
    KeeperReport report;
    pid_t pid = 0;
    report.start_error = start_program(args, io, pipes, pid);
    // The program has its streams; the keeper holds nothing of the run's but its report.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    if (report.start_error != 0) {
        (void)!::write(report_fd, &report, sizeof report);
        ::_exit(0);
    }
    sigset_t waited;
    sigemptyset(&waited);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&waited, sig);
    for (;;) {
        const int sig = ::sigwaitinfo(&waited, nullptr);
        if (sig == SIGCHLD) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid) continue;
            report.status = status;
            (void)!::write(report_fd, &report, sizeof report);
            ::_exit(0);
        }
        if (sig < 0) continue;
        break;
    }
    // The engine is gone: its programs end, given a moment to remove their own temporaries.
    const pid_t ended = own_group ? 0 : pid;
    ::kill(ended, SIGTERM);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    struct timespec end {};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_nsec += KEEPER_GRACE_NANOSECONDS;
    end.tv_sec += end.tv_nsec / 1'000'000'000;
    end.tv_nsec %= 1'000'000'000;
    for (;;) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        struct timespec now {}, left {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = end.tv_sec - now.tv_sec;
        left.tv_nsec = end.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1'000'000'000;
            --left.tv_sec;
        }
        if (left.tv_sec < 0) break;
        ::sigtimedwait(&child, nullptr, &left);
    }
    ::kill(ended, SIGKILL);  // what still runs of the group, the keeper with it
    ::_exit(1);
}

// Reads the captured streams (-1: not captured) until both end.
void read_captured(int out_fd, int err_fd, SpawnResult& result, std::size_t limit) {
    struct pollfd streams[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    char buffer[8192];
    int open_streams = (out_fd >= 0) + (err_fd >= 0);
    while (open_streams > 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                streams[i].fd = -1;
                --open_streams;
                continue;
            }
            if (into[i]->size() < limit) into[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
}

// Waits for pid, EINTR retried: true with its status, false when its end cannot be waited for.
bool wait_for(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return true;
}

// spawn_and_wait through a keeper (keep_program).
void spawn_kept(const std::vector<std::string>& args, const SpawnIo& io, CapturePipe (&pipes)[3], SpawnResult& result) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.start_error = errno;
        return;
    }
    sigset_t every, saved;
    sigfillset(&every);
    ::sigprocmask(SIG_SETMASK, &every, &saved);
    // The keeper's copy of the buffer must be empty: it starts the program, which flushes.
    std::fflush(stdout);
    const pid_t engine = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        ::close(report[0]);
        keep_program(args, io, pipes, engine, report[1]);
    }
    const int fork_error = errno;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    ::close(report[1]);
    for (CapturePipe& p : pipes) close_fd(p.theirs);
    if (keeper < 0) {
        ::close(report[0]);
        result.start_error = fork_error;
        return;
    }
    read_captured(pipes[1].ours, pipes[2].ours, result, io.capture_limit);
    for (CapturePipe& p : pipes) close_fd(p.ours);
    KeeperReport said;
    ssize_t got;
    while ((got = ::read(report[0], &said, sizeof said)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int keeper_status = 0;
    const bool keeper_waited = wait_for(keeper, keeper_status);
    if (got != static_cast<ssize_t>(sizeof said)) return;  // the keeper was killed: no word of the program
    result.start_error = said.start_error;
    if (said.start_error != 0 || !keeper_waited) return;
    result.waited = true;
    result.status = said.status;
}

}  // namespace

SpawnResult spawn_and_wait(const std::vector<std::string>& args, const SpawnIo& io) {
    SpawnResult result;
    if (args.empty()) {
        result.start_error = EINVAL;
        return result;
    }
    CapturePipe pipes[3];  // [1] standard output, [2] standard error
    if (io.out.kind == SpawnStream::Kind::capture && (result.start_error = pipes[1].open()) != 0) return result;
    if (io.err.kind == SpawnStream::Kind::capture && (result.start_error = pipes[2].open()) != 0) return result;
    if (io.end_with_engine) {
        spawn_kept(args, io, pipes, result);
        return result;
    }
    pid_t pid = 0;
    result.start_error = start_program(args, io, pipes, pid);
    // Only the program holds the writing ends now: its end is the end of the streams.
    for (CapturePipe& p : pipes) close_fd(p.theirs);
    if (result.start_error != 0) return result;
    read_captured(pipes[1].ours, pipes[2].ours, result, io.capture_limit);
    // A program still writing to a closed pipe ends rather than waits.
    for (CapturePipe& p : pipes) close_fd(p.ours);
    int status = 0;
    if (!wait_for(pid, status)) return result;
    result.waited = true;
    result.status = status;
    return result;
}

int run_script(const std::string& script, const std::string& log) {
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) return -1;
    const SpawnIo io{.out = SpawnStream::to_fd(log_fd), .err = SpawnStream::to_fd(log_fd), .end_with_engine = true};
    const SpawnResult r = spawn_and_wait({"/bin/sh", script}, io);
    ::close(log_fd);
    if (!r.ran()) return -1;
    if (WIFEXITED(r.status)) return WEXITSTATUS(r.status);
    return 128 + (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0);
}

std::string first_log_line(const std::string& path, bool any_line) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (any_line || starts_with_error(line)) return line;
    }
    return std::string();
}
