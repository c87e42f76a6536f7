// Audit records on standard output ("\nAUORSQL>...\n") and the SELECT guard.
#pragma once

#include <string_view>

#include "core/input.h"

// Composes and prints one audit record when level is within audit_level and the run is not
// a batch run. start is the processor clock (microseconds) when the reported work began.
int audit_info(INPUT* pinput, int level, int op, int rows, long long start);
// Audits one command line at level 2 (OPEN, DELETE, SCHEDULE or SAVE by its text).
int audit_info_command(INPUT* pinput, std::string_view command);

// 0 when sql may run, -1 when the guard refuses it (only_select on and not a SELECT).
int validate_select(INPUT* pinput, std::string_view sql);
// 0 when the first six characters are "select" in any case, else -1.
int always_validate_select(std::string_view sql);
