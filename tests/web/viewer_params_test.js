// The viewer's parameter reader over the parameter lists the engine writes (the golden chart
// pages), as the browser hands them over: each page's script lines are run, the attribute
// values decoded as the browser decodes them, and the viewer's reading compared with the
// values the engine escaped. Usage: node viewer_params_test.js SOURCE_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const source = process.argv[2] || path.join(__dirname, "../..");
const sandbox = { window: {} };
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(path.join(source, "home/packages/quorview-data.js"), "utf8"), sandbox);
const Q = sandbox.window.QuorView;

let failures = 0;
function expect(what, got, want) {
  const g = JSON.stringify(got), w = JSON.stringify(want);
  if (g !== w) {
    failures++;
    console.error("FAILED: " + what + "\n  got  " + g + "\n  want " + w);
  }
}

// The escapes the engine writes into one value of a parameter list: entities with their ";",
// the value's own "&" and ";" as "&amp;amp" and "&amp;semi".
function engineEscape(text) {
  return text.replace(/[<>"&;]/g, (c) => ({ "<": "&lt;", ">": "&gt;", "\"": "&quot;", "&": "&amp;amp", ";": "&amp;semi" })[c]);
}
// The form pages of older runs wrote: entities without a closing ";".
function oldEscape(text) {
  return text.replace(/[<>"&;]/g, (c) => ({ "<": "&lt", ">": "&gt", "\"": "&quot", "&": "&amp", ";": "&semi" })[c]);
}

// What the browser makes of an attribute value: references with ";" are decoded; of those
// without, only the old ones (amp, lt, gt, quot), and only when no letter, digit or "=" follows.
function browserAttribute(text) {
  const chars = { amp: "&", lt: "<", gt: ">", quot: "\"", semi: ";" };
  return text.replace(/&(amp|lt|gt|quot|semi)(;?)/g, (all, name, semi, at, whole) => {
    if (semi) return chars[name];
    if (name === "semi" || /[A-Za-z0-9=]/.test(whole.charAt(at + all.length))) return all;
    return chars[name];
  });
}

// The applet element of a page as the browser builds it: script lines run, params decoded.
function appletOf(page) {
  let html = page;
  const script = /<SCRIPT LANGUAGE='JavaScript'>\n([\s\S]*?)<\/SCRIPT>/.exec(page);
  if (script) {
    html = "";
    const document = { writeln: (t) => { html += t + "\n"; } };
    new Function("document", "getSessionID_613", "setCgiCallBack_613", script[1])(document, () => "", () => "");
  }
  const params = [];
  const re = /<param name=([^ >]+) value=("([^"]*)"|[^ >]*)>/g;
  let m;
  while ((m = re.exec(html)) !== null)
    params.push({ name: m[1], value: browserAttribute(m[3] !== undefined ? m[3] : m[2]) });
  const tag = /<applet [^>]*width=(\d+) height=(\d+)/.exec(html);
  return {
    getAttribute: (a) => (a === "width" ? tag[1] : a === "height" ? tag[2] : null),
    getElementsByTagName: () => params.map((p) => ({ getAttribute: (a) => (a === "name" ? p.name : p.value) })),
  };
}

// Each value back as it was once the browser has decoded the page; values ending in an escaped
// character are followed by the list's ";", which must stay a separator.
const values = ["& ; < \" '", "a&b", "A & B", "&amp", "&lt;x", "x;y", "a<b>c", "&&lt", "&semi", "say \"hi\" now", "&amp;",
                "Beta <b>", "Delta &", "Eps\"", "lt<", "ends;", "Zeta;z", "\u00c6r\u00f8 \u20ac"];
for (const v of values) expect("browser form of " + v, Q.unescapeValue(browserAttribute(engineEscape(v))), v);
expect("fields escaped one by one", Q.fieldList(browserAttribute(values.map(engineEscape).join(";"))), values);
expect("a list escaped as one text", Q.wholeList(browserAttribute(engineEscape("Measure;Pay;Heads"))),
       ["Measure", "Pay", "Heads"]);
// Pages of older runs still read, where no letter follows an escaped character.
for (const v of ["& ; < \" '", "x;y", "&semi", "a<b>c"])
  expect("older form of " + v, Q.unescapeValue(browserAttribute(oldEscape(v))), v);

// Member texts of the cube files: a "\" escapes the character after it.
expect("member levels", Q.memberLevels("http\\://x\\:80:a\\\\:b"), ["http\\://x\\:80", "a\\\\", "b"]);
expect("member text", Q.memberText("http\\://x\\:80 a\\\\b \\;"), "http://x:80 a\\b ;");

