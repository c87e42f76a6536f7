// Linked into every test program. Programs a test starts (quorsql, quordb, make-home's
// children) inherit this environment: a sanitizer error there ends the program with status
// 86 instead of an abort, which quorsql's signal handlers would turn into a clean exit.
// The test program itself keeps the options it was started with.
#include <cstdlib>

namespace {

struct SpawnedSanitizerOptions {
    SpawnedSanitizerOptions() {
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=86", 1);
        setenv("UBSAN_OPTIONS", "print_stacktrace=1:abort_on_error=0:halt_on_error=1:exitcode=86", 1);
#endif
    }
};

const SpawnedSanitizerOptions spawned_sanitizer_options;

}  // namespace
