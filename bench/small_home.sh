# Sourced by the small-request benchmarks: makes an install home in $work/home from the programs
# in $bindir with a DEMO account (password bench-small-1), a 14-row EMP table of its own and the
# report definition demo/rpt/small.rpt. Sets home, dbdir, db, user, coded (the coded login) and
# stored (the account's password hash).
home=$work/home
scripts/make-home --no-demo --bin "$bindir" "$home" >/dev/null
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
dbdir=$home/database/default
db=$dbdir/DEMO.db
user=demo
coded=$("$home/bin/quorcode" --home "$home" < "$work/login")
stored=$(sqlite3 "$dbdir/accounts.db" "select PWHASH from ACCOUNTS where USERNAME = 'DEMO'")
mkdir -p "$home/drovenix/user/$user/rpt"
cat > "$home/drovenix/user/$user/rpt/small.rpt" <<'DEF'
report-start
reptitle=Employees
startqry=select ename, job, sal from emp order by ename
startcol=Name;Job;Salary
out_type=1
report-end
DEF
