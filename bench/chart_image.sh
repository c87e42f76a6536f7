#!/usr/bin/env bash
# An image chart of the demo SALES data scaled up to 1,000,000 rows, aggregated by the query to
# months x regions (12 x 3 with the demo's regions): the time from the request to the GIF (the whole quorsql process, as a
# web request runs it: coded login, run mode 1, the definition in the user's rpt folder), and
# the launcher's share of it (the launcher alone, on the same command line and data files).
#
# Each round times the request, then the launcher alone, back to back, so that machine noise
# hits both alike; the share is taken per round. The chart's query run alone by the sqlite3
# shell on the same database file closes each round, for reference. Times are taken outside the timed process
# with bash's own clock ($EPOCHREALTIME): no wrapper or timer process runs inside a sample.
#
# usage: bench/chart_image.sh [--bin BINDIR] [rows] [rounds]     (default 1000000 rows, 7 rounds)
#   --bin BINDIR  use the programs of an existing release build instead of building build-rel
set -euo pipefail
cd "$(dirname "$0")/.."
bin=
if [ "${1:-}" = --bin ]; then
  bin=$(cd "$2" && pwd)
  shift 2
fi
rows=${1:-1000000}
rounds=${2:-7}
case "$rows$rounds" in ''|*[!0-9]*) echo "rows and rounds must be numbers" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "chart_image: needs the sqlite3 shell" >&2; exit 2; }

if [ -z "$bin" ]; then
  cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
  cmake --build build-rel -j 3 --target quorsql quordb quorcode quorjava >/dev/null
  bin=$PWD/build-rel/bin
fi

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

# One untimed request through a stand-in that keeps the launcher's arguments (it warms the
# page cache too); the timed rounds then use the real launcher again.
cp "$cfg" "$work/cfg"
cat > "$work/keep-args" <<SH
#!/bin/sh
printf '%s\0' "\$@" > "$work/args"
exec "$launcher" "\$@"
SH
chmod 755 "$work/keep-args"
sed -i "s|^JAVAPATH=.*|JAVAPATH=$work/keep-args|" "$cfg"
request > "$work/out" || true
cp "$work/cfg" "$cfg"
grep -q "Schedule job ran successfully" "$work/out" && [ -s "$chart/monthly.gif" ] ||
  { echo "chart_image: no picture was made:"; cat "$work/out" "$chart/monthly.log" 2>/dev/null; exit 1; }
mapfile -d '' args < "$work/args"

: > "$work/times"
for ((i = 0; i < rounds; i++)); do
  rm -f "$chart/monthly.gif"
  t0=$EPOCHREALTIME
  request > "$work/out" || true
  t1=$EPOCHREALTIME
  grep -q "Schedule job ran successfully" "$work/out" && [ -s "$chart/monthly.gif" ] ||
    { echo "chart_image: round $i made no picture"; cat "$work/out"; exit 1; }
  rm -f "$chart/monthly.gif"
  t2=$EPOCHREALTIME
  "$launcher" "${args[@]}" > "$work/launcher.log" 2>&1
  t3=$EPOCHREALTIME
  [ -s "$chart/monthly.gif" ] && [ ! -s "$work/launcher.log" ] ||
    { echo "chart_image: the launcher alone made no picture"; cat "$work/launcher.log"; exit 1; }
  t4=$EPOCHREALTIME
  sqlite3 "$db" "$query" > /dev/null
  t5=$EPOCHREALTIME
  echo "$t0 $t1 $t2 $t3 $t4 $t5" >> "$work/times"
done

echo "rows in SALES: $(sqlite3 "$db" "select count(*) from SALES"); chart of $groups groups (months x regions);" \
  "GIF $(stat -c %s "$chart/monthly.gif") bytes; $rounds rounds"
awk '
  function stats(name, v, n, unit, scale,   i, j, t, med) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%-28s min %8.1f  median %8.1f  max %8.1f %s\n", name, v[1] * scale, med * scale, v[n] * scale, unit
  }
  { r[NR] = $2 - $1; l[NR] = $4 - $3; s[NR] = l[NR] / r[NR]; q[NR] = $6 - $5 }
  END {
    stats("request to GIF", r, NR, "ms", 1000)
    stats("launcher alone", l, NR, "ms", 1000)
    stats("launcher share (per round)", s, NR, "%", 100)
    stats("the query alone in sqlite3", q, NR, "ms", 1000)
  }' "$work/times"
