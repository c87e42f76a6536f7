// Writers of the chart applet's tag, its standard parameters and the script around them.
// Three wrappings, chosen per page: plain HTML (option value 4 of RPT_COMPATIBILITY, no
// signed applet), script lines "document.writeln('...');" (the default), and the signed
// applet's page script whose parameter lines are "doc.writeln('...');" inside writeParams.
// Every writer returns 0 and reports nothing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/input.h"
#include "output/applet_script.h"
#include "output/yformat.h"  // getSignAppletPrefixSuffix, getClickScriptPrefixSuffix

// The chart applet's size when appletsize gives none.
inline constexpr int DEFAULT_APPLET_WIDTH = 620;
inline constexpr int DEFAULT_APPLET_HEIGHT = 400;
// Sizes from 1 to this count.
inline constexpr int MAX_APPLET_SIDE = 9999;

// The width and height of appletsize ("w,h", both 1..9999); false when it gives none.
bool applet_size(const INPUT* pinput, int& width, int& height);

// A text for the inside of the quoted literal of a script line: unchanged when the page
// writes bare tags (empty prefix); otherwise the JavaScript string escape of core/escape.h,
// so that data never ends the literal nor the script.
std::string literal_text(std::string_view text, std::string_view prefix);

int set_align(std::FILE* stream, INPUT* pinput);
int end_applet(std::FILE* stream, INPUT* pinput);
int chart_codebase(INPUT* pinput, std::FILE* stream, int height, int width);
int set_codebase(std::FILE* stream, INPUT* pinput);
int set_olap_codebase(std::FILE* stream, INPUT* pinput);
int set_chart_param(std::FILE* stream, INPUT* pinput);
int setChartTemplate(INPUT* pinput, std::FILE* stream);
int set_descriptor(std::FILE* stream, INPUT* pinput);
int set_tics(std::FILE* stream, INPUT* pinput);
int chart_header_param(INPUT* pinput, std::FILE* stream);
int write_chart_path(INPUT* pinput, std::FILE* stream, int part_index);
// One "subvalues" parameter per sub chart from the run's values file, which is then removed.
int fillChartSubvalue(INPUT* pinput, std::FILE* stream, int count);
