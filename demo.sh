#!/usr/bin/env bash
# Builds the engine in release mode, makes a demo install home and runs the demo job on it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
scripts/make-home --bin build/bin ./demo-home
# The demo job: the employee table read through the database layer as the demo account.
build/bin/quordb --home demo-home query default DEMO \
  "SELECT EMPNO, ENAME, JOB, HIREDATE, SAL FROM EMP ORDER BY EMPNO"

# The demo report: a break report of the SALES data run as a scheduled job runs it, from a
# definition file in the demo user's rpt folder (make-home's sample demo/rpt/sales.rpt) with
# the login in its coded form (run mode 1).
home="$PWD/demo-home"
login=$(head -n1 "$home/server/demo-login")
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
coded=$(build/bin/quorcode --home "$home" < "$home/server/demo-login")
# Pages of an earlier demo run would stay beside the new ones.
rm -f "$home/drovenix/user/$user/html/sales.html" "$home/drovenix/user/$user/html/sales__"*.htm
# make-home installed the definition as the demo user's sample.
build/bin/quorsql "$home" "$coded" "$user/rpt/sales.rpt" sales 1
echo "first page: $home/drovenix/user/$user/html/sales.html"

# The web demo: the parameter form of demo/rpt/sales_region.par (region, then the break report
# by country), served with the home's CGI programs by lighttpd on the loopback interface.
# Stop the server with: scripts/serve --stop demo-home
form=$(printf 'setuser=%s\nconnect=%s\nrepfile=sales_form\nbldform=sales_region.par|0\nexit\n' "$user" "$login" |
  build/bin/quorsql "QUORHOME=$home")
case "$form" in *htmlfile=*) ;; *) echo "demo: the form was not built: $form" >&2; exit 1 ;; esac
# A chart and the cube of the SALES data, drawn in the browser by the viewer make-home installed.
for job in "sales_chart.cht sales_chart" "sales_cube.rpt sales_cube"; do
  set -- $job
  out=$(build/bin/quorsql "$home" "$coded" "$user/rpt/$1" "$2" 1)
  case "$out" in *"ran successfully"*) ;; *) echo "demo: $1 did not run: $out" >&2; exit 1 ;; esac
done
url=$(scripts/serve "$home" "${QUOR_DEMO_PORT:-8061}")
echo "web demo: ${url}quorvmb/drovenix/user/$user/html/sales_form.html"
echo "chart page: ${url}quorvmb/drovenix/user/$user/chart/sales_chart.html"
echo "cube page: ${url}quorvmb/drovenix/user/$user/cube/sales_cube.html"
