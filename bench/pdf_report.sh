#!/usr/bin/env bash
# A PDF report of the demo SALES data scaled up (six columns, a number format), made through
# the report-file generator: time and peak memory of the whole run (quorsql, the data cache,
# the generated script and quorjava) over 10,000 rows and over all rows, and the generator
# alone on the same cache. Then the generator of this tree against an older one, in a paired
# run on the same data cache (old and new in turns, which of them goes first alternating):
# wall time min/median/max, minor page faults per page, the ratio of the medians and of each
# pair, and whether pdftotext reads the same text from both files.
# usage: bench/pdf_report.sh [--bin BINDIR] [--old-bin FILE | --old-rev REV] [--pairs N] [rows]
#   rows default 100000; pairs default 7; the older generator is REV (default 7d8d6bf) built
#   from a temporary git worktree, or a generator binary saved before; --bin BINDIR: the
#   programs of an existing release build, instead of building build-bench-pdf.
set -euo pipefail
cd "$(dirname "$0")/.."
old_rev=7d8d6bf
old_bin=
pairs=7
bindir=
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bindir=$(cd "$2" && pwd); shift 2 ;;
    --old-bin) old_bin=$2; shift 2 ;;
    --old-rev) old_rev=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    *) break ;;
  esac
done
rows=${1:-100000}
case "$rows" in ''|*[!0-9]*) echo "rows must be a number" >&2; exit 2 ;; esac
case "$pairs" in ''|*[!0-9]*|0) echo "pairs must be a positive number" >&2; exit 2 ;; esac
command -v sqlite3 >/dev/null || { echo "pdf_report: needs the sqlite3 shell" >&2; exit 2; }
command -v pdftotext >/dev/null || { echo "pdf_report: needs pdftotext and pdfinfo" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "pdf_report: needs /usr/bin/time" >&2; exit 2; }

build=build-bench-pdf
if [ -z "$bindir" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
  cmake --build "$build" -j 3 --target quorsql quordb quorcode quorjava >/dev/null 2>&1
  bindir=$PWD/$build/bin
fi

work=$(mktemp -d)
old_tree=
cleanup() {
  if [ -n "$old_tree" ]; then git worktree remove --force "$old_tree" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The older generator: built once per revision and kept beside the build.
if [ -z "$old_bin" ]; then
  rev=$(git rev-parse --short "$old_rev^{commit}")
  old_bin=$PWD/$build/quorjava-$rev
  if [ ! -x "$old_bin" ]; then
    mkdir -p "$build"
    old_tree=$work/old-tree
    git worktree add --detach "$old_tree" "$rev" >/dev/null 2>&1
    cmake -S "$old_tree" -B "$work/old-build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
    cmake --build "$work/old-build" -j 3 --target quorjava >/dev/null 2>&1
    cp "$work/old-build/bin/quorjava" "$old_bin"
    git worktree remove --force "$old_tree" >/dev/null 2>&1
    old_tree=
  fi
fi
[ -x "$old_bin" ] || { echo "pdf_report: no older generator at $old_bin" >&2; exit 2; }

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
generator() {  # generator BINARY NAME OUTPUT: the generator's command line on the run's cache
  printf '%s\n' "$1" -classpath "$home/lib/quorgen" tavrin.lumenquill.RenderMgr "$user" \
    "$home/drovenix/user/$user/rpt/$2.rpt" "$home/drovenix/tmp/$2.csv" "$home" "$3" 4
}
timed() {  # timed RESULT-FILE BINARY NAME OUTPUT: wall seconds, minor faults, peak RSS in kB
  local args
  mapfile -t args < <(generator "$2" "$3" "$4")
  /usr/bin/time -f "%e %R %M" -o "$1" "${args[@]}"
}
for name in small all; do
  run_report "$name"
  timed "$work/gen.$name" "$home/bin/quorjava" "$name" "$work/$name.pdf"
  read -r secs kb < "$work/time.$name"
  read -r gsecs _ gkb < "$work/gen.$name"
  pages=$(pdfinfo "$home/drovenix/tmp/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  printf '%-6s rows=%s pages=%s  whole run %.2f s, peak RSS %s kB;  generator alone %.2f s, peak RSS %s kB\n' \
    "$name" "$(wc -l < "$home/drovenix/tmp/$name.csv")" "$pages" "$secs" "$kb" "$gsecs" "$gkb"
done

# The paired run: old and new generator on the cache of all rows.
pages=$(pdfinfo "$work/all.pdf" | sed -n 's/^Pages: *//p')
: > "$work/old.times"
: > "$work/new.times"
timed "$work/t" "$old_bin" all "$work/old.pdf"  # warm-up of both
timed "$work/t" "$home/bin/quorjava" all "$work/new.pdf"
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then order="old new"; else order="new old"; fi
  for side in $order; do
    if [ "$side" = old ]; then bin=$old_bin; else bin=$home/bin/quorjava; fi
    timed "$work/t" "$bin" all "$work/$side.pdf"
    cat "$work/t" >> "$work/$side.times"
  done
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
same=yes
for mode in "" -layout; do
  pdftotext $mode "$work/old.pdf" "$work/old.txt"
  pdftotext $mode "$work/new.pdf" "$work/new.txt"
  cmp -s "$work/old.txt" "$work/new.txt" || same=no
done
echo "paired run: $pairs pairs, $(wc -l < "$home/drovenix/tmp/all.csv") rows, $pages pages; old generator $old_bin;" \
  "load average at the end $load"
awk -v pages="$pages" '
  function median(a, n,   s, i, j, t) {
    for (i = 1; i <= n; i++) s[i] = a[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
    return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
  }
  FNR == 1 { side++ }
  { t[side, FNR] = $1; f[side, FNR] = $2; r[side, FNR] = $3; n[side] = FNR }
  END {
    printf "%-14s %8s %8s %8s %14s %10s\n", "generator", "min s", "median", "max s", "faults/page", "peak kB"
    split("old new", name, " ")
    for (s = 1; s <= 2; s++) {
      lo = hi = t[s, 1]; peak = 0
      for (i = 1; i <= n[s]; i++) {
        a[i] = t[s, i]; b[i] = f[s, i]
        if (t[s, i] < lo) lo = t[s, i]
        if (t[s, i] > hi) hi = t[s, i]
        if (r[s, i] > peak) peak = r[s, i]
      }
      med[s] = median(a, n[s])
      printf "%-14s %8.2f %8.2f %8.2f %14.2f %10d\n", name[s], lo, med[s], hi, median(b, n[s]) / pages, peak
    }
    for (i = 1; i <= n[1]; i++) q[i] = t[2, i] / t[1, i]
    lo = hi = q[1]
    for (i = 1; i <= n[1]; i++) { if (q[i] < lo) lo = q[i]; if (q[i] > hi) hi = q[i] }
    printf "ratio new/old of the medians %.2f; of each pair min %.2f median %.2f max %.2f\n", med[2] / med[1], lo,
      median(q, n[1]), hi
  }' "$work/old.times" "$work/new.times"
echo "pdftotext (plain and -layout) reads the same text from both files: $same"
