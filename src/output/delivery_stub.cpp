// Placeholder until mail lands; delete this unit then (send_result lives in sendfile.cpp).
#include <cstdio>

#include "core/sqmsg.h"
#include "output/delivery.h"

int send_mail(INPUT* pinput, std::string_view recipients) {
    std::fprintf(stderr, "quorsql: send_mail not available yet (recipients=%.*s)\n",
                 static_cast<int>(recipients.size()), recipients.data());
    return set_errmsg(pinput, "Error: send_mail is not available yet");
}
