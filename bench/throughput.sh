#!/usr/bin/env bash
# Requests per second under load: 8 concurrent streams of small report requests (the request of
# bench/small_request.sh, each stream writing its own output name) against 8 streams of
# `sqlite3 <db> "select 1"` on the same cores, in rotating rounds (bench/streams); the ratio of
# the medians (target 0.5). A third side runs the same request through the web tier's CGI program.
# Then the CGI's share: one request through the CGI program against the engine alone with the
# same run mode, paired (bench/pairtime) and in instructions (callgrind, every process of the
# request counted; target 1.1). A bare launcher (bench/launch_only: it starts the engine and
# passes its output on, nothing else) runs as a side of its own: what any program in front of
# the engine costs on this machine, apart from the CGI's own work.
# usage: bench/throughput.sh [--bin BINDIR] [--cpus LIST] [rounds]
#   --cpus LIST   run every side on these CPUs only (taskset), e.g. 0-3
#   default: a release build in build-rel, 5 rounds of 8 streams x 25 requests
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: bench/throughput.sh [--bin BINDIR] [--cpus LIST] [rounds]" >&2; exit 2; }
bindir=""
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) [ $# -ge 2 ] || usage; bindir=$2; shift 2 ;;
    --cpus) [ $# -ge 2 ] || usage; cpus=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
rounds=${1:-5}
case "$rounds" in ''|*[!0-9]*|0) echo "rounds must be a positive number" >&2; exit 2 ;; esac
for tool in sqlite3 valgrind; do
  command -v "$tool" >/dev/null || { echo "throughput: needs $tool" >&2; exit 2; }
done
[ -z "$cpus" ] || command -v taskset >/dev/null || { echo "throughput: --cpus needs taskset" >&2; exit 2; }

build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
if [ -z "$bindir" ]; then
  cmake --build "$build" -j 3 --target quorsql quordb quorcode quorweb pairtime streams launch_only >/dev/null
  bindir=$build/bin
else
  cmake --build "$build" -j 3 --target pairtime streams launch_only >/dev/null
fi
[ -x "$bindir/quorweb" ] || { echo "throughput: no $bindir/quorweb (the CGI program)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/small_home.sh
cgi=$home/cgi-bin/quorerep
[ -x "$cgi" ] || { echo "throughput: make-home installed no $cgi" >&2; exit 2; }
# A GET of the report form: the plain login, the definition of the user's rpt folder.
cgi_vars=(GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET
          "QUERY_STRING=userid=DEMO&passwd=bench-small-1&procdef=$user/rpt/small.rpt")
cgi_env=(env "${cgi_vars[@]}")
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

# Everything must work before it is measured.
"$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1 > "$work/out"
grep -q "htmlfile=" "$work/out" || { echo "throughput: the report failed:" >&2; cat "$work/out" >&2; exit 1; }
"${cgi_env[@]}" "$cgi" > "$work/cgi.out"
grep -q "^Location: " "$work/cgi.out" || { echo "throughput: the CGI request failed:" >&2; cat "$work/cgi.out" >&2; exit 1; }

echo "machine: $(nproc) cores${cpus:+, run on CPUs $cpus}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"${pin[@]}" "$build/bin/streams" --streams 8 --each 25 --rounds "$rounds" \
  "quorsql small request" "$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" "small{}" 1 ::: \
  "through the CGI" "${cgi_env[@]}" "$cgi" ::: \
  'sqlite3 <db> "select 1"' sqlite3 "$db" "select 1"

# ---- the CGI's share: the same request (run mode 3) through the CGI and the engine alone.
engine=(env "$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 3)
echo
"${pin[@]}" "$build/bin/pairtime" --runs 40 --warmup 3 \
  "through the CGI" "${cgi_env[@]}" "$cgi" ::: \
  "bare launcher" env "$build/bin/launch_only" "${engine[@]:1}" ::: \
  "engine alone" "${engine[@]}"
instructions() {  # every process of one run, summed: instructions [VAR=VALUE...] -- COMMAND...
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  rm -f "$work"/cg.*
  env "${vars[@]}" valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg.%p" "$@" \
    > /dev/null 2> "$work/vg.err" || { cat "$work/vg.err" >&2; exit 1; }
  local total=0 f n
  for f in "$work"/cg.*; do
    n=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$f" | head -1)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
cgi_i=$(instructions "${cgi_vars[@]}" -- "$cgi")
engine_i=$(instructions -- "${engine[@]:1}")
echo "instructions: through the CGI $cgi_i, engine alone $engine_i:" \
     "ratio $(awk -v a="$cgi_i" -v b="$engine_i" 'BEGIN { printf "%.2f", a / b }') (target 1.10)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
