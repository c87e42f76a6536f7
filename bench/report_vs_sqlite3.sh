#!/usr/bin/env bash
# A break report over the demo SALES data scaled up (two break levels, a sum and a count,
# 200 rows a page, CSV twin), timed side by side with sqlite3 writing the same query as HTML
# and as CSV from the same database file; then the peak memory of the break report over
# 10,000 and over all rows.
# usage: bench/report_vs_sqlite3.sh [rows]      (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "report_vs_sqlite3: needs the sqlite3 shell" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "report_vs_sqlite3: needs /usr/bin/time" >&2; exit 2; }

build=build-bench-engines
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target quorsql quordb >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$build/bin" "$home" >/dev/null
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
small="select region, country, city, product, quantity, amount from sales where sale_id <= 10000 order by region, country"
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
rpt=$home/drovenix/user/$user/rpt
mkdir -p "$rpt"
definition() {  # definition FILE SQL
  cat > "$1" <<DEF
report-start
startqry=$2
startbrk=2;1;1
startfun=r_sum;6;2;r_count;5;2;r_sum;6;1;r_count;5;1;r_sum;6;0;r_count;5;0
rowpages=200
out_type=1
report-end
DEF
}
definition "$rpt/bench.rpt" "$query"
definition "$rpt/small.rpt" "$small"

now() { date +%s.%N; }
# Run mode 2: a plain login and outputs in the temporary folder.
run_report() {  # run_report NAME OUTPUT
  /usr/bin/time -f "%e %M" -o "$work/time.$2" "$home/bin/quorsql" "$home" "$login" "$user/rpt/$1.rpt" "$2" 2 \
    > "$work/out.$2"
  grep -q "htmlfile=" "$work/out.$2" || { echo "the report failed:"; cat "$work/out.$2"; exit 1; }
}

t0=$(now)
run_report bench big
t1=$(now)
sqlite3 -html "$db" "$query" > "$work/sqlite.html"
sqlite3 -csv "$db" "$query" > "$work/sqlite.csv"
t2=$(now)

engine=$(echo "$t1 - $t0" | bc -l)
reference=$(echo "$t2 - $t1" | bc -l)
pages=$(ls "$home/drovenix/tmp" | grep -c '^big')
printf 'break report (quorsql):          %.2f s  (%d files, %d CSV lines)\n' "$engine" "$pages" \
  "$(wc -l < "$home/drovenix/tmp/big.csv")"
printf 'sqlite3 -html + sqlite3 -csv:    %.2f s\n' "$reference"
printf 'ratio:                           %.2f (limit 1.5)\n' "$(echo "$engine / $reference" | bc -l)"

run_report small small
printf 'peak RSS, 10,000 rows:           %d kB\n' "$(cut -d' ' -f2 "$work/time.small")"
printf 'peak RSS, %d rows:             %d kB\n' "$rows" "$(cut -d' ' -f2 "$work/time.big")"
