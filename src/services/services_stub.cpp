// Placeholders until the presentation builders and the repository session land; delete
// this unit then.
#include <cstdio>
#include <string>

#include "core/sqmsg.h"
#include "services/presentation.h"
#include "services/um.h"

int parsePresentationPar(INPUT* pinput, std::string_view name, std::string_view params, char** members,
                         int member_count, std::string_view folder, std::string_view login) {
    std::fprintf(stderr, "quorsql: parsePresentationPar not available yet (name=%.*s, params=%.*s)\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(params.size()), params.data());
    return set_errmsg(pinput, "Error: parsePresentationPar is not available yet");
}

int set_frame_button(INPUT*, std::string_view, int) { return 0; }

int UMconnect(INPUT* pinput) {
    std::fprintf(stderr, "quorsql: UMconnect not available yet\n");
    return set_errmsg(pinput, "Error: UMconnect is not available yet");
}
