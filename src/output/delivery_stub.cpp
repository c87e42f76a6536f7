// Placeholders until result delivery and mail land; delete this unit then.
#include <cstdio>

#include "core/sqmsg.h"
#include "output/delivery.h"

int send_result(INPUT* pinput) {
    std::fprintf(stderr, "quorsql: send_result not available yet (repname=%s)\n", pinput->repname.c_str());
    return set_errmsg(pinput, "Error: send_result is not available yet");
}

int send_mail(INPUT* pinput, std::string_view recipients) {
    std::fprintf(stderr, "quorsql: send_mail not available yet (recipients=%.*s)\n",
                 static_cast<int>(recipients.size()), recipients.data());
    return set_errmsg(pinput, "Error: send_mail is not available yet");
}
