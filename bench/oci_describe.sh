#!/usr/bin/env bash
# Describe cost on a 1,000,000-row ORDER BY query, in a release build.
# usage: bench/oci_describe.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUOR_BENCH=ON -DQUOR_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" --target oci_describe >/dev/null
exec build-bench/bin/oci_describe "${1:-1000000}"
