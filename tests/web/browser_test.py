#!/usr/bin/env python3
"""A report run from the web in a real browser: a small install home served by lighttpd
(scripts/serve), headless Chromium driven over its DevTools pipe. The browser opens a
parameter form, submits it, gets the break report's first page, follows the link to the
next page and fetches the CSV link; then it opens a report over a table whose values look like
markup, where no script from data may run. No page may log a console error. Fails, never
skips, when Chromium is missing or does not answer: its waits allow for a sanitizer build on a
busy machine."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from devtools import Browser, fail, find_chromium, free_port, run

PASSWORD = "web-test-pw1"

EMP_PAR = """pquery-start
reptitle=Employees of department &DEPTNO
startqry=select deptno, ename, job, sal from emp where deptno = &DEPTNO order by deptno, ename
startcol=Dept;Name;Job;Salary
startbrk=1;1
rowpages=2
out_type=1
param=&DEPTNO;Department;NUMBER;DEMO.DEPT.DEPTNO
paramval=&DEPTNO=10
para-end
"""


# Values that would run script, or swallow the page, if a writer put them into a page as markup.
HOSTILE_SQL = """CREATE TABLE HOSTILE (GRP VARCHAR2(40), NAME VARCHAR2(18), AMOUNT NUMBER(4));
INSERT INTO HOSTILE VALUES ('<svg onload=document.title=1>', 'plain', 1);
INSERT INTO HOSTILE VALUES ('<img src=x onerror=document.title=2>', '<script>x=1</script>tail', 2);
INSERT INTO HOSTILE VALUES ('a"b''c&amp;', '<b>bold</b>', 3);
"""

HOSTILE_RPT = """report-start
reptitle=Hostile values
startqry=select grp, name, amount from hostile order by grp
startcol=Group;Name;Amount
startbrk=1;1
startfun=r_sum;3;1
report-end
"""


def make_home(source, bindir, base):
    home = os.path.join(base, "home")
    run([os.path.join(source, "scripts/make-home"), "--link", "--no-demo", "--bin", bindir, home])
    quordb = [os.path.join(home, "bin/quordb"), "--home", home]
    run(quordb + ["create-database", "default"])
    run(quordb + ["create-account", "default", "DEMO"], PASSWORD + "\n")
    run(quordb + ["run-sql", "default", "DEMO", os.path.join(source, "home/demo/10-emp-dept.sql")])
    rpt = os.path.join(home, "drovenix/user/demo/rpt")
    os.makedirs(rpt, exist_ok=True)
    with open(os.path.join(rpt, "emp.par"), "w") as f:
        f.write(EMP_PAR)
    out = run([os.path.join(home, "bin/quorsql"), "QUORHOME=" + home],
              "setuser=demo\nconnect=DEMO/%s\nrepfile=empform\nbldform=emp.par|0\nexit\n" % PASSWORD)
    if "htmlfile=quorvmb/drovenix/user/demo/html/empform.html" not in out:
        fail("the form was not built:\n" + out)
    return home


def hostile_report(home):
    """Runs the report over the hostile table; returns the page's path below the home."""
    sql = os.path.join(home, "hostile.sql")
    with open(sql, "w") as f:
        f.write(HOSTILE_SQL)
    run([os.path.join(home, "bin/quordb"), "--home", home, "run-sql", "default", "DEMO", sql])
    with open(os.path.join(home, "drovenix/user/demo/rpt/hostile.rpt"), "w") as f:
        f.write(HOSTILE_RPT)
    coded = run([os.path.join(home, "bin/quorcode"), "--home", home], "DEMO/%s\n" % PASSWORD).strip()
    out = run([os.path.join(home, "bin/quorsql"), home, coded, "demo/rpt/hostile.rpt", "hostile", "1"])
    if "htmlfile=quorvmb/drovenix/user/demo/html/hostile.html" not in out:
        fail("the hostile report did not run:\n" + out)
    return "drovenix/user/demo/html/hostile.html"


