// Entry points of the chart, cube and cross-tab engines. Each takes the run context and a
// member number (0 outside presentations) and returns 0 or more, or a negative value with
// the message in errmsg and error set.
#pragma once

#include "core/input.h"

// The chart engine (state 15 or 32); with an open image script it writes data files.
int process_chart_list(INPUT* pinput, int member);
// The drill-chart engine (repstyle 6).
int process_drill_chart(INPUT* pinput, int member);
// The cube engine (STATE_CUBE).
int process_cube(INPUT* pinput, int member);
// The cross-tab driver (STATE_CROSS).
int process_crosstab(INPUT* pinput, int member);
// Begins the chart-engine command line of an image chart in image_script.
int prepare_image_data(INPUT* pinput);
// The same for a presentation member (its files are named with the member number).
int prepare_image_data(INPUT* pinput, int member);
