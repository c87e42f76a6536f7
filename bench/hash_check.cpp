// One password check as a whole process: crypt(3) of a password against a stored hash, as a
// log-on does. The small-request benchmark runs it beside the request to show the check's share.
// usage: hash_check STORED-HASH PASSWORD      (exit 0 when they match)
#include <crypt.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: hash_check STORED-HASH PASSWORD\n", stderr);
        return 2;
    }
    static crypt_data data;
    const char* h = crypt_rn(argv[2], argv[1], &data, sizeof data);
    return h != nullptr && std::strcmp(h, argv[1]) == 0 ? 0 : 1;
}
