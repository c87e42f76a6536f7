#!/usr/bin/env bash
# Builds the engine in release mode, makes a demo install home and runs the demo job on it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
echo "demo: not wired yet"
