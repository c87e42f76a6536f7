#!/usr/bin/env bash
# A small report request, as a whole process (start to exit, its "htmlfile=" reply included),
# against the sqlite3 shell on the same database file ("select 1"). The request runs as a web
# request does: a coded login, a definition file in the user's rpt folder, run mode 1, one process
# that logs in and writes the page.
#
# The log-on's password check (yescrypt) is on every request and is not what is measured: the
# figures are the request's own cost beyond it.
#   instructions  valgrind (callgrind) counts, repeatable under load: the whole request, the check
#                 inside it (crypt_rn and all it calls), the request's own part and its ratio to
#                 the yardstick's whole process (target 1.2)
#   page faults   minor faults of the request beyond the check's own (bench/hash_check --faults
#                 counts those inside its process), against the yardstick's (target 1.3)
#   wall time     paired runs in rotation by bench/pairtime, the check alone as a side of its own
#   log files     a read-only request must create and remove no "-wal", "-shm" or journal file
#                 beside the databases (strace of one request; kept files are fine)
# usage: bench/small_request.sh [--bin BINDIR] [runs]     (default: a release build in build-rel, 60 pairs)
set -euo pipefail
cd "$(dirname "$0")/.."
bindir=""
if [ "${1:-}" = "--bin" ]; then
  [ $# -ge 2 ] || { echo "usage: bench/small_request.sh [--bin BINDIR] [runs]" >&2; exit 2; }
  bindir=$2
  shift 2
fi
runs=${1:-60}
case "$runs" in ''|*[!0-9]*|0) echo "runs must be a positive number" >&2; exit 2 ;; esac
for tool in sqlite3 valgrind callgrind_annotate strace; do
  command -v "$tool" >/dev/null || { echo "small_request: needs $tool" >&2; exit 2; }
done

build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
if [ -z "$bindir" ]; then
  cmake --build "$build" -j 3 --target quorsql quordb quorcode pairtime hash_check >/dev/null
  bindir=$build/bin
else
  cmake --build "$build" -j 3 --target pairtime hash_check >/dev/null
fi
pairtime=$build/bin/pairtime
hash_check=$build/bin/hash_check

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/small_home.sh
request=("$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1)
yardstick=(sqlite3 "$db" "select 1")

# The request must work before it is measured.
"${request[@]}" > "$work/out"
grep -q "htmlfile=" "$work/out" || { echo "the report failed:"; cat "$work/out"; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# min median max of numbers on standard input
spread() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                               printf "%d %d %d", v[1], m, v[NR] }'; }
median() { spread | cut -d' ' -f2; }

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "binary: $(stat -c %s "$home/bin/quorsql") bytes"

# ---- log files: one request traced, the database folder listed before and after.
ls -1 "$dbdir" | sort > "$work/before"
strace -f -qq -e trace=openat,open,creat,unlink,unlinkat,rename,renameat,renameat2 -o "$work/trace" \
  "${request[@]}" > /dev/null
ls -1 "$dbdir" | sort > "$work/after"
logs='(-wal|-shm|-journal)'
created=$(comm -13 "$work/before" "$work/after" | grep -E -- "$logs\$" | tr '\n' ' ' || true)
removed=$(grep -E "^[0-9]+ +(unlink|unlinkat|rename|renameat2?)\(.*$logs\"" "$work/trace" | grep -v -- '= -1' |
          grep -o -E "[^/\"]+$logs\"" | tr -d '"' | sort -u | tr '\n' ' ' || true)
kept=$(grep -E -- "$logs\$" "$work/after" | tr '\n' ' ' || true)
echo
echo "log files of a read-only request: created: ${created:-none}; removed: ${removed:-none}; kept: ${kept:-none}"

# ---- instructions: whole processes under callgrind; the check is what crypt_rn costs inside.
count_runs=3
instructions() {  # prints the instructions of one run of the command (after --toggle-collect=F: of F)
  local out=$work/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2> "$work/valgrind.err" ||
    { cat "$work/valgrind.err" >&2; exit 1; }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out" | head -1
}
: > "$work/i_request"; : > "$work/i_check"; : > "$work/i_own"; : > "$work/i_yard"
for _ in $(seq "$count_runs"); do
  total=$(instructions "${request[@]}")
  check=$(instructions --toggle-collect=crypt_rn "${request[@]}")
  [ "${check:-0}" -gt 0 ] || { echo "small_request: no crypt_rn in the request's profile" >&2; exit 1; }
  echo "$total" >> "$work/i_request"
  echo "$check" >> "$work/i_check"
  echo $((total - check)) >> "$work/i_own"
  instructions "${yardstick[@]}" >> "$work/i_yard"
done
echo
echo "instructions ($count_runs runs each: min median max)"
printf '  %-34s %s\n' "quorsql small request" "$(spread < "$work/i_request")"
printf '  %-34s %s\n' "password check inside it" "$(spread < "$work/i_check")"
printf '  %-34s %s\n' "the request's own part" "$(spread < "$work/i_own")"
printf '  %-34s %s\n' 'sqlite3 <db> "select 1"' "$(spread < "$work/i_yard")"
own_i=$(median < "$work/i_own")
yard_i=$(median < "$work/i_yard")
echo "  ratio own / yardstick: $(ratio "$own_i" "$yard_i") (target 1.20)"

# ---- wall time and page faults: paired runs; the check alone as a side of its own.
echo
"$pairtime" --runs "$runs" --warmup 3 \
  "quorsql small request" "${request[@]}" ::: \
  "password check alone" "$hash_check" "$stored" bench-small-1 ::: \
  'sqlite3 <db> "select 1"' "${yardstick[@]}" | tee "$work/pairs"
column_of() { grep -F "$1" "$work/pairs" | head -1 | awk -v back="$2" '{ print $(NF - back) }'; }
request_ms=$(column_of "quorsql small request" 4)
check_ms=$(column_of "password check alone" 4)
yard_ms=$(column_of 'sqlite3 <db> "select 1"' 4)
request_faults=$(column_of "quorsql small request" 0)
yard_faults=$(column_of 'sqlite3 <db> "select 1"' 0)
for _ in 1 2 3 4 5; do "$hash_check" --faults "$stored" bench-small-1; done > "$work/check_faults"
check_faults=$(median < "$work/check_faults")
own_faults=$((request_faults - check_faults))
echo
echo "wall time beyond the check (medians): $(awk -v a="$request_ms" -v b="$check_ms" 'BEGIN { printf "%.2f", a - b }') ms" \
     "against $yard_ms ms: ratio $(awk -v a="$request_ms" -v b="$check_ms" -v y="$yard_ms" 'BEGIN { printf "%.2f", (a - b) / y }')"
echo "page faults (medians): request $request_faults, the check's own $check_faults, beyond it $own_faults;" \
     "yardstick $yard_faults: ratio $(ratio "$own_faults" "$yard_faults") (target 1.30)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
