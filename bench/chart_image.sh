#!/usr/bin/env bash
# An image chart of the demo SALES data scaled up to 1,000,000 rows, aggregated by the query to
# 12 months x 4 regions: time from the request to the GIF (quorsql, the chart data files, the
# generated script and the launcher), and the launcher's own share of it.
# usage: bench/chart_image.sh [rows]      (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "chart_image: needs the sqlite3 shell" >&2; exit 2; }

build=build-bench-chart
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target quorsql quordb quorcode quorjava >/dev/null 2>&1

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
mkdir -p "$home/drovenix/user/$user/rpt"
cat > "$home/drovenix/user/$user/rpt/monthly.cht" <<DEF
chart-start
reptitle=Sales by month and region
hinside=1
startqry=select substr(order_date, 6, 2), region, sum(amount) from sales group by substr(order_date, 6, 2), region order by 1, 2
axis1=Month
axis3=Region
axis2=Measure;Amount
chart-end
DEF

# The launcher behind a wrapper that notes its own start and end.
real=$home/bin/quorjava
cat > "$work/timed-launcher" <<WRAP
#!/bin/sh
start=\$(date +%s.%N)
"$real" "\$@"
end=\$(date +%s.%N)
echo "\$start \$end" > "$work/launcher.time"
WRAP
chmod +x "$work/timed-launcher"
sed -i "s|^JAVAPATH=.*|JAVAPATH=$work/timed-launcher|" "$home/drovenix/admin/vembsql.cfg"
grep -q "^JAVAPATH=$work/timed-launcher" "$home/drovenix/admin/vembsql.cfg" ||
  printf '\nJAVAPATH=%s\n' "$work/timed-launcher" >> "$home/drovenix/admin/vembsql.cfg"

start=$(date +%s.%N)
"$home/bin/quorsql" "$home" "$login" "img=$user/rpt/monthly.cht" monthly 2 > "$work/out"
end=$(date +%s.%N)
gif=$home/drovenix/user/$user/chart/monthly.gif
[ -s "$gif" ] || gif=$home/drovenix/tmp/monthly.gif
[ -s "$gif" ] || { echo "no picture was made:"; cat "$work/out"; exit 1; }
read -r lstart lend < "$work/launcher.time"
awk -v s="$start" -v e="$end" -v ls="$lstart" -v le="$lend" -v g="$(stat -c %s "$gif")" 'BEGIN {
  printf "request to GIF %.2f s; launcher %.3f s (%.1f%%); GIF %d bytes\n", e - s, le - ls, 100 * (le - ls) / (e - s), g }'
