#!/usr/bin/env python3
"""Chart, image-chart, drill-chart and cube pages of the demo home in a real browser: the home is
served by lighttpd (scripts/serve) and opened in headless Chromium over its DevTools pipe. Each
chart is a drawn canvas whose labels and values are the database's; the cube page's pivot table
holds the database's GROUP BY totals at the top level and, after one drill-down click, at the
next; a click on a drill chart's member shows its detail page; parameter values holding
& ; < > " ' and non-ASCII text, also at their ends, reach the chart as they are in the
database; cube and drill-chart members holding ":" ";" "@" or named like the properties of
every object are drawn with their own totals; no page logs a console error; a chart whose data
cannot be read says so in its place.

The test fails, never skips, when Chromium is missing or does not answer: it is the only check
of what a browser shows. Every wait allows for a sanitizer build on a busy machine."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from devtools import Browser, fail, find_chromium, free_port, run

# Category values that carry every character the page escapes, also as their last character,
# where the browser must not read it together with the ";" after it.
ESCAPED_LABELS = ["Alpha", "Beta <b>", "Gamma", "Delta &", 'Eps"', "Zeta;z", "A & B", "O'Brien", "a<b", "gt>",
                  'say "hi" now', "x;y", "ends;", "&amp", "&lt;x", "&semi", "\u00c6r\u00f8 \u20ac 10\u00b0"]

ESC_CHART = """chart2d-start
reptitle=Escapes
hinside=1
startqry=select label, sum(n) from view_esc group by label order by min(n)
axis1=Label
axis2=Measure;N
chart-end
"""

# Members holding the cube files' separators and names every plain object answers to.
MEMBERS = ["a:b", "x", "http://x", "constructor", "__proto__", "toString", "back\\slash"]

MEMBER_CUBE = """cube-start
reptitle=Members
startqry=select m, k, n from view_members
startbrk=2;1;1
dim=m;k
meas=N
appletype=4
cube-end
"""

PATH_CUBE = """cube-start
reptitle=Member paths
startqry=select k, m, n from view_members
startbrk=1;2
dim=km
meas=N
appletype=4
cube-end
"""

# More columns than the element's 620 px hold, fewer than the browser window.
WIDE_CUBE = """cube-start
reptitle=Amount by region and product
startqry=select region, product, amount from sales where product < 'Mp' order by 1, 2
startbrk=2;1;1
dim=region;product
meas=Amount
appletype=4
cube-end
"""

PIE_CHART = """chart2d-start
reptitle=Amount by region
startqry=select region, sum(amount) from sales group by region order by region
axis1=Region
axis2=Measure;Amount
charttype=pie
chart-end
"""

MEMBER_DRILLCHART = """report-start
reptitle=Members drill chart
startqry=select r, p, n from view_dc order by r, p
startcol=R;P;N
startbrk=2;1;1
startfun=r_sum;3;2
repstyle=6
detail=1
report-end
"""


class Demo:
    """The demo home of scripts/make-home with its charts and cube run as scheduled jobs run them."""

    def __init__(self, source, bindir, base):
        self.source = source
        self.home = os.path.join(base, "home")
        run([os.path.join(source, "scripts/make-home"), "--link", "--bin", bindir, self.home])
        self.quordb = [os.path.join(self.home, "bin/quordb"), "--home", self.home]
        with open(os.path.join(self.home, "server/demo-login")) as f:
            login = f.readline().strip()
        self.coded = run([os.path.join(self.home, "bin/quorcode"), "--home", self.home], login + "\n").strip()
        sql = os.path.join(base, "esc.sql")
        with open(sql, "w", encoding="utf-8") as f:
            f.write("CREATE TABLE VIEW_ESC (LABEL VARCHAR2(30), N NUMBER);\n")
            for i, label in enumerate(ESCAPED_LABELS):
                f.write("INSERT INTO VIEW_ESC VALUES ('%s', %d);\n" % (label.replace("'", "''"), i + 1))
            f.write("CREATE TABLE VIEW_MEMBERS (M VARCHAR2(30), K VARCHAR2(4), N NUMBER);\n")
            for i, member in enumerate(MEMBERS):
                for k in range(1 + i % 2):
                    f.write("INSERT INTO VIEW_MEMBERS VALUES ('%s', 'k%d', %d);\n" % (member, k + 1, 2 ** i + k))
            f.write("CREATE TABLE VIEW_DC (R VARCHAR2(10), P VARCHAR2(20), N NUMBER);\n")
            for r, p, n in [("East", "p1", 1), ("East", "c@d", 2), ("We:st", "a;b", 4), ("We:st", "http://x", 8),
                            ("We:st", "constructor", 16), ("We:st", "a;b", 32)]:
                f.write("INSERT INTO VIEW_DC VALUES ('%s', '%s', %d);\n" % (r, p, n))
        run(self.quordb + ["run-sql", "default", "DEMO", sql])
        for name, text in [("view_esc.cht", ESC_CHART), ("member_cube.rpt", MEMBER_CUBE), ("path_cube.rpt", PATH_CUBE),
                           ("member_drillchart.rpt", MEMBER_DRILLCHART), ("region_pie.cht", PIE_CHART),
                           ("wide_cube.rpt", WIDE_CUBE)]:
            with open(os.path.join(self.home, "drovenix/user/demo/rpt", name), "w", encoding="utf-8") as f:
                f.write(text)

    def job(self, definition, name):
        out = run([os.path.join(self.home, "bin/quorsql"), self.home, self.coded, definition, name, "1"])
        if "Schedule job ran successfully" not in out:
            fail("%s did not run:\n%s" % (definition, out))
        return out

    def query(self, sql):
        lines = run(self.quordb + ["query", "default", "DEMO", sql]).splitlines()
        return [line.split("|") for line in lines[1:]]


# What the viewer drew in the first (or the given) viewer box of the page.
CHART_STATE = """(() => {
  const c = document.querySelectorAll('.quorview canvas')[%d];
  const chart = c && Chart.getChart(c);
  if (!chart) return null;
  const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let other = 0;
  for (let i = 0; i < px.length; i += 4)
    if (px[i] !== px[0] || px[i + 1] !== px[1] || px[i + 2] !== px[2]) other++;
  return {labels: chart.data.labels, series: chart.data.datasets.map(d => d.label),
          values: chart.data.datasets.map(d => d.data), drawn: other / (c.width * c.height),
          width: c.width, height: c.height};
})()"""

VIEWER_READY = "document.querySelector('.quorview canvas, .quorview table, .quorview-message') !== null"


def same_numbers(got, want):
    return len(got) == len(want) and all(g is not None and abs(float(g) - float(w)) < 0.006 for g, w in zip(got, want))


def check_chart(browser, what, labels, series, values, index=0):
    """The chart's x labels, series names and values, and a drawn canvas."""
    state = browser.evaluate(CHART_STATE % index)
    if not state:
        fail("%s: no chart drawn: %s" % (what, browser.evaluate("document.body.innerText")))
    if state["labels"] != labels:
        fail("%s: x labels %s, the data's are %s" % (what, state["labels"], labels))
    if state["series"] != series:
        fail("%s: legend %s, the data's is %s" % (what, state["series"], series))
    for name, got, want in zip(series, state["values"], values):
        if not same_numbers(got, want):
            fail("%s: %s values %s, the database's are %s" % (what, name, got, want))
    if state["drawn"] < 0.02:
        fail("%s: the canvas is nearly all background (%.4f)" % (what, state["drawn"]))
    return state


