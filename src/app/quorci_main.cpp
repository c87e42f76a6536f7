// The quorsql program.
#include "app/quorci.h"

int main(int argc, char** argv) { return quorsql_main(argc, argv); }
