// The chart engine's shared pieces: the chart log and picture of an image chart, which the
// engine names and the image-chart run checks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "core/outstage.h"

// Fields of axis2 read (its label and at most 15 measures) and sub charts of a combination.
inline constexpr int CHART_AXIS2_FIELDS = 16;
inline constexpr int CHART_MAX_SUBCHARTS = 15;
// Default sub-chart colours kept in chart_strings.
inline constexpr int CHART_DEFAULT_COLOURS = 12;

// The folder of a chart's data and image files: tmp, the user's html folder (presentation
// members) or the user's chart folder, below the document root.
std::string chart_data_folder(const INPUT* pinput);
// The chart log kept beside the chart, "<folder>/<name>.log", name without a presentation
// member's suffix: it comes with the run's outputs, or alone when no picture came (it says why).
std::string chart_kept_log_path(const INPUT* pinput);
// Where the chart engine writes that log: in the run's private folder (chart_image_folder);
// the kept path when that folder cannot be made.
std::string chart_log_path(INPUT* pinput);
// The image script of the chart output the run writes, made empty and private in the run's
// private folder beside the chart's files. The output's lock is taken first (a presentation's
// member runs under the presentation's). 0 with path; -1 with the message in errmsg when
// another run holds the lock or a name is not a plain one; -2 when the folder or the script
// cannot be made (a new user's folders missing, say).
int chart_script_path(INPUT* pinput, std::string& path);
// The path, without suffix, that names a chart output's lock: the base of its picture.
std::string chart_output_key(const INPUT* pinput);
// The base an image chart's picture is drawn at (the engine writes "<base>.gif"): in a private
// folder of the run beside the chart's folder, so that the previous picture stays until the new
// one is judged whole (chart_picture_stage). The final base when that folder cannot be made.
std::string chart_output_base(INPUT* pinput, int member);
// The private folder of the image engine's input files (the chart's data folder's); empty when
// it cannot be made.
std::string chart_image_folder(INPUT* pinput);
// The run's private folder of the pictures drawn so far, given up: the image-chart run commits
// or discards it. Null when no picture was asked for.
std::unique_ptr<OutputStage> take_picture_stage(INPUT* pinput);

// The chart engine's template for the chart type of a 3-D (state 15) or 2-D (32) chart;
// empty for other blocks.
std::string chart_template_name(INPUT* pinput);

// The pictures the image script being written is to leave (one per chart of a presentation);
// the image-chart run takes and checks them.
void add_expected_picture(INPUT* pinput, std::string path);
std::vector<std::string> take_expected_pictures(INPUT* pinput);
