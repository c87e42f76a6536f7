/*
 * Runs one generator function, chosen by the class name in a Java-style command line. launch has
 * the words parsed into an Invocation, looks the name up in a table and calls the function found;
 * the first step that fails ends the run and its reason is printed. The table and the declarations
 * it needs are both expanded from classes.def, so one entry there supplies both.
 */
#include "launcher.h"

#include <algorithm>
#include <iterator>

#define GENERATOR_CLASS(name, function) int function(const Invocation&, std::string&);
#include "classes.def"
#undef GENERATOR_CLASS

namespace {

const GeneratorClass generator_classes[] = {
#define GENERATOR_CLASS(name, function) {name, function},
#include "classes.def"
#undef GENERATOR_CLASS
};

// One line: a reason that came from data or a file never breaks the caller's log reading.
std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

}  // namespace

int parse_command_line(const std::vector<std::string>& words, Invocation& call, std::string& error) {
    call = Invocation{};
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.empty() || w[0] != '-') break;
        if (w == "-cp" || w == "-classpath" || w == "--class-path") {
            if (i + 1 >= words.size()) {
                error = "option " + w + " needs a value";
                return -1;
            }
            // Steps over the value as well; otherwise the loop would stop at it and take it for
            // the class name.
            call.classpath = words[++i];
        } else if (w.starts_with("-D") && w.size() > 2) {
            // Splits at the first "=", so a value may hold more of them: "-DDBNAME=sales" has eq
            // at 8 and gives "DBNAME" and "sales".
            const std::size_t eq = w.find('=');
            if (eq == std::string::npos) call.properties.emplace_back(w.substr(2), "");
            else call.properties.emplace_back(w.substr(2, eq - 2), w.substr(eq + 1));
        }
        // Other runtime options (memory sizes, -server, ...) mean nothing here.
    }
    if (i >= words.size()) {
        error = "no class name given";
        return -1;
    }
    call.class_name = words[i];
    call.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return 0;
}

const GeneratorClass* find_class(std::string_view name) {
    for (const GeneratorClass& c : generator_classes)
        if (c.name == name) return &c;
    return nullptr;
}

int launch(const std::vector<std::string>& words, std::FILE* out) {
    Invocation call;
    std::string error;
    int rc = 0;
    if (parse_command_line(words, call, error) != 0) {
        rc = 1;
    } else if (const GeneratorClass* c = find_class(call.class_name); c == nullptr) {
        error = "class not found: " + call.class_name;
        rc = 1;
    } else if (c->run(call, error) != 0) {
        // A class may fail without giving a reason; the log line then still names it.
        if (error.empty()) error = call.class_name + " failed";
        rc = 1;
    }
    if (rc != 0) {
        std::fprintf(out, "error: %s\n", one_line(error).c_str());
        std::fflush(out);
    }
    return rc;
}
