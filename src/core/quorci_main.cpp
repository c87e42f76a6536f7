// The quorsql program.
#include "core/quorci.h"

int main(int argc, char** argv) { return quorsql_main(argc, argv); }
