#include <cstdio>

int main(int argc, char** argv)
{
    std::fputs("quorsql: not built yet\n", stderr);
    return 1;
}
