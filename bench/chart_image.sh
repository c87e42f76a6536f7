#!/usr/bin/env bash
# An image chart of the demo SALES data scaled up to 1,000,000 rows, aggregated by the query to
# months x regions (12 x 3 with the demo's regions): the time from the request to the GIF (the
# whole quorsql process, as a web request runs it: coded login, run mode 1, the definition in
# the user's rpt folder), and the launcher's share of it (the launcher alone, on the same
# command line and data files).
#
# The times come from bench/pairtime: whole processes run in rotation (fork/exec/wait, no shell
# or timer inside a sample), min/median/max and peak RSS of each; the request is the yardstick,
# so the pair ratio of the launcher to it is the launcher's share per round. The chart's query
# run alone by the sqlite3 shell on the same database file is timed beside them for reference.
#
# usage: bench/chart_image.sh [--bin BINDIR] [rows] [runs]     (default 1000000 rows, 9 runs)
#   --bin BINDIR  the programs (pairtime included) of an existing release build with
#                 -DQUOR_BENCH=ON, instead of building build-rel
set -euo pipefail
cd "$(dirname "$0")/.."
bin=
if [ "${1:-}" = --bin ]; then
  bin=$(cd "$2" && pwd)
  shift 2
fi
rows=${1:-1000000}
runs=${2:-9}
case "$rows$runs" in ''|*[!0-9]*) echo "rows and runs must be numbers" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "chart_image: needs the sqlite3 shell" >&2; exit 2; }

if [ -z "$bin" ]; then
  cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
  cmake --build build-rel -j 3 --target quorsql quordb quorcode quorjava pairtime >/dev/null
  bin=$PWD/build-rel/bin
fi
[ -x "$bin/pairtime" ] || { echo "chart_image: no $bin/pairtime (configure with -DQUOR_BENCH=ON)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$bin" "$home" >/dev/null
db=$home/database/default/DEMO.db
coded=$("$home/bin/quorcode" --home "$home" < "$home/server/demo-login")
user=$(sed 's|/.*||' "$home/server/demo-login" | tr 'A-Z' 'a-z')

base=$(sqlite3 "$db" "select count(*) from SALES")
sqlite3 "$db" <<SQL
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ($rows + $base - 1) / $base - 1)
INSERT INTO SALES SELECT SALE_ID + n * $base, REGION, COUNTRY, CITY, PRODUCT, CATEGORY, ORDER_DATE, QUARTER,
  QUANTITY, AMOUNT FROM SALES, k;
DELETE FROM SALES WHERE SALE_ID > $rows;
SQL
groups=$(sqlite3 "$db" "select count(*) from (select 1 from sales group by substr(order_date, 6, 2), region)")

rpt=$home/drovenix/user/$user/rpt
cat > "$rpt/monthly.cht" <<'DEF'
chart-start
reptitle=Sales by month and region
hinside=1
startqry=select substr(order_date, 6, 2), region, sum(amount) from sales group by substr(order_date, 6, 2), region order by 1, 2
axis1=Month
axis3=Region
axis2=Measure;Amount
charttype=bar
chart-end
DEF

query=$(sed -n 's/^startqry=//p' "$rpt/monthly.cht")
request() { "$home/bin/quorsql" "$home" "$coded" "img=$user/rpt/monthly.cht" monthly 1; }
chart=$home/drovenix/user/$user/chart
cfg=$home/drovenix/admin/vembsql.cfg
launcher=$(sed -n 's/^JAVAPATH=//p' "$cfg" | tail -n 1)
[ -x "$launcher" ] || { echo "chart_image: no launcher in JAVAPATH of $cfg" >&2; exit 1; }

# One untimed request through a stand-in that keeps the launcher's arguments and a copy of its
# input files, which lie in the run's private folder and leave with it (it warms the page cache
# too); the timed runs then use the real launcher again, alone on the copy.
cp "$cfg" "$work/cfg"
cat > "$work/keep-args" <<SH
#!/bin/sh
printf '%s\0' "\$@" > "$work/args"
for d in "$chart"/.monthly.gif.part-*; do
  [ -d "\$d" ] && printf '%s' "\$d" > "$work/private" && cp -R "\$d" "$work/drawn"
done
exec "$launcher" "\$@"
SH
chmod 755 "$work/keep-args"
sed -i "s|^JAVAPATH=.*|JAVAPATH=$work/keep-args|" "$cfg"
request > "$work/out" || true
cp "$work/cfg" "$cfg"
grep -q "Schedule job ran successfully" "$work/out" && [ -s "$chart/monthly.gif" ] ||
  { echo "chart_image: no picture was made:"; cat "$work/out" "$chart/monthly.log" 2>/dev/null; exit 1; }
[ -s "$work/private" ] && [ -d "$work/drawn" ] ||
  { echo "chart_image: the launcher's private folder was not found in $chart"; exit 1; }
mapfile -d '' args < "$work/args"
private=$(cat "$work/private")
args=("${args[@]//"$private"/$work/drawn}")

gif=$chart/monthly.gif
drawn=$work/drawn/monthly.gif
echo "rows in SALES: $(sqlite3 "$db" "select count(*) from SALES"); chart of $groups groups (months x regions);" \
  "GIF $(stat -c %s "$gif") bytes; machine: $(nproc) cores"
"$bin/pairtime" --runs "$runs" \
  "launcher alone" --before "rm -f '$drawn'" "$launcher" "${args[@]}" ::: \
  "sqlite3: the query alone" sqlite3 "$db" "$query" ::: \
  "request to GIF" --before "rm -f '$gif'" "$home/bin/quorsql" "$home" "$coded" "img=$user/rpt/monthly.cht" monthly 1
# Each drawing sample removes its picture first: the last ones must have drawn them again.
[ -s "$gif" ] && [ -s "$drawn" ] || { echo "chart_image: the timed runs left no picture"; exit 1; }
