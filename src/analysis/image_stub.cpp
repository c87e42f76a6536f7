// Placeholder until the image charts land; delete this unit then.
#include <cstdio>

#include "analysis/image.h"
#include "core/sqmsg.h"

int gen_image_chart(INPUT* pinput, FILE* script, std::string_view folder, std::string_view name) {
    if (script) std::fclose(script);  // the stream is the callee's to close
    std::fprintf(stderr, "quorsql: gen_image_chart not available yet (script=%.*s/%.*s)\n",
                 static_cast<int>(folder.size()), folder.data(), static_cast<int>(name.size()), name.data());
    return set_errmsg(pinput, "Error: gen_image_chart is not available yet\n");
}
