// Starting outside programs, and generated shell scripts: the shared head, the private folder
// they are written to, running one with its output captured in a log, and reading that log.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// A name the shell takes as a variable name: a letter or "_", then letters, digits, "_".
bool shell_identifier(std::string_view name);

// What generated scripts and jobs take of the engine's environment: every variable but LOGNAME
// whose name is a shell identifier ("NAME=value" entries, in the environment's order).
std::vector<std::string> inherited_environment();
// Those variables as script lines "NAME='value'; export NAME", each value one quoted word (a
// value over several lines stays whole, its line breaks inside the quotes).
std::string environment_lines();
// Where the lines environment_lines writes end in text, reading from at: the offset of the
// first line after them (at itself when none starts there).
std::size_t environment_lines_end(std::string_view text, std::size_t at);

// Writes the head of a generated script: "#!/bin/sh"; the environment lines;
// "LANG=<code>; export LANG" for the languages "de", "es" and "fr"; "cd" to folder. 0, or -1
// when a write failed.
int write_script_head(std::FILE* script, std::string_view folder, std::string_view language);

// A folder of the run's own (mode 0700) made below parent; removed with everything in it
// when the owner ends, or by the signal that ends the run (its scripts hold the whole
// environment). path() is empty when it could not be made.
class ScriptFolder {
public:
    explicit ScriptFolder(const std::string& parent);
    ~ScriptFolder();
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
};

// Where one standard stream of a started program goes.
struct SpawnStream {
    enum class Kind { inherit, null, fd, capture };
    Kind kind = Kind::inherit;
    int fd = -1;

    static SpawnStream inherit() { return {}; }
    static SpawnStream null() { return {Kind::null, -1}; }
    // A descriptor of ours, duplicated onto the stream.
    static SpawnStream to_fd(int fd) { return {Kind::fd, fd}; }
    // Read through a pipe into the result, while the program runs.
    static SpawnStream capture() { return {Kind::capture, -1}; }
};

struct SpawnIo {
    SpawnStream in = SpawnStream::null();
    SpawnStream out = SpawnStream::inherit();
    SpawnStream err = SpawnStream::inherit();
    // "NAME=value" entries; nullptr: the engine's own environment.
    const std::vector<std::string>* env = nullptr;
    // A bare program name is looked up on PATH.
    bool search_path = false;
    // A captured stream takes no more reads once it holds this many bytes; the rest is drained.
    std::size_t capture_limit = static_cast<std::size_t>(-1);
    // The program, and every program it starts, ends when the engine does, however the engine
    // ends (a SIGKILL too): for generators working for the run. Helpers whose work must be
    // finished (mail, scheduling) keep running.
    bool end_with_engine = false;
};

struct SpawnResult {
    // Why the program could not be started (an errno value); 0 when it ran.
    int start_error = 0;
    // False when it ran but its end could not be waited for; status is then 0.
    bool waited = false;
    // The wait status, as waitpid gives it.
    int status = 0;
    std::string out;
    std::string err;

    bool ran() const { return start_error == 0 && waited; }
};

// Starts argv[0] with the arguments argv and waits for it, EINTR retried. The program gets its
// three standard streams as io says and no other descriptor of ours (3 and up are closed in
// it), every signal at its default action and none blocked (whatever the engine ignores or
// blocks). Standard output is flushed first. Captured streams are read as they come, so
// neither can fill and stop the program.
SpawnResult spawn_and_wait(const std::vector<std::string>& argv, const SpawnIo& io = {});

// Runs "/bin/sh script" and waits for it: standard input from /dev/null, standard output and
// standard error appended to log (created when missing). The script and what it starts end
// with the engine. The exit status, or -1 when the
// shell could not be started.
int run_script(const std::string& script, const std::string& log);

// The first line of the file that begins with "error" in any letter case, or of any line when
// any_line is true; empty when there is none or the file cannot be read.
std::string first_log_line(const std::string& path, bool any_line = false);
