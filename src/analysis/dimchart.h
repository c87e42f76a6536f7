// Chart data files: a grouped chart's row file read back, the distinct values of each axis,
// the grid of measure values (absent combinations count as 0), and its writing as applet
// parameters with a values file, or as the axis and values files of an image chart.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/input.h"

// Chart dimensions besides the two axes, from axis4.
inline constexpr int CHART_MAX_AXIS4 = 7;
// Measures of a chart (fields of axis2 after its first).
inline constexpr int CHART_MAX_MEASURES = 15;
// Axis values written before a line break in an applet parameter.
inline constexpr int CHART_VALUES_PER_LINE = 10;

// The number text of a grid value: decimals by the y format (3, 4 or 5 for codes 17 to 28,
// else 2); all-zero decimals are dropped with their point.
std::string convertFloatToString(double value, int decimals);
int yformat_decimals(int yformat);

// The axis file of an image chart: <dir>/<name>__<index>_<axis>.dat; empty when the axis
// name is no plain file name.
std::string get_image_dim_file(INPUT* pinput, std::string_view axis, int index);

// Reads rows lines of the open row file and writes the chart's data: with gen_image 0 the
// axis order, axis, values and path parameters into page (each wrapped in prefix and
// suffix) and the values file; with gen_image 1 the axis and values files and their
// arguments on image_script. Releases axis4. 0, or -1 with errmsg set.
int set_rdb_inline(FILE* page, std::FILE* rows_file, long long rows, INPUT* pinput, int index,
                   std::string_view prefix = {}, std::string_view suffix = {});
