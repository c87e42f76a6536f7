// The chart engine's command line of an image chart, as the image readers write it into
// the image script: each field one quoted shell word followed by one blank (the engine class
// by two), no line end, since the chart engine appends its data arguments to the line.
#pragma once

#include <string>

struct ImageCommand {
    std::string javapath;
    std::string cp_option;  // "-" and the class-path option
    std::string classpath;
    std::string engine_class;
    std::string template_folder;
    std::string template_name;
    std::string base_path;
    std::string title;
    std::string parameter_file;  // empty: no field (two blanks in a row)
    std::string chart_spec;
};

std::string image_command_line(const ImageCommand& c);
