// The chart engine classes (3-D and 2-D): a chart picture drawn from the arguments and value
// files the report engine writes for an image chart.
//
// Arguments after the class name: template folder, template name, output base, title
// argument ("title#+#+pattern#+#+format#+#+"), "--", an optional chart parameter file,
// the axis argument (";" + flag + axis count + "," + format code + ",-,-,-"), then the
// data in one of three forms:
//   grouped      "@measure-axis" ["@series-axis"] "@category-axis" - - "@values" order - "0,1,2" width height
//   single row   "Label;m1;m2" "None;VALUE" - - "v1;v2" - - "0,1,2"
//   combination  "@categories" "Label;m1;m2" "2,k,1" ".." x k "0" .. "k-1" k "@values-1" .. "@values-k" - - "0,1,2"
// A value file holds one line of ";"-separated fields. The picture goes to "<output base>.gif".
#pragma once

#include <string>
#include <vector>

#include "launcher.h"

enum class ChartKind { bar, stacked, line, area, pie };

struct ChartData {
    ChartKind kind = ChartKind::bar;
    bool three_d = false;
    std::string title;
    std::string pattern;  // the number pattern of the title argument ("$", "%" forms)
    int format_code = -2;
    int width = 620;
    int height = 400;
    std::string output;  // the picture's path
    std::vector<std::string> categories;
    std::vector<std::string> series;
    std::vector<std::vector<double>> values;  // [series][category]
};

// The chart picture's default size.
inline constexpr int CHART_DEFAULT_WIDTH = 620;
inline constexpr int CHART_DEFAULT_HEIGHT = 400;
// Sides accepted from the arguments.
inline constexpr int CHART_MIN_SIDE = 60;
inline constexpr int CHART_MAX_SIDE = 4000;

// The chart kind of a template name (default, box, stack, line, area, pie, ...).
ChartKind chart_kind_of(const std::string& template_name);
// Reads the arguments and the value files they name. 0, or -1 with the reason in error.
int read_chart_arguments(const std::vector<std::string>& args, bool three_d, ChartData& chart, std::string& error);
// A tick or value label in the format code (decimals; codes 10 and above group thousands)
// and the pattern's currency or percent sign.
std::string chart_number_text(double value, int format_code, const std::string& pattern);
// Draws the chart and writes the GIF. 0, or -1 with the reason in error.
int draw_chart(const ChartData& chart, std::string& error);
// Pixels kept free between two category labels.
inline constexpr int CATEGORY_LABEL_GAP = 6;
// Which category labels are shown: every step-th, the first included. The smallest step at
// which the widest label (in pixels) and the gap fit the slots of that many categories.
int category_label_step(int widest, double slot, int count);
// The fill colour of series (or, in a one-series chart, category) i.
void chart_colour(int i, int& r, int& g, int& b);
