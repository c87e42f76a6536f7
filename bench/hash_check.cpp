// One password check as a whole process: crypt(3) of a password against a stored hash, as a
// log-on does. The small-request benchmark runs it beside the request to show the check's share.
// usage: hash_check [--faults] STORED-HASH PASSWORD      (exit 0 when they match)
//   --faults   prints the minor page faults of the check itself (its work area and the code it
//              runs), counted inside the process around the call, as a log-on makes it
#include <crypt.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    const bool faults = argc == 4 && std::strcmp(argv[1], "--faults") == 0;
    if (argc != 3 && !faults) {
        std::fputs("usage: hash_check [--faults] STORED-HASH PASSWORD\n", stderr);
        return 2;
    }
    const char* stored = argv[argc - 2];
    const char* password = argv[argc - 1];
    const long before = minor_faults();
    // A fresh zeroed work area on the heap, as the log-on allocates it.
    auto data = std::make_unique<crypt_data>();
    const char* h = crypt_rn(password, stored, data.get(), sizeof(crypt_data));
    const bool match = h != nullptr && std::strcmp(h, stored) == 0;
    if (faults) std::printf("%ld\n", minor_faults() - before);
    return match ? 0 : 1;
}
