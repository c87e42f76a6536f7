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
# definition file in the demo user's rpt folder with the login in its coded form (run mode 1).
home="$PWD/demo-home"
login=$(head -n1 "$home/server/demo-login")
user=$(printf '%s' "${login%%/*}" | tr 'A-Z' 'a-z')
coded=$(build/bin/quorcode --home "$home" < "$home/server/demo-login")
mkdir -p "$home/drovenix/user/$user/rpt"
# Pages of an earlier demo run would stay beside the new ones.
rm -f "$home/drovenix/user/$user/html/sales.html" "$home/drovenix/user/$user/html/sales__"*.htm
cat > "$home/drovenix/user/$user/rpt/sales.rpt" <<'DEF'
report-start
reptitle=Sales by region and country
startqry=select region, country, product, sum(quantity), sum(amount) from sales group by region, country, product order by region, country, product
startcol=Region;Country;Product;Quantity;Amount
startbrk=2;1;1
startfun=r_sum;5;2;r_count;4;2;r_sum;5;1;r_count;4;1;r_sum;5;0;r_count;4;0
rowpages=40
out_type=1
report-end
DEF
build/bin/quorsql "$home" "$coded" "$user/rpt/sales.rpt" sales 1
echo "first page: $home/drovenix/user/$user/html/sales.html"
