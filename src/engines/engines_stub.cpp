// Placeholders for the engines not built yet: drill-down. Delete each entry when its unit
// lands.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "engines/engines.h"

namespace {
int engine_not_available(INPUT* pinput, const char* what) {
    std::fprintf(stderr, "quorsql: %s not available yet (repname=%s, sql=%s)\n", what, pinput->repname.c_str(),
                 pinput->sql.c_str());
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet\n");
}
}  // namespace

int process_drill_report(INPUT* pinput, int) { return engine_not_available(pinput, "process_drill_report"); }
int process_drill_to_style(INPUT* pinput, int) { return engine_not_available(pinput, "process_drill_to_style"); }
