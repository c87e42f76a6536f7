// Frame and compound presentations: several definitions run as one result. A compound
// presentation writes every member into one page (compound_out); a frame presentation gives
// each member an output of its own ("<name>__<index>.htm"), a list page with one link per
// member ("<name>__list.htm") and a frameset page ("<name>.html") holding both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "output/frame_button.h"  // set_frame_button, used by every member reader

// Most "horizontal=" rows of a presentation, entries of a row and members of a frame list.
inline constexpr int MAX_PRESENTATION_ROWS = 30;
// Most run values of a presentation ("|"-separated) and most items of a frame run value list.
inline constexpr int MAX_PRESENTATION_VALUES = 128;
// Most ";"-separated fields of one run value.
inline constexpr int MAX_RUN_VALUE_FIELDS = 32;
// Longest presentation file line read.
inline constexpr std::size_t PRESENTATION_LINE_MAX = 98304;
// Longest presentation file line read for the run form of scheduled parameters.
inline constexpr std::size_t SCHEDULE_PRESENTATION_LINE_MAX = 5120;

// The definition readers a presentation runs its members through. They belong to the
// interpreter, a layer above this one, which passes them to the builders below.
// Each returns 0, or -1 with the message in errmsg and error set.
struct MemberReaders {
    int (*parse_rpt)(INPUT*, std::string_view name, int member);
    int (*parse_cht)(INPUT*, std::string_view name, int member);
    int (*parse_img)(INPUT*, std::string_view name, int member);
    int (*parse_car)(INPUT*, char** argv, int argc, int member, std::string_view folder);
    int (*parse_car_img)(INPUT*, char** argv, int argc, int member, std::string_view folder);
    int (*parse_par)(INPUT*, char** argv, int argc, int member, std::string_view folder, int force_pdf);
};

// Reads a presentation definition (or, with an empty name, the members gathered by the
// interpreter), merges the run parameters and builds it. 0, or -1 with the message in
// errmsg and error set (the caller prints it).
int parsePresentationPar(INPUT* pinput, std::string_view name, std::string_view params, char** members,
                         int member_count, std::string_view folder, std::string_view login,
                         const MemberReaders& readers);
// Compound presentation: all members in one page. 0, or -1 with the message in errmsg.
int process_compound(INPUT* pinput, char** members, int member_count, std::string_view folder,
                     std::string_view login, const MemberReaders& readers);
// Frame presentation built from framelist. 0, or -1 with the message in errmsg.
int process_frame(INPUT* pinput, std::string_view folder, std::string_view login, const MemberReaders& readers);
// The frameset page of a frame presentation, with an optional title frame. 0, or -1.
int build_top_frame_page(INPUT* pinput, std::string_view title_template);
// The run form of a scheduled presentation's parameters ("item; item | item"), read against
// the presentation file at path. 0, or -1 with the message in errmsg.
int buildCMRParamList(INPUT* pinput, std::string_view path, std::string_view params, std::string& out);

// Merging of run values, shared by the readers above (exposed for tests).
// The file name of a member entry: its trimmed text before the first blank.
std::string member_file_name(std::string_view entry);
// One "horizontal=" row merged with one run value: an entry is replaced by the first unused
// field of the value that names the same file, so a run value changes a member's parameters,
// never which file runs. Every non-empty entry comes out trimmed and followed by ";".
// True when at least one entry was replaced.
bool merge_row_values(std::string_view row, std::string_view value, std::string& out);
// A frame list merged with run values (one member each): walking the members in order, a
// value replaces the next member of the same file name; members after the last replaced one
// are dropped. A value naming no further member changes nothing. The result is ";"-joined.
std::string merge_frame_values(std::string_view framelist, const std::vector<std::string>& values);
