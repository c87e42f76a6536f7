// Entry points of the report engines. Each takes the run context and a member number (0
// outside presentations) and returns 0 or more, or a negative value with the message in
// errmsg and error set.
#pragma once

#include "core/input.h"

// The list engine: runs the SELECT in sql and writes the output named by repname.
int process_query_list(INPUT* pinput, int member);
