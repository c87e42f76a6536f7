// Entry points of the report engines. Each takes the run context and a member number (0
// outside presentations) and returns 0 or more, or a negative value with the message in
// errmsg and error set.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core/input.h"

// The list engine: runs the SELECT in sql and writes the output named by repname.
int process_query_list(INPUT* pinput, int member);
// The break-report engine (repstyle 0 and every style no other engine takes).
int process_report_list(INPUT* pinput, int member);
// The master-detail engine (repstyle 3 and 4).
int master_detail_report(INPUT* pinput, int member);
// The drill-down engine (repstyle 5, and 12 when check_substyle gives 1).
int process_drill_report(INPUT* pinput, int member);
// The drill-down engine whose deepest level uses the sub-style (repstyle 12 otherwise).
int process_drill_to_style(INPUT* pinput, int member);
// 1 when substyle holds "|5" (repstyle then becomes 5), else 0.
int check_substyle(INPUT* pinput);
// Data cache and definition for the Java report applet, PDF and XML generators.
int build_cache_data(INPUT* pinput);

// Definition file kinds of createDefFile.
inline constexpr int DEFFILE_REPORT = 0;    // ".rpt"
inline constexpr int DEFFILE_CROSSTAB = 9;  // ".ctb"
// Writes the definition file of the generators into path (the pending definition file with a
// "collen=" line added when it has none, else the recorded block with a "collen=" line after
// each block end); widths may be empty. 0, or -1 with the message in errmsg and error set.
int createDefFile(INPUT* pinput, std::string& path, int count, std::span<const int> widths, int kind);
// Writes the Java report applet page into stream for the definition file and row count.
int createJavaReportHTML(INPUT* pinput, std::FILE* stream, std::string_view definition_path, int rows);
