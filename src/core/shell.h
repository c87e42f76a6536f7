// Generated shell scripts: the shared head, the private folder they are written to, running
// one with its output captured in a log, and reading that log.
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
// when the owner ends. path() is empty when it could not be made.
class ScriptFolder {
public:
    explicit ScriptFolder(const std::string& parent);
    ~ScriptFolder();
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs "/bin/sh script" and waits for it: standard input from /dev/null, standard output and
// standard error appended to log (created when missing). The exit status, or -1 when the
// shell could not be started.
int run_script(const std::string& script, const std::string& log);

// The first line of the file that begins with "error" in any letter case, or of any line when
// any_line is true; empty when there is none or the file cannot be read.
std::string first_log_line(const std::string& path, bool any_line = false);
