// The signed applet's page script, written around the applet tag of chart, cube and report
// applet pages; each writer writes nothing outside that mode and returns 0.
#pragma once

#include <cstdio>
#include <string_view>

#include "core/input.h"

int set_javascript_chart_header(INPUT* pinput, std::FILE* stream, std::string_view script_name);
int set_javascript_chart_content(INPUT* pinput, std::FILE* stream, std::string_view attributes);
int set_javascript_chart_tailer(INPUT* pinput, std::FILE* stream);
int setApplet(INPUT* pinput, std::FILE* stream, std::string_view attributes);
int setAppletParamsBegin(INPUT* pinput, std::FILE* stream);
int setAppletParamsEnd(INPUT* pinput, std::FILE* stream);
