// Dimension hierarchies and measure files of the cube builder's input: the cleaning of a
// dimension name into a file name, the flat, tree and literal hierarchy files (".hie"), the
// measure files, the drill-across file (".mat") and the applet parameter that names it.
//
// Used by the cube engine, the drill-chart engine (build_dim_name, build_measure_hie) and the
// chart engine (build_dim_sql_matfile, write_cgicallback_info). Every operation that fails
// puts its message into errmsg, sets error and returns -1.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/hierarchy_tree.h"  // the member form of the cube files
#include "core/file.h"
#include "core/input.h"
#include "engines/brkfun.h"  // BreakFunction

// Dimensions of one cube, and entries of "hier=".
inline constexpr int MAX_CUBE_DIMENSIONS = 7;
// Targets of "dimsql=", separated by DRILL_ACROSS_SEPARATOR.
inline constexpr int MAX_DRILL_ACROSS_TARGETS = 8;
inline constexpr std::string_view DRILL_ACROSS_SEPARATOR = "|~";
// A literal hierarchy: groups separated by "~", members of a group by "|".
inline constexpr int MAX_HIERARCHY_GROUPS = 1000;
inline constexpr int MAX_HIERARCHY_GROUP_MEMBERS = 1000;
// Line sets up to this size are sorted by quicksort, larger ones by string_straight_sort.
inline constexpr std::size_t QUICKSORT_MAX_LINES = 10000;
// The CGI program the drill-across parameter names.
inline constexpr std::string_view DRILL_ACROSS_PROGRAM = "dacross_orcl";

// Cleans a dimension name in place: the part after the last "." and then after the last
// "(", cut at the first "," and ")", trimmed, blanks, "/" and "\" turned into "_". So
// "sum(t.sales)" becomes "sales" and "t.region name" "region_name". 0.
int build_dim_name(std::string& name);

// The reason a value cannot be a member of a hierarchy file, whose members are quoted texts
// on one line (a line break or '"'), or empty.
std::string hierarchy_member_problem(std::string_view value);
// The reason a dimension value cannot be written into the cube's files (a line break, '"',
// ";" which separates the levels of a path line, "@" or the hierarchy separator), or empty.
// Any other character is carried: the files hold members in the form of append_cube_member.
std::string cube_value_problem(std::string_view value, char separator);

// Reads "hier=" (count dimensions): flags[i] is set for every entry neither empty nor
// "null"; a SELECT entry opens the path file "<dir>/<name>.1" into slots[i]; a literal
// entry writes "<dir>/<name>.hie" at once. flags and slots are resized to count. 0 or -1.
int get_dimension_hierarchy(INPUT* pinput, int count, std::vector<int>& flags, std::vector<File>& slots,
                            const std::string& dir, const std::vector<std::string>& names);

// The flat hierarchy "<dir>/<dim>.hie" from the value file in slot (rows lines, each a
// member): the distinct members, sorted by byte value. caption empty: "All <dim>". The
// value file is closed. 0 or -1. distinct, when given, holds the file's distinct trimmed lines
// in the order first written (kept by the writer): the file is then not read back.
int build_hie_file(INPUT* pinput, const std::string& dim, const std::string& caption, File& slot,
                   const std::string& dir, long long rows, std::vector<std::string>* distinct = nullptr);

// Replaces the path file in slot by "<dir>/<dim>.hdt" holding its distinct lines sorted;
// rows becomes their number. 0 or -1. distinct as for build_hie_file.
int sort_and_remove_duplicate(INPUT* pinput, const std::string& dim, File& slot, const std::string& dir,
                              long long& rows, std::vector<std::string>* distinct = nullptr);

// The tree hierarchy "<dir>/<dim>.hie" from the path file in slot (levels separated by ";",
// top first). caption empty: "All <dim>". The column count is not used. Closes the file.
// 0 or -1. distinct as for build_hie_file.
int build_dim_hierarchy(INPUT* pinput, const std::string& dim, const std::string& caption, const std::string& dir,
                        int columns, File& slot, long long rows, std::vector<std::string>* distinct = nullptr);

// Sorting of hierarchy lines by byte value.
void quicksort(std::vector<std::string>& lines, long first, long last);
void swap(std::vector<std::string>& lines, long a, long b);
void string_straight_sort(std::vector<std::string>& lines, std::size_t count);
// quicksort for up to QUICKSORT_MAX_LINES lines, string_straight_sort above.
void sort_hierarchy_lines(std::vector<std::string>& lines);

// The cube's measure file "<dir>/Measure.hie": the catalog's caption for "Measure", an empty
// line, then each measure name quoted. 0, or -1 with SQ0339.
int build_cube_measure_file(INPUT* pinput, const std::string& dir, const std::vector<std::string>& measures);

// The drill chart's measures: the functions of last_level (sum, count or distinct count
// only), each named by the label of its column (labels[column - 1]); "<Function> of <label>"
// for all of them when two share a label. One quoted line each into measure, which is then
// closed; one ";<name>" each appended to data (the name line). 0 or -1 (SQ1606, SQ1607).
int build_measure_hie(INPUT* pinput, File& measure, std::FILE* data, int last_level,
                      std::span<const BreakFunction> functions, std::span<const std::string> labels);

// The drill-across file "<path>.mat" (mode 0600: it holds the coded login) when "dimsql="
// is set: "EN_UID=<coded login>", then "<name>;<target>" per dimension with a target. In
// chart blocks the names come from axis1, axis3 and axis4 instead of names. targets gets the
// split "dimsql=". 0 (also with no "dimsql="), or -1.
int build_dim_sql_matfile(INPUT* pinput, std::vector<std::string>& targets, const std::string& path,
                          std::vector<std::string> names, int count);

// The applet's drill-across parameter naming "<dir>.mat" when "dimsql=" is set. 0.
int write_cgicallback_info(INPUT* pinput, std::FILE* page, const std::string& dir);
