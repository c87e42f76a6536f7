#!/usr/bin/env bash
# A cube over the demo SALES data scaled up (three dimensions: region, product, quarter; two
# measures: amount, quantity), paired in rotation by bench/pairtime against its query in the
# sqlite3 shell (the yardstick): the whole run (quorsql writing the cube files, the builder
# script and the builder making the store), the engine alone (the builder replaced by a stand-in
# that only touches the store) and the builder alone on the same files. Prints min, median and
# max of each with peak RSS and the ratio of the medians to the query's (target: whole run 1.5).
# usage: bench/cube.sh [--bin BINDIR] [rows] [runs]   (default: a release build, 1000000 rows, 7 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=""
if [ "${1:-}" = "--bin" ]; then
  [ $# -ge 2 ] || { echo "usage: bench/cube.sh [--bin BINDIR] [rows] [runs]" >&2; exit 2; }
  bindir=$2
  shift 2
fi
rows=${1:-1000000}
runs=${2:-7}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
case "$runs" in ''|*[!0-9]*|0) echo "runs must be a positive number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "cube: needs the sqlite3 shell" >&2; exit 2; }

build=build-bench-cube
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
if [ -z "$bindir" ]; then
  cmake --build "$build" -j 3 --target quorsql quordb quorcode quorjava pairtime >/dev/null 2>&1
  bindir=$build/bin
else
  cmake --build "$build" -j 3 --target pairtime >/dev/null 2>&1
fi
pairtime=$build/bin/pairtime

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$bindir" "$home" >/dev/null
db=$home/database/default/DEMO.db
login=$(cat "$home/server/demo-login")
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
rpt=$home/drovenix/user/$user/rpt
mkdir -p "$rpt"

# The stand-in builder: makes the store the engine looks for and nothing else.
cat > "$work/standin" <<'SH'
#!/bin/sh
for last; do :; done
: > "${last%.str}.cst"
SH
chmod 755 "$work/standin"
cfg=$home/drovenix/admin/vembsql.cfg
cp "$cfg" "$work/cfg.builder"
cp "$cfg" "$work/cfg.standin"
printf 'JAVAPATH=%s\n' "$work/standin" >> "$work/cfg.standin"

base=$(sqlite3 "$db" "select count(*) from SALES")
sqlite3 "$db" <<SQL
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ($rows + $base - 1) / $base - 1)
INSERT INTO SALES SELECT SALE_ID + n * $base, REGION, COUNTRY, CITY, PRODUCT, CATEGORY, ORDER_DATE, QUARTER,
  QUANTITY, AMOUNT FROM SALES, k;
DELETE FROM SALES WHERE SALE_ID > $rows;
SQL
query="select region, product, quarter, amount, quantity from sales"
cat > "$rpt/bench.rpt" <<DEF
cube-start
startqry=$query
startbrk=3;1;1;1
dim=region;product;quarter
meas=amount;quantity
cube-end
DEF

# Run mode 2 (a plain login) writes to the temporary folder. Both runs must work before they
# are timed; the builder alone then works on the whole run's files.
dir=$home/drovenix/tmp/bench
run_cube() {
  "$home/bin/quorsql" "$home" "$login" "$user/rpt/bench.rpt" bench 2 > "$work/out"
  grep -q "htmlfile=" "$work/out" || { echo "the cube failed:"; cat "$work/out"; exit 1; }
}
cp "$work/cfg.standin" "$cfg"; run_cube
cp "$work/cfg.builder" "$cfg"; run_cube
cp "$dir/bench.str" "$work/bench.str"
cp "$dir"/*.hie "$dir"/*.dat "$dir"/*.mes "$work/" 2>/dev/null || true
echo "rows=$(sqlite3 "$db" "select count(*) from SALES") cells=$(($(wc -l < "$dir/bench.cst") - 3))"
echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$pairtime" --runs "$runs" --warmup 1 \
  "whole run" --before "cp '$work/cfg.builder' '$cfg'" \
    "$home/bin/quorsql" "$home" "$login" "$user/rpt/bench.rpt" bench 2 ::: \
  "engine alone" --before "cp '$work/cfg.standin' '$cfg'" \
    "$home/bin/quorsql" "$home" "$login" "$user/rpt/bench.rpt" bench 2 ::: \
  "builder alone" "$home/bin/quorjava" -classpath x quorvmb.CubeStore.BuildStore 2003 bench - "$dir/bench.str" ::: \
  "sqlite3 query" sqlite3 "$db" "$query"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
