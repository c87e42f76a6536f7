// The cube engine's helpers shared with the OLAP run and the tests: the cube directory, the
// builder's script and log checks, and the OLAP generator run.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/input.h"

// Measures of one cube; names after these are ignored.
inline constexpr int MAX_CUBE_MEASURES = 16;
// Longest builder or OLAP log line read; the rest of a longer line is read as further lines.
inline constexpr std::size_t CUBE_LOG_LINE_MAX = 4095;
// The empty-measure mark of the data file.
inline constexpr const char* CUBE_NULL_MEASURE = "-2147483647";
// Builder and OLAP generator classes as the scripts name them.
inline constexpr const char* CUBE_BUILDER_CLASS = "quorvmb.CubeStore.BuildStore";
inline constexpr const char* OLAP_GENERATOR_CLASS = "quorvmb.VembOLAP.VOGen";
// The builder's format version argument.
inline constexpr const char* CUBE_BUILDER_VERSION = "2003";
// The store the builder writes beside the cube files: "<dir>/<name>" + this.
inline constexpr const char* CUBE_STORE_SUFFIX = ".cst";

// Appends a measure's text as whole hundredths, as printf's "%.0f" of its value times 100 would
// write it, when the text is a plain decimal (optional sign, at most 13 digits before the point
// and 2 after it): then no rounding can differ. false, with out unchanged, for any other text.
bool append_hundredths(std::string& out, std::string_view number);
// The same written at out, which has room for HUNDREDTHS_MAX characters: the end of the text,
// or nullptr for a text not plain (out then holds scraps).
inline constexpr std::size_t HUNDREDTHS_MAX = 20;
char* write_hundredths(char* out, std::string_view number);

// A value from the data shown in a message on one line: its line ends written as "\n" and "\r".
std::string shown_value(std::string_view v);

// Turns every "\" of source into "/" in destination; returns source.
const std::string& subFileSeparator(const std::string& source, std::string& destination);

// The builder script's text for the cube name in dir: "cd" to dir, then the builder with its
// output going to "<dir>/<name>.log"; every word quoted for the shell.
std::string cube_builder_script(const INPUT* pinput, const std::string& dir, const std::string& name);

// Judges the builder's log: 0 when no line (trimmed, at most CUBE_LOG_LINE_MAX characters)
// begins with "fatal error" or "error" (as written); SQ0314 with the line, or SQ0370 when the
// log cannot be read: -1.
int check_cube_log(INPUT* pinput, const std::string& log);

// The OLAP run: writes "<dir>/olap.sh", runs it, and copies the applet lines of
// "<dir>/olap.log" onto page, then ends the page. 0, or -1 with the message set. shown_dir,
// when given, is the folder the cube's files will be in once the run ends (dir is where they
// are written): the page names it.
int gen_olap_info(INPUT* pinput, std::FILE* page, const std::string& dir, const std::string& shown_dir = {});
// The log part of the OLAP run: copies the lines between "<applet>" and "</applet>" to page,
// with every "from" in them read as "to", and ends the page. 0; -1 with SQ1714 (an "Error:"
// line before the block, or no block) or SQ1755 (no log).
int copy_olap_log(INPUT* pinput, std::FILE* page, const std::string& log, const std::string& from = {},
                  const std::string& to = {});
