#include "command/image_command.h"

#include "core/safe_name.h"

namespace {
// Text between the words the chart engine reads in the place of its unused argument.
constexpr const char* PLACEHOLDER_FIELD = "--";
}  // namespace

std::string image_command_line(const ImageCommand& c) {
    std::string line;
    auto field = [&line](const std::string& text) {
        line += shell_quote(text);
        line += ' ';
    };
    field(c.javapath);
    field(c.cp_option);
    field(c.classpath);
    field(c.engine_class);
    line += ' ';
    field(c.template_folder);
    field(c.template_name);
    field(c.base_path);
    field(c.title);
    field(PLACEHOLDER_FIELD);
    if (!c.parameter_file.empty()) field(c.parameter_file);
    else line += ' ';
    field(c.chart_spec);
    return line;
}
