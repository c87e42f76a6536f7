// The recorded-command log (CommandLog in INPUT): the lines of a report or cross-tab typed
// at the prompt, kept for the generators; and the blank-run conversion of prefixes.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// First use: 200 empty slots. Later uses release the recorded lines. 0, or -1 after printing
// "Error: QUOR-0004:Cannot allocate memory, driver terminated\n".
int rptcmdinit(INPUT* pinput);
// Appends a copy of line; the slots double when count + 1 reaches the capacity. 0 or -1.
int rptcmdput(INPUT* pinput, std::string_view line);
// Releases every recorded line; count and recording 0; the slots stay.
void rptcmdfree(INPUT* pinput);
// In every run of two or more blanks each blank but the last becomes "&nbsp".
std::string replaceSpace(std::string_view text);
