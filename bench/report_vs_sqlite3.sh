#!/usr/bin/env bash
# The break report over the demo SALES data scaled up (two break levels, a sum and a count per
# level and for the report, 200 rows a page, CSV twin), fresh and as a rerun over the previous set,
# against its floor, the CSV list against `sqlite3 -csv`, and the peak memory at two sizes. Every figure
# comes from bench/pairtime: whole processes run in rotation with their yardstick (fork/exec/wait,
# no shell timer inside a sample), min/median/max and the ratio of the medians.
#   fresh:  quorsql into an empty output folder; the floor is `sqlite3 -csv` of the same query
#           (to /dev/null) plus writing the same bytes into as many files (pairtime --write-like,
#           one write a file)                                                      (target 1.3)
#   rerun:  quorsql over the previous run's page set, timed until the removal of the old set
#           (a detached process after the run) has finished, against the same floor (target 1.3)
#   list:   the CSV list (style 1, the file and its CSV twin) against `sqlite3 -csv` to a file
#                                                                                  (target 1.15)
#   memory: peak RSS of the break report at 100,000 rows and at all rows           (flat within 1 MB)
# usage: bench/report_vs_sqlite3.sh [--bin BINDIR] [--list] [rows [runs]]   (default: a release
#        build, 1000000 rows, 5 pairs; --list runs the CSV list case alone)
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=
if [ "${1:-}" = --bin ]; then
  [ $# -ge 2 ] || { echo "usage: bench/report_vs_sqlite3.sh [--bin BINDIR] [--list] [rows [runs]]" >&2; exit 2; }
  bindir=$2
  shift 2
fi
only_list=
if [ "${1:-}" = --list ]; then only_list=1; shift; fi
rows=${1:-1000000}
runs=${2:-5}
case "$rows$runs" in ''|*[!0-9]*) echo "rows and runs must be numbers" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "report_vs_sqlite3: needs the sqlite3 shell" >&2; exit 2; }

build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
if [ -z "$bindir" ]; then
  cmake --build "$build" -j 3 --target quorsql quordb quorcode pairtime >/dev/null
  bindir=$build/bin
else
  cmake --build "$build" -j 3 --target pairtime >/dev/null
fi
pairtime=$build/bin/pairtime

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$bindir" "$home" >/dev/null
db=$home/database/default/DEMO.db
login=$(cat "$home/server/demo-login")

# Scale the demo rows up by copying them with new keys.
base=$(sqlite3 "$db" "select count(*) from SALES")
sqlite3 "$db" <<SQL
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ($rows + $base - 1) / $base - 1)
INSERT INTO SALES SELECT SALE_ID + n * $base, REGION, COUNTRY, CITY, PRODUCT, CATEGORY, ORDER_DATE, QUARTER,
  QUANTITY, AMOUNT FROM SALES, k;
DELETE FROM SALES WHERE SALE_ID > $rows;
SQL
echo "rows in SALES: $(sqlite3 "$db" "select count(*) from SALES")"

query="select region, country, city, product, quantity, amount from sales order by region, country"
small="select region, country, city, product, quantity, amount from sales where sale_id <= 100000 order by region, country"
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
rpt=$home/drovenix/user/$user/rpt
mkdir -p "$rpt"
definition() {  # definition FILE SQL [STYLE]
  cat > "$1" <<DEF
report-start
startqry=$2
startbrk=2;1;1
startfun=r_sum;6;2;r_count;5;2;r_sum;6;1;r_count;5;1;r_sum;6;0;r_count;5;0
rowpages=200
out_type=1
${3:+repstyle=$3}
report-end
DEF
}
definition "$rpt/bench.rpt" "$query"
definition "$rpt/small.rpt" "$small"
definition "$rpt/list.rpt" "$query" 1

# Run mode 2: a plain login and outputs in the temporary folder, one folder a case.
tmp=$home/drovenix/tmp
engine() {  # engine NAME OUTPUT: the argument vector of one run
  printf '%s\n' "$home/bin/quorsql" "$home" "$login" "$user/rpt/$1.rpt" "$2" 2
}
mapfile -t big < <(engine bench big)
mapfile -t list < <(engine list list)
mapfile -t small_run < <(engine small small)

# Each run must work before it is timed; the fresh run's files are the floor's model.
cases=(big list small_run)
[ -z "$only_list" ] || cases=(list)
for run in "${cases[@]}"; do
  declare -n argv=$run
  "${argv[@]}" > "$work/out"
  grep -q "htmlfile=" "$work/out" || { echo "the report failed:"; cat "$work/out"; exit 1; }
done
echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
list_case() {
  echo
  echo "== CSV list (style 1) against sqlite3 -csv"
  "$pairtime" --runs "$runs" \
    "quorsql CSV list" --before "rm -f '$tmp'/list.*" "${list[@]}" ::: \
    "sqlite3 -csv" sqlite3 -cmd ".output $work/sqlite.csv" -csv "$db" "$query"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}
if [ -n "$only_list" ]; then
  list_case
  exit 0
fi

mkdir "$work/model"
cp "$tmp"/big.html "$tmp"/big__* "$tmp"/big.csv "$work/model/"
files=$(ls "$work/model" | wc -l)
echo "page set: $files files, $(du -sk "$work/model" | cut -f1) kB"
echo
# A rerun moves the old set aside and a detached process removes it after the run: the rerun
# is timed until that removal has finished (no ".replaced-" folder left), with no process
# started by the wait.
cat > "$work/removed" <<'SH'
#!/bin/sh
while :; do
  set -- "$0".dir/.replaced-*
  [ -e "$1" ] || exit 0
done
SH
chmod 755 "$work/removed"
ln -s "$tmp" "$work/removed.dir"
echo "== fresh break report and rerun over the previous page set against the floor"
"$pairtime" --runs "$runs" \
  "quorsql fresh" --before "rm -f '$tmp'/big.html '$tmp'/big__* '$tmp'/big.csv" "${big[@]}" ::: \
  "quorsql rerun" --before "'$work/removed'" "${big[@]}" +++ "$work/removed" ::: \
  "floor: sqlite3 -csv + files" --before "rm -rf '$work/floor'" sqlite3 -csv "$db" "$query" +++ \
    "$pairtime" --write-like "$work/model" "$work/floor"
list_case
echo
echo "== peak memory of the break report"
"$pairtime" --runs 1 --warmup 0 \
  "break report, 100,000 rows" "${small_run[@]}" ::: \
  "break report, $rows rows" "${big[@]}"
