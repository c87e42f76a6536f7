// Checks that a stored definition file is complete before it is handed out or run: a block
// start line and an end line, and for report definitions a table and columns. Each returns
// 0, or -1 with the message in errmsg and error set; callers print it.
#pragma once

#include <string_view>

#include "core/input.h"

// Report, query, form and presentation definitions ("getpar=", "getcmrparlist=").
int check_def_file(INPUT* pinput, std::string_view path);
// Compound, presentation and frame definitions ("getcmp=", "getcmr=").
int check_cmp_file(INPUT* pinput, std::string_view path);
// Any definition run with "@".
int check_all_def(INPUT* pinput, std::string_view path);