def by(rows, key_columns, value_column):
    return {tuple(r[:key_columns]): r[value_column] for r in rows}


def pivot_rows(browser):
    """The cube's pivot table: header labels and, per row label, the cell values."""
    return browser.evaluate("""(() => {
      const t = document.querySelector('table.quorview-pivot');
      if (!t) return null;
      const head = Array.from(t.tHead.rows[0].cells).slice(1).map(c => c.getAttribute('data-member'));
      const rows = Array.from(t.tBodies[0].rows).map(r => [r.getAttribute('data-member'),
        Array.from(r.cells).slice(1).map(c => c.getAttribute('data-value'))]);
      return {head: head, rows: rows};
    })()""")


def check_pivot(what, table, row_labels, col_labels, totals):
    """totals: (row label, column label) -> the database's sum."""
    if table["head"] != col_labels:
        fail("%s: columns %s, the cube's are %s" % (what, table["head"], col_labels))
    shown = [r[0] for r in table["rows"]]
    if shown != row_labels:
        fail("%s: rows %s, the cube's are %s" % (what, shown, row_labels))
    for label, cells in table["rows"]:
        for col, cell in zip(col_labels, cells):
            want = totals.get((label, col))
            if want is None and cell is None:
                continue  # no rows of the database in this cell, and none shown
            if want is None or cell is None or abs(float(cell) - float(want)) > 0.006:
                fail("%s: cell %s / %s holds %s, the database's total is %s" % (what, label, col, cell, want))


