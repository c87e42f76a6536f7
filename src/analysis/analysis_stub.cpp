// Placeholders until the drill-chart engine lands; delete this unit then.
#include <cstdio>
#include <string>

#include "analysis/analysis.h"
#include "core/sqmsg.h"

namespace {
int analysis_not_available(INPUT* pinput, const char* what) {
    std::fprintf(stderr, "quorsql: %s not available yet (repname=%s, sql=%s)\n", what, pinput->repname.c_str(),
                 pinput->sql.c_str());
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet\n");
}
}  // namespace

int process_drill_chart(INPUT* pinput, int) { return analysis_not_available(pinput, "process_drill_chart"); }
