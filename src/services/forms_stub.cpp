// Placeholders until the repository listing builders land; delete this unit then.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "services/um.h"

namespace {
// Both listing requests are refused the same way: the helper logs to stderr and stores the message
// in the INPUT, then the caller prints it with out_error_msg.
int service_not_available(INPUT* pinput, const char* what) {
    std::fprintf(stderr, "quorsql: %s not available yet\n", what);
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet\n");
}
}  // namespace

int get_UMfiles(INPUT* pinput) {
    service_not_available(pinput, "get_UMfiles");
    out_error_msg(pinput);
    return 0;
}
int get_UMchild(INPUT* pinput, const char*) {
    service_not_available(pinput, "get_UMchild");
    out_error_msg(pinput);
    // Unlike get_UMfiles, which returns 0, the refusal is a failure code here.
    return -1;
}