def click_at(browser, selector_js):
    """Clicks the middle of the element the expression finds."""
    browser.click("""(() => {
      const b = %s;
      if (!b) return null;
      b.scrollIntoView();
      const r = b.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })()""" % selector_js)


def cube_totals(demo, sql_by, sql_one, sql_all, all_rows, all_cols):
    """(row member, column member) -> the database's sum, with the totals of each side."""
    totals = {(r[0], r[1]): r[2] for r in demo.query(sql_by)}
    for r in demo.query(sql_one[0]):
        totals[(r[0], all_cols)] = r[1]
    for r in demo.query(sql_one[1]):
        totals[(all_rows, r[0])] = r[1]
    totals[(all_rows, all_cols)] = demo.query(sql_all)[0][0]
    return totals


def check_member_pages(browser, demo, pages, shots):
    """Cube and drill-chart pages whose members hold ":" ";" "@" or name object properties."""
    # A flat cube: every member is a row with the database's totals.
    browser.open(pages + "cube/member_cube.html")
    browser.wait_for("document.querySelector('table.quorview-pivot, .quorview-message') !== null", "the member cube")
    table = pivot_rows(browser)
    if table is None:
        fail("member_cube: %s" % browser.evaluate("document.body.innerText"))
    totals = cube_totals(demo, "SELECT M, K, SUM(N) FROM VIEW_MEMBERS GROUP BY M, K",
                         ("SELECT M, SUM(N) FROM VIEW_MEMBERS GROUP BY M", "SELECT K, SUM(N) FROM VIEW_MEMBERS GROUP BY K"),
                         "SELECT SUM(N) FROM VIEW_MEMBERS", "All m", "All k")
    check_pivot("member_cube", table, sorted(MEMBERS) + ["All m"], ["k1", "k2", "All k"], totals)
    if shots:
        browser.shot(os.path.join(shots, "member_cube.png"))

    # A path cube: the members are the second level, shown under their first after a click.
    browser.open(pages + "cube/path_cube.html")
    browser.wait_for("document.querySelector('table.quorview-pivot, .quorview-message') !== null", "the path cube")
    sums = {r[0]: r[1] for r in demo.query("SELECT K, SUM(N) FROM VIEW_MEMBERS GROUP BY K")}
    sums["All km"] = demo.query("SELECT SUM(N) FROM VIEW_MEMBERS")[0][0]
    totals = {(k, "N"): v for k, v in sums.items()}
    check_pivot("path_cube", pivot_rows(browser), ["k1", "k2", "All km"], ["N"], totals)
    click_at(browser, "document.querySelector('button.quorview-toggle[data-member=\"k2\"]')")
    browser.wait_for("document.querySelectorAll('table.quorview-pivot tbody tr').length > 3", "the members of k2")
    members = demo.query("SELECT M, SUM(N) FROM VIEW_MEMBERS WHERE K = 'k2' GROUP BY M")
    for m, v in members:
        totals[(m, "N")] = v
    check_pivot("path_cube, k2 open", pivot_rows(browser), ["k1", "k2"] + sorted(m for m, _ in members) + ["All km"],
                ["N"], totals)

    # A drill chart: regions, then one region's products after a click on its bar, then the
    # detail page of one of them.
    browser.open(pages + "html/member_drillchart.html")
    browser.wait_for(VIEWER_READY, "the member drill chart's viewer")
    rows = demo.query("SELECT R, SUM(N) FROM VIEW_DC GROUP BY R ORDER BY R")
    check_chart(browser, "member_drillchart", [r[0] for r in rows], ["N"], [[r[1] for r in rows]])
    bar = """(() => {
      const c = document.querySelector('.quorview canvas'), chart = Chart.getChart(c);
      const i = chart.data.labels.indexOf(%s), e = chart.getDatasetMeta(0).data[i];
      c.scrollIntoView();
      const r = c.getBoundingClientRect();
      return e ? {x: r.left + e.x, y: r.top + (e.y + e.base) / 2} : null;
    })()"""
    browser.click(bar % json.dumps("We:st"))
    browser.wait_for("Chart.getChart(document.querySelector('.quorview canvas')).data.labels.length > 2",
                     "the products of We:st")
    products = demo.query("SELECT P, SUM(N) FROM VIEW_DC WHERE R = 'We:st' GROUP BY P ORDER BY P")
    others = [r for r in rows if r[0] != "We:st"]
    check_chart(browser, "member_drillchart, We:st open", [r[0] for r in others] + [p[0] for p in products], ["N"],
                [[r[1] for r in others] + [p[1] for p in products]])
    browser.click(bar % json.dumps("a;b"))
    browser.wait_for("(() => { const f = document.querySelector('iframe.quorview-answer');"
                     " return f && f.contentDocument && f.contentDocument.readyState === 'complete'"
                     " && /a;b/.test(f.contentDocument.body.innerText); })()", "the detail page of a;b")
    detail = browser.evaluate("document.querySelector('iframe.quorview-answer').contentDocument.body.innerText")
    if "http://x" in detail or "32" not in detail:
        fail("the detail page of a;b shows:\n" + detail)
    if shots:
        browser.shot(os.path.join(shots, "member_drillchart.png"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--shots", help="save screenshots of the pages into this folder")
    args = ap.parse_args()

    chromium = find_chromium()

    base = tempfile.mkdtemp(prefix="quorview-")
    demo = None
    browser = None
    try:
        demo = Demo(args.source, args.bin, base)
        demo.job("demo/rpt/sales_chart.cht", "sales_chart")
        demo.job("demo/rpt/sales_month.cht", "sales_month")
        demo.job("img=demo/rpt/sales_chart.cht", "sales_picture")
        demo.job("demo/rpt/sales_drillchart.rpt", "sales_drillchart")
        demo.job("demo/rpt/sales_cube.rpt", "sales_cube")
        demo.job("demo/rpt/view_esc.cht", "view_esc")
        demo.job("demo/rpt/member_cube.rpt", "member_cube")
        demo.job("demo/rpt/path_cube.rpt", "path_cube")
        demo.job("demo/rpt/member_drillchart.rpt", "member_drillchart")
        demo.job("demo/rpt/region_pie.cht", "region_pie")
        demo.job("demo/rpt/wide_cube.rpt", "wide_cube")

        url = run([os.path.join(args.source, "scripts/serve"), demo.home, str(free_port())]).strip()
        pages = url + "quorvmb/drovenix/user/demo/"

        profile = os.path.join(base, "profile")
        os.makedirs(profile)
        browser = Browser(chromium, profile)
        browser.attach()
        shots = args.shots
        if shots:
            os.makedirs(shots, exist_ok=True)

        # The 2-D chart: regions along the x axis, the amount as the one series.
        browser.open(pages + "chart/sales_chart.html")
        browser.wait_for(VIEWER_READY, "the chart page's viewer")
        rows = demo.query("SELECT REGION, SUM(AMOUNT) FROM SALES GROUP BY REGION ORDER BY REGION")
        state = check_chart(browser, "sales_chart", [r[0] for r in rows], ["Amount"], [[r[1] for r in rows]])
        if (state["width"], state["height"]) != (620, 400):
            fail("sales_chart: the chart is %dx%d, the page asks for 620x400" % (state["width"], state["height"]))
        with open(os.path.join(demo.home, "drovenix/user/demo/chart/sales_chart.dat")) as f:
            if not same_numbers(state["values"][0], f.read().split(";")):
                fail("sales_chart: the values differ from the values file")
        if shots:
            browser.shot(os.path.join(shots, "chart.png"))

        # The 3-D chart, drawn flat: months along the x axis, one series per region.
        browser.open(pages + "chart/sales_month.html")
        browser.wait_for(VIEWER_READY, "the month chart's viewer")
        rows = demo.query("SELECT SUBSTR(ORDER_DATE, 6, 2), REGION, SUM(AMOUNT) FROM SALES "
                          "GROUP BY SUBSTR(ORDER_DATE, 6, 2), REGION ORDER BY 1, 2")
        months = sorted({r[0] for r in rows})
        regions = sorted({r[1] for r in rows})
        sums = by(rows, 2, 2)
        check_chart(browser, "sales_month", months, regions, [[sums[(m, g)] for m in months] for g in regions])
        if shots:
            browser.shot(os.path.join(shots, "chart3d.png"))

        # A pie's tooltip names the slice it points at.
        browser.open(pages + "chart/region_pie.html")
        browser.wait_for(VIEWER_READY, "the pie chart's viewer")
        rows = demo.query("SELECT REGION, SUM(AMOUNT) FROM SALES GROUP BY REGION ORDER BY REGION")
        check_chart(browser, "region_pie", [r[0] for r in rows], ["Amount"], [[r[1] for r in rows]])
        tip = browser.evaluate("""(() => {
          const chart = Chart.getChart(document.querySelector('.quorview canvas'));
          chart.tooltip.setActiveElements([{datasetIndex: 0, index: 1}], {x: 0, y: 0});
          chart.update();
          return chart.tooltip.body.map(b => b.lines.join(' ')).join(' | ');
        })()""")
        if not tip.startswith(rows[1][0] + ": "):
            fail("region_pie: the tooltip of the %s slice says %r" % (rows[1][0], tip))

        # The picture of the image chart request.
        browser.open(pages + "chart/sales_picture.html")
        browser.wait_for("Array.from(document.images).some(i => i.complete && i.naturalWidth > 0)",
                         "the image chart's picture")

        # Escaped values come back as they are in the database, each with its own value.
        browser.open(pages + "chart/view_esc.html")
        browser.wait_for(VIEWER_READY, "the escape chart's viewer")
        rows = demo.query("SELECT LABEL, SUM(N) FROM VIEW_ESC GROUP BY LABEL ORDER BY MIN(N)")
        if [r[0] for r in rows] != ESCAPED_LABELS:
            fail("view_esc: the database holds %s" % [r[0] for r in rows])
        check_chart(browser, "view_esc", [r[0] for r in rows], ["N"], [[r[1] for r in rows]])

        # The drill chart: the regions, then one region's products after a click on its bar.
        browser.open(pages + "html/sales_drillchart.html")
        browser.wait_for(VIEWER_READY, "the drill chart's viewer")
        rows = demo.query("SELECT REGION, SUM(AMOUNT), SUM(QUANTITY) FROM SALES GROUP BY REGION ORDER BY REGION")
        check_chart(browser, "sales_drillchart", [r[0] for r in rows], ["Amount", "Quantity"],
                    [[r[1] for r in rows], [r[2] for r in rows]])
        axis = "Chart.getChart(document.querySelector('.quorview canvas')).options.scales.x.title.text"
        if browser.evaluate(axis) != "Region":
            fail("sales_drillchart: the x axis is named %r, not by its level Region" % browser.evaluate(axis))
        if shots:
            browser.shot(os.path.join(shots, "drillchart.png"))
        bar = """(() => {
          const c = document.querySelector('.quorview canvas'), chart = Chart.getChart(c);
          const i = chart.data.labels.indexOf(%s), e = chart.getDatasetMeta(0).data[i];
          c.scrollIntoView();
          const r = c.getBoundingClientRect();
          return e ? {x: r.left + e.x, y: r.top + (e.y + e.base) / 2} : null;
        })()"""
        browser.click(bar % json.dumps("Americas"))
        products = demo.query("SELECT PRODUCT, SUM(AMOUNT), SUM(QUANTITY) FROM SALES WHERE REGION = 'Americas' "
                              "GROUP BY PRODUCT ORDER BY PRODUCT")
        browser.wait_for("Chart.getChart(document.querySelector('.quorview canvas')).data.labels.length > 3",
                         "the drill chart's next level")
        others = [r for r in rows if r[0] != "Americas"]
        check_chart(browser, "sales_drillchart, Americas open", [p[0] for p in products] + [r[0] for r in others],
                    ["Amount", "Quantity"],
                    [[p[1] for p in products] + [r[1] for r in others], [p[2] for p in products] + [r[2] for r in others]])
        # Products and the other regions are shown: the axis names both levels.
        if browser.evaluate(axis) != "Region / Product":
            fail("sales_drillchart, Americas open: the x axis is named %r" % browser.evaluate(axis))
        if shots:
            browser.shot(os.path.join(shots, "drillchart_open.png"))
        # A product's bar calls the detail call-back, whose page shows below the chart.
        browser.click(bar % json.dumps("Laptop"))
        browser.wait_for("(() => { const f = document.querySelector('iframe.quorview-answer');"
                         " return f && f.contentDocument && f.contentDocument.readyState === 'complete'"
                         " && /Laptop/.test(f.contentDocument.body.innerText); })()",
                         "the detail page of Laptop (Americas)")
        detail = browser.evaluate("document.querySelector('iframe.quorview-answer').contentDocument.body.innerText")
        if "Asia" in detail or "Americas" not in detail:
            fail("the detail call-back answered:\n" + detail)

        # The cube: regions down, product categories across, the amount of all quarters.
        browser.open(pages + "cube/sales_cube.html")
        browser.wait_for("document.querySelector('table.quorview-pivot') !== null || "
                         "document.querySelector('.quorview-message') !== null", "the cube's pivot table")
        rows = demo.query("SELECT REGION, CATEGORY, SUM(AMOUNT) FROM SALES GROUP BY REGION, CATEGORY")
        totals = {(r[0], r[1]): r[2] for r in rows}
        for r in demo.query("SELECT REGION, SUM(AMOUNT) FROM SALES GROUP BY REGION"):
            totals[(r[0], "All products")] = r[1]
        for r in demo.query("SELECT CATEGORY, SUM(AMOUNT) FROM SALES GROUP BY CATEGORY"):
            totals[("All regions", r[0])] = r[1]
        totals[("All regions", "All products")] = demo.query("SELECT SUM(AMOUNT) FROM SALES")[0][0]
        regions = sorted({r[0] for r in rows})
        categories = sorted({r[1] for r in rows}) + ["All products"]
        check_pivot("sales_cube", pivot_rows(browser), regions + ["All regions"], categories, totals)
        check_chart(browser, "sales_cube chart", regions, categories[:-1],
                    [[totals[(g, c)] for g in regions] for c in categories[:-1]])
        # One drill-down click on Americas: its countries follow it.
        browser.click("""(() => {
          const b = document.querySelector('button.quorview-toggle[data-member="Americas"]');
          if (!b) return null;
          b.scrollIntoView();
          const r = b.getBoundingClientRect();
          return {x: r.left + r.width / 2, y: r.top + r.height / 2};
        })()""")
        browser.wait_for("document.querySelectorAll('table.quorview-pivot tbody tr').length > 4", "the countries")
        rows = demo.query("SELECT COUNTRY, CATEGORY, SUM(AMOUNT) FROM SALES WHERE REGION = 'Americas' "
                          "GROUP BY COUNTRY, CATEGORY")
        for r in rows:
            totals[(r[0], r[1])] = r[2]
        for r in demo.query("SELECT COUNTRY, SUM(AMOUNT) FROM SALES WHERE REGION = 'Americas' GROUP BY COUNTRY"):
            totals[(r[0], "All products")] = r[1]
        countries = sorted({r[0] for r in rows})
        check_pivot("sales_cube, Americas open", pivot_rows(browser),
                    ["Americas"] + countries + regions[1:] + ["All regions"], categories, totals)

        # A pivot table wider than the element takes the page's width instead of scrolling inside
        # the element's box.
        browser.open(pages + "cube/wide_cube.html")
        browser.wait_for("document.querySelector('table.quorview-pivot') !== null || "
                         "document.querySelector('.quorview-message') !== null", "the wide cube's pivot table")
        fit = browser.evaluate("""(() => {
          const t = document.querySelector('table.quorview-pivot'), panel = t.parentElement;
          return {table: t.offsetWidth, panel: panel.clientWidth, scroll: panel.scrollWidth};
        })()""")
        if fit["table"] <= 620:
            fail("wide_cube: the pivot table is only %d px wide" % fit["table"])
        if fit["scroll"] > fit["panel"] + 1:
            fail("wide_cube: the pivot table (%d px) scrolls inside a %d px box" % (fit["table"], fit["panel"]))
        if shots:
            browser.shot(os.path.join(shots, "cube.png"))

        check_member_pages(browser, demo, pages, shots)

        errors = browser.console_errors()
        if errors:
            fail("console errors:\n" + "\n".join(errors))

        # A chart whose data cannot be read says so in its place.
        data = os.path.join(demo.home, "drovenix/user/demo/chart/sales_chart.dat")
        os.rename(data, data + ".away")
        browser.open(pages + "chart/sales_chart.html")
        browser.wait_for(VIEWER_READY, "the chart page without its data")
        note = browser.evaluate("(document.querySelector('.quorview-message') || {}).textContent || ''")
        if "sales_chart.dat could not be read" not in note:
            fail("a chart without its values file shows: %r" % note)
        print("viewer test: 2-D, 3-D, image, escape, drill and cube pages drawn with the database's numbers; "
              "0 console errors")
        return 0
    finally:
        if browser:
            browser.close()
        if demo:
            subprocess.run([os.path.join(args.source, "scripts/serve"), "--stop", demo.home])
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
