#include "core/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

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
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;  // mkdtemp makes it 0700
}

ScriptFolder::~ScriptFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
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
    rc = add_stream_actions(actions, io, pipes);
    // Output of ours still in the buffer must not come after what the program writes.
    std::fflush(stdout);
    if (rc == 0)
        rc = io.search_path ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env)
                            : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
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
    pid_t pid = 0;
    result.start_error = start_program(args, io, pipes, pid);
    // Only the program holds the writing ends now: its end is the end of the streams.
    for (CapturePipe& p : pipes) close_fd(p.theirs);
    if (result.start_error != 0) return result;
    read_captured(pipes[1].ours, pipes[2].ours, result, io.capture_limit);
    // A program still writing to a closed pipe ends rather than waits.
    for (CapturePipe& p : pipes) close_fd(p.ours);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.waited = true;
    result.status = status;
    return result;
}

int run_script(const std::string& script, const std::string& log) {
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) return -1;
    const SpawnIo io{.out = SpawnStream::to_fd(log_fd), .err = SpawnStream::to_fd(log_fd)};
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
