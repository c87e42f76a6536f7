#!/usr/bin/env bash
# A cube over the demo SALES data scaled up (three dimensions: region, product, quarter; two
# measures: amount, quantity): time and peak memory of the whole run (quorsql writing the cube
# files, the builder script and the builder making the store), of the engine alone (the
# builder replaced by a stand-in that only touches the store) and of the builder alone on the
# same files, at 100,000 rows and at the given count.
# usage: bench/cube.sh [rows]      (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "cube: needs the sqlite3 shell" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "cube: needs /usr/bin/time" >&2; exit 2; }

build=build-bench-cube
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target quorsql quordb quorcode quorjava >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --bin "$build/bin" "$home" >/dev/null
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
cp "$cfg" "$work/cfg"

base=$(sqlite3 "$db" "select count(*) from SALES")
scale() {  # scale ROWS
  sqlite3 "$db" <<SQL
DELETE FROM SALES WHERE SALE_ID > $base;
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ($1 + $base - 1) / $base - 1)
INSERT INTO SALES SELECT SALE_ID + n * $base, REGION, COUNTRY, CITY, PRODUCT, CATEGORY, ORDER_DATE, QUARTER,
  QUANTITY, AMOUNT FROM SALES, k;
DELETE FROM SALES WHERE SALE_ID > $1;
SQL
}
cat > "$rpt/bench.rpt" <<DEF
cube-start
startqry=select region, product, quarter, amount, quantity from sales
startbrk=3;1;1;1
dim=region;product;quarter
meas=amount;quantity
cube-end
DEF

for n in 100000 "$rows"; do
  scale "$n"
  cp "$work/cfg" "$cfg"
  # Run mode 2: a plain login.
  /usr/bin/time -f "%e %M" -o "$work/whole" "$home/bin/quorsql" "$home" "$login" "$user/rpt/bench.rpt" bench 2 \
    > "$work/out"
  grep -q "htmlfile=" "$work/out" || { echo "the cube failed:"; cat "$work/out"; exit 1; }
  dir=$home/drovenix/tmp/bench  # run mode 2 writes to the temporary folder
  /usr/bin/time -f "%e %M" -o "$work/builder" "$home/bin/quorjava" -classpath x quorvmb.CubeStore.BuildStore \
    2003 bench - "$dir/bench.str"
  cells=$(($(wc -l < "$dir/bench.cst") - 3))
  printf 'JAVAPATH=%s\n' "$work/standin" >> "$cfg"
  /usr/bin/time -f "%e %M" -o "$work/engine" "$home/bin/quorsql" "$home" "$login" "$user/rpt/bench.rpt" bench 2 \
    > "$work/out"
  grep -q "htmlfile=" "$work/out" || { echo "the cube failed:"; cat "$work/out"; exit 1; }
  read -r ws wk < "$work/whole"
  read -r es ek < "$work/engine"
  read -r bs bk < "$work/builder"
  printf 'rows=%s cells=%s  whole run %.2f s (peak RSS %s kB);  engine %.2f s, %s kB;  builder %.2f s, %s kB\n' \
    "$(sqlite3 "$db" "select count(*) from SALES")" "$cells" "$ws" "$wk" "$es" "$ek" "$bs" "$bk"
done
