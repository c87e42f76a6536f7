#!/usr/bin/env bash
# A cross-tab over the demo SALES data scaled up (region and product down, quarter across, the
# sum of the amount and the count of sales, row and column totals), timed side by side with
# sqlite3 computing the same cells with GROUP BY and writing them with -html from the same
# database file; then the peak memory of the cross-tab over 100,000 and over all rows.
# usage: bench/crosstab_vs_sqlite3.sh [--bin BINDIR] [rows]      (default 1000000)
#   --bin BINDIR  the programs of an existing release build, instead of building build-bench-engines
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=
if [ "${1:-}" = --bin ]; then
  [ $# -ge 2 ] || { echo "usage: bench/crosstab_vs_sqlite3.sh [--bin BINDIR] [rows]" >&2; exit 2; }
  bindir=$(cd "$2" && pwd)
  shift 2
fi
rows=${1:-1000000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "crosstab_vs_sqlite3: needs the sqlite3 shell" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "crosstab_vs_sqlite3: needs /usr/bin/time" >&2; exit 2; }

if [ -z "$bindir" ]; then
  build=build-bench-engines
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
  # make-home codes the repository login with quorcode.
  cmake --build "$build" -j 3 --target quorsql quordb quorcode >/dev/null 2>&1
  bindir=$PWD/$build/bin
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$bindir" "$home" >/dev/null
db=$home/database/default/DEMO.db
login=$(cat "$home/server/demo-login")

base=$(sqlite3 "$db" "select count(*) from SALES")
sqlite3 "$db" <<SQL
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ($rows + $base - 1) / $base - 1)
INSERT INTO SALES SELECT SALE_ID + n * $base, REGION, COUNTRY, CITY, PRODUCT, CATEGORY, ORDER_DATE, QUARTER,
  QUANTITY, AMOUNT FROM SALES, k;
DELETE FROM SALES WHERE SALE_ID > $rows;
SQL
echo "rows in SALES: $(sqlite3 "$db" "select count(*) from SALES")"

query="select region, product, quarter, sum(amount), count(*) from sales group by region, product, quarter order by region, product, quarter"
small="select region, product, quarter, sum(amount), count(*) from sales where sale_id <= 100000 group by region, product, quarter order by region, product, quarter"
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
rpt=$home/drovenix/user/$user/rpt
mkdir -p "$rpt"
definition() {  # definition FILE SQL
  cat > "$1" <<DEF
cross-start
startqry=$2
axis1=Region;Product
axis3=Quarter
axis2=x;Amount;Sales
meas=1|1;1|1
startbrk=1;1
rowpages=200
cross-end
DEF
}
definition "$rpt/bench.ctb" "$query"
definition "$rpt/small.ctb" "$small"

now() { date +%s.%N; }
# Run mode 2: a plain login and outputs in the temporary folder.
run_crosstab() {  # run_crosstab NAME OUTPUT
  /usr/bin/time -f "%e %M" -o "$work/time.$2" "$home/bin/quorsql" "$home" "$login" "$user/rpt/$1.ctb" "$2" 2 \
    > "$work/out.$2"
  grep -q "htmlfile=" "$work/out.$2" || { echo "the cross-tab failed:"; cat "$work/out.$2"; exit 1; }
}

t0=$(now)
run_crosstab bench big
t1=$(now)
sqlite3 -html "$db" "$query" > "$work/sqlite.html"
t2=$(now)

engine=$(echo "$t1 - $t0" | bc -l)
reference=$(echo "$t2 - $t1" | bc -l)
printf 'cross-tab (quorsql):             %.2f s\n' "$engine"
printf 'sqlite3 -html, GROUP BY:         %.2f s\n' "$reference"
printf 'ratio:                           %.2f (limit 3)\n' "$(echo "$engine / $reference" | bc -l)"

run_crosstab small small
small_kb=$(cut -d' ' -f2 "$work/time.small")
big_kb=$(cut -d' ' -f2 "$work/time.big")
printf 'peak RSS, 100,000 rows:          %d kB\n' "$small_kb"
printf 'peak RSS, %d rows:             %d kB (limit 65536 kB)\n' "$rows" "$big_kb"
if [ "$rows" -gt 100000 ]; then
  printf 'growth per extra row:            %.1f bytes (limit 40)\n' \
    "$(echo "($big_kb - $small_kb) * 1024 / ($rows - 100000)" | bc -l)"
fi
