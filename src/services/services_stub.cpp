// Placeholder until the repository session lands; delete
// this unit then.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "services/um.h"

int UMconnect(INPUT* pinput) {
    std::fprintf(stderr, "quorsql: UMconnect not available yet\n");
    return set_errmsg(pinput, "Error: UMconnect is not available yet");
}
