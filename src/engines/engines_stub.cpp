// Placeholder until the list engine lands; delete this unit then.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "engines/engines.h"

int process_query_list(INPUT* pinput, int member) {
    std::fprintf(stderr, "quorsql: process_query_list not available yet (member=%d, repname=%s)\n", member,
                 pinput->repname.c_str());
    return set_errmsg(pinput, "Error: process_query_list is not available yet");
}

namespace {
int engine_not_available(INPUT* pinput, const char* what) {
    std::fprintf(stderr, "quorsql: %s not available yet (repname=%s, sql=%s)\n", what, pinput->repname.c_str(),
                 pinput->sql.c_str());
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet\n");
}
}  // namespace

int process_report_list(INPUT* pinput, int) { return engine_not_available(pinput, "process_report_list"); }
int master_detail_report(INPUT* pinput, int) { return engine_not_available(pinput, "master_detail_report"); }
int process_drill_report(INPUT* pinput, int) { return engine_not_available(pinput, "process_drill_report"); }
int process_drill_to_style(INPUT* pinput, int) { return engine_not_available(pinput, "process_drill_to_style"); }
int check_substyle(INPUT*) { return 0; }
int build_cache_data(INPUT* pinput) { return engine_not_available(pinput, "build_cache_data"); }