// The golden pages' parameter lists.
const golden = path.join(source, "tests/golden/analysis/chart");
const cases = [
  ["grouped_script.html", (p) => [p.text("footer"), p.text("header"), Q.fieldList(p.raw("axis2")), p.raw("sessionid"),
                                  p.text("path"), p.size().width],
   ["O'Brien & co", "Pay 'by' job", ["JOB", "O'Brien", "MANAGER", "SALESMAN"], "", "/quorvmb/drovenix/user/demo/chart/", 620]],
  ["grouped_plain.html", (p) => [Q.fieldList(p.raw("axis2")), Q.fieldList(p.raw("axis1")), p.text("values")],
   [["JOB", "O'Brien", "MANAGER", "SALESMAN"], ["Measure", "Pay", "Heads"], "@grouped_plain.dat"]],
  ["grouped_file.html", (p) => [p.text("axis1"), Q.wholeList(p.raw("axis2")), p.text("filetype"), p.text("sorting")],
   ["JOB", ["Measure", "Pay", "Heads"], "RDBr", "valuedes"]],
  ["single_row.html", (p) => [Q.wholeList(p.raw("axis1")), Q.fieldList(p.raw("values"))],
   [["Pay", "Total", "Heads"], ["10325", "6"]]],
  ["combination.html", (p) => [p.text("charttype"), p.text("subaxis11"), Q.fieldList(p.raw("subvalues1")), p.text("subcolors2")],
   ["combo", "Pay", ["800", "5425", "4100"], "RED"]],
];
const charts = {};
for (const [file, read, want] of cases) {
  const params = new Q.Params(appletOf(fs.readFileSync(path.join(golden, file), "latin1")));
  charts[file] = params;
  expect(file, read(params), want);
}

// Charts whose values the page carries: the grid the viewer draws.
function grid(file) {
  return Q.readChart(charts[file]).then(({ grid }) => ({
    dims: grid.dims.map((d) => [d.name, d.values]),
    measures: grid.measures,
    values: grid.dims[0].values.map((x, k) => grid.measures.map((m, j) => grid.value([k], j))),
  }));
}

// Hierarchy files: a tree, a drill chart's lists and the measures.
expect("tree hierarchy", (() => {
  const h = Q.parseHierarchy("\"time\" @\n\n\"All time\" \"2001\" \"2002\" \n\n\"2001\" \"Q1:2001\" \"Q2:2001\" \n" +
                             "\"2002\" \"Q1:2002\" \n\n\"Q1:2001@Q1\" \n\"Q2:2001@Q2\" \n\"Q1:2002@Q1\" \n\n");
  return [h.name, h.roots.map((r) => r.label), h.roots[0].kids.map((k) => [k.id, k.kids.map((q) => [q.id, q.label])])];
})(), ["time", ["All time"], [["2001", [["Q1:2001", "Q1"], ["Q2:2001", "Q2"]]], ["2002", [["Q1:2002", "Q1"]]]]]);
expect("drill chart hierarchy", (() => {
  const h = Q.parseHierarchy("\"Region\" @\n\n\"Laptop(Asia)@Laptop\"\n\"Mouse(Asia)@Mouse\"\n\"Laptop(Europe)@Laptop\"\n\n" +
                             "\"Asia\" \"Laptop(Asia)\" \"Mouse(Asia)\" \n\"Europe\" \"Laptop(Europe)\" \n\n\"Total\" \"Asia\" \"Europe\" ");
  return [h.roots.map((r) => r.id), h.nodes.Asia.kids.map((k) => k.label), h.nodes.Europe.kids.map((k) => k.id)];
})(), [["Total"], ["Laptop", "Mouse"], ["Laptop(Europe)"]]);
expect("measure file", Q.parseHierarchy("\"Measure\"\n\n\"amount\"\n\"qty\"\n").roots.map((r) => r.label), ["amount", "qty"]);
// Members that hold the files' separators, or name properties every plain object has.
expect("members holding separators and property names", (() => {
  const h = Q.parseHierarchy("\"m\" @\n\n\"All\\: m\" \"a\\:b\" \"__proto__\" \"constructor\" \n\n" +
                             "\"a\\:b\" \"x\\@y:a\\:b\" \"toString:a\\:b\" \n\n\"x\\@y:a\\:b@x\\@y\" \n");
  const all = h.roots[0];
  return [h.roots.length, all.label, all.kids.map((k) => [k.id, k.label, k.kids.map((q) => [q.id, q.label])])];
})(), [1, "All: m", [["a\\:b", "a:b", [["x\\@y:a\\:b", "x@y"], ["toString:a\\:b", "toString"]]],
                     ["__proto__", "__proto__", []], ["constructor", "constructor", []]]]);

Promise.all([grid("single_row.html"), grid("combination.html")]).then(([single, combo]) => {
  expect("single row chart", single, { dims: [["Pay", ["Total", "Heads"]]], measures: ["VALUE"], values: [[10325], [6]] });
  expect("combination chart", combo, {
    dims: [["JOB", ["O'Brien", "MANAGER", "SALESMAN"]]], measures: ["Pay", "Heads"],
    values: [[800, 1], [5425, 2], [4100, 3]],
  });
  if (failures) {
    console.error(failures + " failed");
    process.exit(1);
  }
  console.log("viewer parameters: escapes, golden parameter lists, chart grids and hierarchies read as written");
}, (e) => {
  console.error("FAILED: " + e.stack);
  process.exit(1);
});
