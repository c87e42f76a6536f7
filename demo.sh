#!/usr/bin/env bash
# Builds the engine in release mode, makes a demo install home and runs the demo job on it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
scripts/make-home --bin build/bin ./demo-home
# The demo job: the employee table read through the database layer as the demo account.
build/bin/quordb --home demo-home query default DEMO \
  "SELECT EMPNO, ENAME, JOB, HIREDATE, SAL FROM EMP ORDER BY EMPNO"