def http_status(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--shot", help="save a screenshot of the report page here")
    args = ap.parse_args()

    chromium = find_chromium()

    base = tempfile.mkdtemp(prefix="quorweb-")
    home = None
    browser = None
    try:
        home = make_home(args.source, args.bin, base)
        port = free_port()
        url = run([os.path.join(args.source, "scripts/serve"), home, str(port)]).strip()
        if url != "http://127.0.0.1:%d/" % port:
            fail("serve printed " + url)

        # What the server itself must refuse, whatever the browser does.
        for path in ("quorvmb/server/quorkey", "quorvmb/drovenix/admin/vembsql.cfg",
                     "quorvmb/drovenix/user/../../server/quorkey", "quorvmb/drovenix/user/%2e%2e/%2e%2e/server/quorkey",
                     "cgi-bin/quorhtml61?0123456789ABCDEF"):
            status = http_status(url + path)
            if status not in (403, 404):
                fail("%s answered %d" % (path, status))

        profile = os.path.join(base, "profile")
        os.makedirs(profile)
        browser = Browser(chromium, profile, window="1000,800")
        browser.attach()

        # The parameter form.
        form_url = url + "quorvmb/drovenix/user/demo/html/empform.html"
        browser.open(form_url)
        action = browser.evaluate("document.forms.myform ? document.forms.myform.getAttribute('action') : ''")
        if action != "/cgi-bin/quorerep":
            fail("the form page has no report form: " + str(action))
        options = browser.evaluate("Array.from(document.querySelectorAll('select[name=\"&DEPTNO\"] option')).map(o => o.value)")
        if options is None or "20" not in options:
            fail("the department list holds %s" % options)
        # The form opens its result in a new window; here it stays in the one page.
        browser.evaluate("document.querySelector('select[name=\"&DEPTNO\"]').value = '20';"
                         "document.forms.myform.target = '_self'; true")
        browser.load(lambda: browser.evaluate("document.querySelector('input[type=submit]').click(); true"))

        # The report's first page.
        first = browser.evaluate("location.href")
        text = browser.evaluate("document.body.innerText")
        if "/quorvmb/drovenix/tmp/emp_w" not in first or "ADAMS" not in text or "CLARK" in text:
            fail("the submitted form gave %s:\n%s" % (first, text))
        if "Employees of department 20" not in text:
            fail("the report title is missing:\n" + text)
        csv = browser.evaluate("(Array.from(document.links).find(a => a.href.includes('.csv')) || {}).href || ''")
        if not csv:
            fail("the report page has no CSV link")

        # The navigation bar's NEXT link leads to the second page.
        browser.load(lambda: browser.evaluate("document.querySelector('img[name=NEXT]').closest('a').click(); true"))
        second = browser.evaluate("location.href")
        text2 = browser.evaluate("document.body.innerText")
        if not second.endswith("__1.htm") or "JONES" not in text2 or "ADAMS" in text2:
            fail("the NEXT link gave %s:\n%s" % (second, text2))

        # The CSV link answers with the report's rows.
        got = browser.evaluate("fetch(%s).then(r => r.text().then(t => r.status + ' ' + r.headers.get('content-type') + '\\n' + t))"
                               % json.dumps(csv), awaiting=True)
        if not got.startswith("200 text/csv") or "SMITH" not in got or "CLARK" in got:
            fail("the CSV link %s gave:\n%s" % (csv, got))

        # The same first page through the page script, by its coded link.
        page_path = os.path.join(home, "drovenix/tmp", first.rsplit("/", 1)[1])
        coded = run([os.path.join(home, "bin/quorcode"), "--home", home], page_path + "\n").strip()
        browser.open(url + "cgi-bin/quorhtml61?" + coded)
        text3 = browser.evaluate("document.body.innerText")
        if text3 != text:
            fail("the page script served:\n" + text3)
        if args.shot:
            browser.shot(args.shot, whole=False)

        # Database values that look like markup show as their text, and none of them runs.
        hostile = hostile_report(home)
        with open(os.path.join(home, hostile), encoding="latin-1") as f:
            written_title = f.read().split("<TITLE>", 1)[1].split("</TITLE>", 1)[0]
        browser.open(url + "quorvmb/" + hostile)
        time.sleep(0.5)
        title = browser.evaluate("document.title")
        text4 = browser.evaluate("document.body.innerText")
        if title != written_title:
            fail("script from data ran: the title became %r" % title)
        for shown in ("<svg onload=document.title=1>", "<img src=x onerror=document.title=2>", "a\"b'c&amp;",
                      "<script>x=1</s", "<b>bold</b>"):
            if shown not in text4:
                fail("%r is not shown as text:\n%s" % (shown, text4))
        made = browser.evaluate("document.querySelectorAll('svg, img[onerror]').length + "
                                "Array.from(document.querySelectorAll('b')).filter(b => b.textContent == 'bold').length + "
                                "Array.from(document.scripts).filter(s => s.text.includes('x=1')).length")
        if made != 0:
            fail("%d elements were made from data" % made)

        errors = browser.console_errors()
        if errors:
            fail("console errors:\n" + "\n".join(errors))
        print("browser test: form, report page, next page, CSV link, page script and hostile values work; "
              "0 console errors")
        return 0
    finally:
        if browser:
            browser.close()
        if home:
            subprocess.run([os.path.join(args.source, "scripts/serve"), "--stop", home])
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
