// Image charts drawn by the chart engine through a generated shell script.
#pragma once

#include <cstdio>
#include <string_view>

#include "core/input.h"

// Writes the head of a generated shell script (environment, language, cd to folder); 0.
int set_java_path(FILE* script, std::string_view folder, std::string_view language);
// Closes script, runs <folder>/<name> and reads the chart engine's log; 0 or -1.
int gen_image_chart(INPUT* pinput, File& script, std::string_view folder, std::string_view name);
