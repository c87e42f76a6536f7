// Placeholders until the schedule builders land; delete this unit then.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "services/schedule.h"

namespace {
int service_not_available(INPUT* pinput, const char* what) {
    std::fprintf(stderr, "quorsql: %s not available yet\n", what);
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet\n");
}
}  // namespace

int call_scheduler(INPUT* pinput, ScheduleRequest*, std::string_view) {
    service_not_available(pinput, "call_scheduler");
    out_error_msg(pinput);
    return -1;
}
int get_schedule(INPUT* pinput) {
    service_not_available(pinput, "get_schedule");
    out_error_msg(pinput);
    return -1;
}
int del_schedule(INPUT* pinput, std::string_view) {
    service_not_available(pinput, "del_schedule");
    out_error_msg(pinput);
    return -1;
}
