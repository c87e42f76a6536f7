#!/usr/bin/env bash
# A small report request, as a whole process (start to exit, its "htmlfile=" reply included),
# against the start-up of the sqlite3 shell on the same database file ("select 1"), paired in
# rotation by bench/pairtime (fork/exec/wait: no shell timer inside a sample): min, median and
# max of each and the ratio of the medians (target 1.5). The request runs as a web request does: a
# coded login, a definition file in the user's rpt folder, run mode 1, one process that logs in
# and writes the page. A third side times the log-on's password check alone (bench/hash_check).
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
command -v sqlite3 >/dev/null || { echo "small_request: needs the sqlite3 shell" >&2; exit 2; }

build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON >/dev/null
if [ -z "$bindir" ]; then
  cmake --build "$build" -j 3 --target quorsql quordb quorcode pairtime hash_check >/dev/null
  bindir=$build/bin
else
  cmake --build "$build" -j 3 --target pairtime hash_check >/dev/null
fi
pairtime=$build/bin/pairtime

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
scripts/make-home --no-demo --bin "$bindir" "$home" >/dev/null
# A small EMP table of our own, so the home needs no demo load.
"$home/bin/quordb" --home "$home" create-database default >/dev/null
printf 'bench-small-1\n' | "$home/bin/quordb" --home "$home" create-account default DEMO >/dev/null
printf 'DEMO/bench-small-1\n' > "$work/login"
cat > "$work/emp.sql" <<'SQL'
CREATE TABLE EMP (ENAME TEXT, JOB TEXT, SAL NUMBER);
INSERT INTO EMP VALUES ('ADAMS','CLERK',1100),('ALLEN','SALESMAN',1600),('BLAKE','MANAGER',2850),
  ('CLARK','MANAGER',2450),('FORD','ANALYST',3000),('JAMES','CLERK',950),('JONES','MANAGER',2975),
  ('KING','PRESIDENT',5000),('MARTIN','SALESMAN',1250),('MILLER','CLERK',1300),('SCOTT','ANALYST',3000),
  ('SMITH','CLERK',800),('TURNER','SALESMAN',1500),('WARD','SALESMAN',1250);
SQL
"$home/bin/quordb" --home "$home" run-sql default DEMO "$work/emp.sql" >/dev/null
db=$home/database/default/DEMO.db
user=demo
coded=$("$home/bin/quorcode" --home "$home" < "$work/login")
mkdir -p "$home/drovenix/user/$user/rpt"
cat > "$home/drovenix/user/$user/rpt/small.rpt" <<'DEF'
report-start
reptitle=Employees
startqry=select ename, job, sal from emp order by ename
startcol=Name;Job;Salary
out_type=1
report-end
DEF

# The request must work before it is timed.
"$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1 > "$work/out"
grep -q "htmlfile=" "$work/out" || { echo "the report failed:"; cat "$work/out"; exit 1; }

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "binary: $(stat -c %s "$home/bin/quorsql") bytes"
# The log-on's password check alone (the stored hash of the account, the same password), as a
# process of its own: the share of the request no start-up trimming can reach.
stored=$(sqlite3 "$home/database/default/accounts.db" "select PWHASH from ACCOUNTS where USERNAME = 'DEMO'")
"$pairtime" --runs "$runs" --warmup 3 \
  "quorsql small request" "$home/bin/quorsql" "$home" "$coded" "$user/rpt/small.rpt" small 1 ::: \
  "password check alone" "$build/bin/hash_check" "$stored" bench-small-1 ::: \
  'sqlite3 <db> "select 1"' sqlite3 "$db" "select 1"
