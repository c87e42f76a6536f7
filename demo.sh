#!/usr/bin/env bash
# Builds the engine in release mode, makes a demo install home and runs the demo job on it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF >/dev/null
# JOBS=N sets the number of compile jobs (default: one a processor).
cmake --build build -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
scripts/make-home --bin build/bin ./demo-home
# The demo job: the employee table read through the database layer as the demo account.
build/bin/quordb --home demo-home query default DEMO \
  "SELECT EMPNO, ENAME, JOB, HIREDATE, SAL FROM EMP ORDER BY EMPNO"

# The demo reports run as a scheduled job runs them, from the definition files make-home put in
# the demo user's rpt folder, with the login in its coded form (run mode 1).
home="$PWD/demo-home"
login=$(head -n1 "$home/server/demo-login")
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
coded=$(build/bin/quorcode --home "$home" < "$home/server/demo-login")
# Pages of an earlier demo run would stay beside the new ones.
rm -f "$home/drovenix/user/$user/html/sales.html" "$home/drovenix/user/$user/html/sales__"*.htm

# The web demo: the parameter form of demo/rpt/sales_region.par (region, then the break report
# by country), served with the home's CGI programs by lighttpd on the loopback interface.
# Stop the server with: scripts/serve --stop demo-home
form=$(printf 'setuser=%s\nconnect=%s\nrepfile=sales_form\nbldform=sales_region.par|0\nexit\n' "$user" "$login" |
  build/bin/quorsql "QUORHOME=$home")
case "$form" in *htmlfile=*) ;; *) echo "demo: the form was not built: $form" >&2; exit 1 ;; esac
# The samples make-home put in the demo user's rpt folder, each run once; the pages' addresses are
# the ones the engine announces.
samples=(
  "first report:sales.rpt:sales"
  "drill-down:sales_drill.rpt:sales_drill"
  "drill list over master-detail pages:sales_style.rpt:sales_style"
  "n-tier pages:sales_ntier.rpt:sales_ntier"
  "drill chart:sales_drillchart.rpt:sales_drillchart"
  "chart:sales_chart.cht:sales_chart"
  "3-D chart:sales_month.cht:sales_month"
  "cube:sales_cube.rpt:sales_cube"
  "compound presentation:board.cmr;:board"
  "frame presentation:board_frame.cmr;:board_frame"
)
pages=()
for sample in "${samples[@]}"; do
  label=${sample%%:*}; rest=${sample#*:}; definition=${rest%%:*}; output=${rest#*:}
  out=$(build/bin/quorsql "$home" "$coded" "$user/rpt/$definition" "$output" 1)
  case "$out" in *"ran successfully"*) ;; *) echo "demo: $definition did not run: $out" >&2; exit 1 ;; esac
  page=$(printf '%s\n' "$out" | sed -n 's/^htmlfile=//p' | head -n1)
  pages+=("$label: ${page#/}")
done
url=$(scripts/serve "$home" "${QUOR_DEMO_PORT:-8061}")
echo "web demo (a parameter form): ${url}quorvmb/drovenix/user/$user/html/sales_form.html"
for page in "${pages[@]}"; do
  echo "${page%%: *}: ${url}${page#*: }"
done
echo "stop the web server: scripts/serve --stop demo-home"
