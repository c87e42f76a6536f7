#!/usr/bin/env bash
# Builds every program with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps
install_deps
# Source folders include only from their own layer and the layers below it.
scripts/check-includes
# Codes are compared through their predicates or named constants, never bare numbers.
scripts/check-codes
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# The sources compile with clang too: its release build of the programs, without the sanitizers.
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-clang -j "$jobs"
# Each library's undefined symbols are defined in its own layer or below.
scripts/check-layers build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"
