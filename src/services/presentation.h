// Entry points of the presentation builders.
#pragma once

#include <string_view>

#include "core/input.h"

// Reads a presentation definition (or, with an empty name, the members gathered by the
// interpreter), merges the run parameters and builds it. Negative on failure.
int parsePresentationPar(INPUT* pinput, std::string_view name, std::string_view params, char** members,
                         int member_count, std::string_view folder, std::string_view login);
// Compound presentation: all members in one page.
int process_compound(INPUT* pinput, char** members, int member_count, std::string_view folder,
                     std::string_view login);
// Frame presentation built from framelist.
int process_frame(INPUT* pinput, std::string_view folder, std::string_view login);
// Frame runs: the member's entry in the frame list page (a link to its output). 0.
int set_frame_button(INPUT* pinput, std::string_view member_name, int member);
