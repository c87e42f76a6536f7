// Placeholder for the engine not built yet: the generator cache. Delete each entry when its unit lands.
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

int build_cache_data(INPUT* pinput) { return engine_not_available(pinput, "build_cache_data"); }
