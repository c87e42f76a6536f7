#!/usr/bin/env bash
# Describe cost on a 1,000,000-row ORDER BY query, in a release build.
# usage: bench/oci_describe.sh [--bin BINDIR] [rows]
#   --bin BINDIR  the programs of an existing release build with -DQUOR_BENCH=ON, instead of
#                 building build-bench
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=
if [ "${1:-}" = --bin ]; then
  [ $# -ge 2 ] || { echo "usage: bench/oci_describe.sh [--bin BINDIR] [rows]" >&2; exit 2; }
  bindir=$2
  shift 2
fi
if [ -z "$bindir" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUOR_BENCH=ON -DQUOR_TESTS=OFF >/dev/null
  cmake --build build-bench -j 3 --target oci_describe >/dev/null
  bindir=build-bench/bin
fi
[ -x "$bindir/oci_describe" ] || { echo "oci_describe: no $bindir/oci_describe (configure with -DQUOR_BENCH=ON)" >&2; exit 2; }
exec "$bindir/oci_describe" "${1:-1000000}"
