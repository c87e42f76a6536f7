#!/usr/bin/env bash
# A small report request, process start to its "htmlfile=" line, against the start-up of the
# sqlite3 shell on the same database file ("select 1"): the median of N runs of each and their
# ratio (limit 3). The request runs as a web request does: a coded login, a definition file in the
# user's rpt folder, run mode 1, one process that logs in and writes the page.
# usage: bench/small_request.sh [--bin BINDIR] [runs]     (default: a release build made here, 50 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=""
if [ "${1:-}" = "--bin" ]; then
  [ $# -ge 2 ] || { echo "usage: bench/small_request.sh [--bin BINDIR] [runs]" >&2; exit 2; }
  bindir=$2
  shift 2
fi
runs=${1:-50}
case "$runs" in ''|*[!0-9]*|0) echo "runs must be a positive number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "small_request: needs the sqlite3 shell" >&2; exit 2; }

if [ -z "$bindir" ]; then
  bindir=build-bench-engines
  cmake -S . -B "$bindir" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
  cmake --build "$bindir" -j "$(nproc 2>/dev/null || echo 2)" --target quorsql quordb quorcode >/dev/null 2>&1
  bindir=$bindir/bin
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$bindir" "$home" >/dev/null
db=$home/database/default/DEMO.db
login=$(head -n1 "$home/server/demo-login")
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
coded=$("$home/bin/quorcode" --home "$home" < "$home/server/demo-login")
mkdir -p "$home/drovenix/user/$user/rpt"
cat > "$home/drovenix/user/$user/rpt/small.rpt" <<'DEF'
report-start
reptitle=Employees
startqry=select ename, job, sal from emp order by ename
startcol=Name;Job;Salary
out_type=1
report-end
DEF

# The request must work before it is timed.
"$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1 > "$work/out"
grep -q "htmlfile=" "$work/out" || { echo "the report failed:"; cat "$work/out"; exit 1; }

# elapsed_us FILE COMMAND...: appends the wall-clock time of one run, in microseconds, to FILE.
elapsed_us() {
  local file=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "$@" > /dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000)) >> "$file"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm the page cache for both sides, then alternate so that machine noise hits both alike.
sqlite3 "$db" "select 1" > /dev/null
: > "$work/engine"
: > "$work/sqlite"
for ((i = 0; i < runs; i++)); do
  elapsed_us "$work/engine" "$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1
  elapsed_us "$work/sqlite" sqlite3 "$db" "select 1"
done

engine=$(median "$work/engine")
reference=$(median "$work/sqlite")
printf 'runs:                                   %d each\n' "$runs"
printf 'small report request (quorsql, mode 1): %.2f ms (median)\n' "$(echo "$engine / 1000" | bc -l)"
printf 'sqlite3 <db> "select 1":                %.2f ms (median)\n' "$(echo "$reference / 1000" | bc -l)"
printf 'ratio:                                  %.2f (limit 3)\n' "$(echo "$engine / $reference" | bc -l)"
