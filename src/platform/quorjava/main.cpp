// quorjava: the generator launcher. Diagnostics of the libraries it uses (font look-up and
// the like) are kept out of the log its caller reads: standard error goes to /dev/null, and
// the launcher's own failure is its one "error:" line on standard output.
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher.h"

int main(int argc, char** argv) {
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, STDERR_FILENO);
        close(devnull);
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    const int rc = launch(words, stdout);
    // The font caches are process-wide; releasing them keeps leak checkers quiet.
    cairo_debug_reset_static_data();
    gdFontCacheShutdown();
    FcFini();
    return rc;
}
