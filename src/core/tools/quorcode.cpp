// quorcode --home DIR: reads one line from standard input and prints its coded form under the
// install home's key, so job scripts and web-tier set-ups can hand the engine coded logins
// without the text ever appearing on a command line.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/cookie.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "--home") {
        std::fputs("usage: quorcode --home DIR < text\n", stderr);
        return 2;
    }
    int key = 0;
    std::string why;
    if (cookie_init(&key, argv[2], &why) != 0) {
        std::fprintf(stderr, "quorcode: %s\n", why.c_str());
        return 1;
    }
    std::string line;
    if (!std::getline(std::cin, line)) {
        std::fputs("quorcode: nothing to code on standard input\n", stderr);
        return 1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string coded;
    cookie_create(key, line, coded);
    std::printf("%s\n", coded.c_str());
    cookie_term(&key);
    return 0;
}
