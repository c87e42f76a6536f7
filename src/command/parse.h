// Entry points of the command interpreter and the definition readers. Field arrays are
// the in-place splitter's fields: argv[0] the definition name, then name=value run
// parameters. Results: 0, or -1 with the message in errmsg and error set.
#pragma once

#include <string_view>

#include "core/input.h"

// Reads command lines from the file at path (standard input when path is empty) and runs
// them; force_pdf keeps out_type 4 through every reset. Non-zero ends the interactive loop.
int get_command(INPUT* pinput, std::string_view path, int force_pdf);
// Report, query, CSV list or cross-tab member of a presentation: its definition run with the
// member's position.
int parse_rpt(INPUT* pinput, std::string_view name, int member);
// Chart or cube member of a presentation.
int parse_cht(INPUT* pinput, std::string_view name, int member);
// Parameterised chart (".car") or cube (".cbr") definition with run parameters.
int parse_car(INPUT* pinput, char** argv, int argc, int member, std::string_view folder);
// The same for image output; argv[0] is "img=" and the definition name.
int parse_car_img(INPUT* pinput, char** argv, int argc, int member, std::string_view folder);
// Chart definition (".cht") named after "img=", for image output.
int parse_img(INPUT* pinput, std::string_view name, int member);
// Parameter-run definition (".par", ".ctr") with run parameters.
int parse_par(INPUT* pinput, char** argv, int argc, int member, std::string_view folder, int force_pdf);
// Stores text (one trailing ";" dropped) as the run parameter list params.
int save_parameter(INPUT* pinput, std::string_view text);
