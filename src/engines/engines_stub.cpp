// Placeholder until the list engine lands; delete this unit then.
#include <cstdio>

#include "core/sqmsg.h"
#include "engines/engines.h"

int process_query_list(INPUT* pinput, int member) {
    std::fprintf(stderr, "quorsql: process_query_list not available yet (member=%d, repname=%s)\n", member,
                 pinput->repname.c_str());
    return set_errmsg(pinput, "Error: process_query_list is not available yet");
}
