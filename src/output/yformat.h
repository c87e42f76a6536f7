// Y-axis number formats of charts and cubes: a code from 1 to 28 turned into the parameter
// lines of the chart and cube applets, or into the texts of the image-chart engine.
#pragma once

#include <cstdio>
#include <string>

#include "core/input.h"

// Codes outside 1..28 are read as this one.
inline constexpr int YFORMAT_DEFAULT_CODE = 3;
inline constexpr int YFORMAT_FIRST_CODE = 1;
inline constexpr int YFORMAT_LAST_CODE = 28;

// Line prefix and suffix of the signed applet: "doc.writeln('" and "');" with SIGN_APPLET,
// both empty otherwise.
void getSignAppletPrefixSuffix(INPUT* pinput, std::string& prefix, std::string& suffix);
// Without the signed applet and unless the bare-tags option (rpt_compatibility 4) is set:
// "document.writeln('" and "');". Otherwise the texts stay as they are.
void getClickScriptPrefixSuffix(INPUT* pinput, std::string& prefix, std::string& suffix);

// The chart applet's floatdata, format and (pattern codes) chartformat and reportformat lines.
void get_yformat(std::FILE* stream, int code, INPUT* pinput);
// The same for the cube applet.
void get_cube_yformat(std::FILE* stream, int code, INPUT* pinput);
// The image-chart engine's format and floatdata texts; pattern only for pattern codes
// (left as it is for the others). Codes 13 to 16 are read as 3 here.
void get_yformat_string(int code, std::string& format, std::string& floatdata, std::string& pattern);
