// quorjava: the generator launcher. Diagnostics of the libraries it uses (font look-up and
// the like) are kept out of the log its caller reads: standard error goes to /dev/null, and
// the launcher's own failure is its one "error:" line on standard output.
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/outfile.h"
#include "launcher.h"

namespace {

// A generator ended by a signal removes the output it was writing, then ends as the signal
// would have ended it, so its caller sees the signal.
void end_on_signal(int sig) {
    remove_pending_outputs();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, STDERR_FILENO);
        close(devnull);
    }
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) {
        // An ignored signal (a caller's "trap '' XFSZ") stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) std::signal(sig, end_on_signal);
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    const int rc = launch(words, stdout);
    // The font caches are process-wide; releasing them keeps leak checkers quiet.
    cairo_debug_reset_static_data();
    gdFontCacheShutdown();
    FcFini();
    return rc;
}
