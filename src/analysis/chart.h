// The chart engine's shared pieces: the chart log and picture of an image chart, which the
// engine names and the image-chart run checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

// Fields of axis2 read (its label and at most 15 measures) and sub charts of a combination.
inline constexpr int CHART_AXIS2_FIELDS = 16;
inline constexpr int CHART_MAX_SUBCHARTS = 15;
// Default sub-chart colours kept in chart_strings.
inline constexpr int CHART_DEFAULT_COLOURS = 12;

// The folder of a chart's data and image files: tmp, the user's html folder (presentation
// members) or the user's chart folder, below the document root.
std::string chart_data_folder(const INPUT* pinput);
// The chart log "<folder>/<name>.log", name without a presentation member's suffix.
std::string chart_log_path(const INPUT* pinput);
// The output base of an image chart (the engine writes "<base>.gif").
std::string chart_output_base(const INPUT* pinput, int member);

// The chart engine's template for the chart type of a 3-D (state 15) or 2-D (32) chart;
// empty for other blocks.
std::string chart_template_name(INPUT* pinput);

// The pictures the image script being written is to leave (one per chart of a presentation);
// the image-chart run takes and checks them.
void add_expected_picture(std::string path);
std::vector<std::string> take_expected_pictures();
