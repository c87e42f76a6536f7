// Placeholders until the definition readers land; delete this unit then.
#include <cstdio>
#include <string>

#include "command/parse.h"
#include "core/sqmsg.h"

namespace {
// Puts the detail on stderr only, while errmsg gets just the reader's name; the result of
// set_errmsg is handed on as the reader's own result.
int not_available(INPUT* pinput, const char* what, std::string_view detail) {
    // A string_view need not end in a null byte, so the precision bounds what is printed.
    std::fprintf(stderr, "quorsql: %s not available yet (%.*s)\n", what, static_cast<int>(detail.size()),
                 detail.data());
    return set_errmsg(pinput, std::string("Error: ") + what + " is not available yet");
}
std::string fields(char** argv, int argc) {
    std::string s;
    // A null entry becomes an empty field, since building a string from null is undefined:
    // "a.car", null, "X=1" gives "a.car||X=1".
    for (int i = 0; i < argc; ++i) s += (i ? "|" : "") + std::string(argv[i] ? argv[i] : "");
    return s;
}
}  // namespace

int parse_car(INPUT* pinput, char** argv, int argc, int member, std::string_view folder) {
    return not_available(pinput, "parse_car", "fields=" + fields(argv, argc));
}
int parse_car_img(INPUT* pinput, char** argv, int argc, int member, std::string_view folder) {
    return not_available(pinput, "parse_car_img", "fields=" + fields(argv, argc));
}
int parse_img(INPUT* pinput, std::string_view name, int member) {
    // The joined temporary lives until the call returns, so the view of it stays valid.
    return not_available(pinput, "parse_img", "name=" + std::string(name));
}
int parse_par(INPUT* pinput, char** argv, int argc, int member, std::string_view folder, int force_pdf) {
    return not_available(pinput, "parse_par", "fields=" + fields(argv, argc));
}
