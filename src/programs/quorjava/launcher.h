// The launcher's command line and its table of generator classes.
//
// Callers write the command line a Java runtime takes: options first ("-cp X",
// "-classpath X", "-Dname=value"; any other word beginning with "-" is ignored), then the
// class name, then the class's own arguments.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Invocation {
    std::string classpath;
    std::vector<std::pair<std::string, std::string>> properties;  // from -Dname=value
    std::string class_name;
    std::vector<std::string> args;  // the words after the class name
};

// A generator class: runs with the invocation; 0, or non-zero with a one-line reason in error.
using ClassMain = int (*)(const Invocation& call, std::string& error);

struct GeneratorClass {
    std::string_view name;
    ClassMain run;
};

// 0, or -1 with the reason in error (no class name, an option without its value).
int parse_command_line(const std::vector<std::string>& words, Invocation& call, std::string& error);

// The class of that name, or nullptr.
const GeneratorClass* find_class(std::string_view name);

// The whole launch: parse, look up, run. Success prints nothing and gives 0; a failure writes
// one line "error: <reason>" to out and gives 1.
int launch(const std::vector<std::string>& words, std::FILE* out);
