#!/usr/bin/env bash
# A PDF report of the demo SALES data scaled up (six columns, a number format), made through
# the report-file generator: time and peak memory of the whole run (quorsql, the data cache,
# the generated script and quorjava) over 10,000 rows and over all rows, and the generator
# alone on the same cache.
# usage: bench/pdf_report.sh [rows]      (default 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-100000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "pdf_report: needs the sqlite3 shell" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "pdf_report: needs /usr/bin/time" >&2; exit 2; }

build=build-bench-pdf
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target quorsql quordb quorcode quorjava >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$build/bin" "$home" >/dev/null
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

user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
rpt=$home/drovenix/user/$user/rpt
mkdir -p "$rpt"
definition() {  # definition FILE WHERE
  cat > "$1" <<DEF
report-start
reptitle=Sales
startqry=select region, country, city, product, quantity, amount from sales $2 order by sale_id
startcol=Region;Country;City;Product;Quantity;Amount
numfmt=6;2;1;0
out_type=4
report-end
DEF
}
definition "$rpt/small.rpt" "where sale_id <= 10000"
definition "$rpt/all.rpt" ""

# Run mode 2: a plain login and outputs in the temporary folder.
run_report() {  # run_report NAME
  /usr/bin/time -f "%e %M" -o "$work/time.$1" "$home/bin/quorsql" "$home" "$login" "$user/rpt/$1.rpt" "$1" 2 \
    > "$work/out.$1"
  grep -q "htmlfile=.*$1.pdf" "$work/out.$1" || { echo "the report failed:"; cat "$work/out.$1"; exit 1; }
}
run_generator() {  # run_generator NAME
  /usr/bin/time -f "%e %M" -o "$work/gen.$1" "$home/bin/quorjava" -classpath "$home/lib/quorgen" \
    tavrin.lumenquill.RenderMgr "$user" "$home/drovenix/user/$user/rpt/$1.rpt" "$home/drovenix/tmp/$1.csv" \
    "$home" "$work/$1.pdf" 4
}
for name in small all; do
  run_report "$name"
  run_generator "$name"
  read -r secs kb < "$work/time.$name"
  read -r gsecs gkb < "$work/gen.$name"
  pages=$(pdfinfo "$home/drovenix/tmp/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  printf '%-6s rows=%s pages=%s  whole run %.2f s, peak RSS %s kB;  generator alone %.2f s, peak RSS %s kB\n' \
    "$name" "$(wc -l < "$home/drovenix/tmp/$name.csv")" "$pages" "$secs" "$kb" "$gsecs" "$gkb"
done
