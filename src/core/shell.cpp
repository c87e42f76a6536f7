#include "core/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

int run_script(const std::string& script, const std::string& log) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string shell = "/bin/sh";
    std::string path = script;
    char* argv[] = {shell.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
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
