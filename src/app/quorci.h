// The program entry of quorsql: the interactive form (one argument "QUORHOME=<home>") and the
// batch form (home, login, definition, output name, run mode, optional mail recipients).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/input.h"

// The whole run; main returns its result.
int quorsql_main(int argc, char** argv);

// The batch arguments after the quoted definition has been joined.
struct BatchArguments {
    std::string definition;
    std::string output_name;
    std::string run_mode;
    std::string recipients;
    bool has_recipients = false;
};

// Assembles the batch arguments from the argument vector (argc entries, argc >= 6).
// false when a quoted definition is not opened, not closed or not followed by two or three
// arguments (the SQ0315 case).
bool assemble_batch_arguments(int argc, char** argv, BatchArguments& out);

// The output name of a batch run: cut at its last "." and then its first blank; with bit 2
// of rpt_compatibility the first "_$DATE$", "_$TIME$" or "_$DATE_TIME$" marker is replaced
// by the stamp, otherwise "__MM-DD-YYYY" is appended.
std::string stamp_output_name(std::string_view name, int rpt_compatibility, const std::tm& now);

// Takes the document-tree owner from the definition text ("<user>#~", "img=<user>/",
// "<user>/..."). Sets user and user_set as the run does; definition continues after "#~".
// false (message in errmsg) when a name taken is not one safe path component.
bool take_owner(INPUT* pinput, std::string& definition);
