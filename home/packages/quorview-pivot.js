// Chart and cube viewer, part 3 of 3: cube and drill-chart pages as a pivot table and/or a
// chart. Rows and columns are the first two dimensions of "axisorder"; each of their members
// opens to its children and closes again; every other dimension is chosen above the table.
// Every cell is the store's total for its members, or the sum of its children's where the
// store has no total of its own (the upper levels of a drill chart).
(function (Q) {
  "use strict";

  var STYLE = ".quorview-pivot{border-collapse:collapse;font:12px sans-serif;background:#fff}" +
    ".quorview-pivot th,.quorview-pivot td{border:1px solid #bbb;padding:2px 6px;white-space:nowrap}" +
    ".quorview-pivot thead th{background:#e8e4d4}.quorview-pivot tbody th{background:#f4f2ea;text-align:left}" +
    ".quorview-pivot td{text-align:right}.quorview-pivot tr.quorview-total>*{font-weight:bold;background:#ece8da}" +
    ".quorview-toggle{width:1.6em;margin-right:4px;padding:0;font:11px monospace}" +
    ".quorview-member{cursor:pointer;color:#124;text-decoration:underline}" +
    ".quorview-table{border-collapse:collapse;font:12px sans-serif;background:#fff}" +
    ".quorview-table th,.quorview-table td{border:1px solid #bbb;padding:2px 6px}";

  function addStyle() {
    if (document.getElementById("quorview-style")) return;
    var s = document.createElement("style");
    s.id = "quorview-style";
    s.textContent = STYLE;
    document.head.appendChild(s);
  }

  // The page's call-back: "<script>, <drill-across file>, b". The detail script takes the
  // member as its data file names it; the drill-across script the dimension and the value.
  Q.callbackURL = function (params, dimension, member, value) {
    var parts = params.text("cgicallback").split(",").map(function (s) { return s.trim(); });
    if (!parts[0] || !parts[1]) return "";
    var script = parts[0], e = encodeURIComponent;
    if (/\/detail(61)?$/.test(script)) return script + "?mat=" + e(parts[1]) + "&member=" + e(member);
    return script + "?mat=" + e(parts[1]) + "&dim=" + e(dimension) + "&value=" + e(value);
  };

  // Shows the call-back's answer below the viewer.
  Q.callMember = function (params, dimension, member, value) {
    var url = Q.callbackURL(params, dimension, member, value);
    if (!url) return;
    var wrapper = params.wrapper, frame = wrapper.querySelector("iframe.quorview-answer");
    if (!frame) {
      frame = document.createElement("iframe");
      frame.className = "quorview-answer";
      frame.name = "quorview-answer";
      frame.style.cssText = "display:block;width:" + params.size().width + "px;height:320px;border:1px solid #999;" +
                            "margin-top:4px;background:#fff";
      wrapper.appendChild(frame);
    }
    frame.src = url;
  };

  // One dimension of the page: a hierarchy with a total at its root, or the measures.
  function Dimension(name, hierarchy, store, storeIndex) {
    this.name = name;
    this.measure = storeIndex < 0;
    this.storeIndex = storeIndex;
    if (this.measure) {
      this.members = store.measures.map(function (m, i) { return { id: m, label: m, kids: [], measure: i }; });
      return;
    }
    var known = Q.dict();
    store.cells.forEach(function (c) { known[c[storeIndex]] = true; });
    this.known = known;
    var roots = hierarchy.roots;
    if (roots.length === 1 && this.key(roots[0]) === null && roots[0].kids.length) {
      this.root = roots[0];
    } else {
      this.root = { id: store.all, label: "All " + name, kids: roots };
    }
    this.root.total = true;
  }
  // The member's text in the store, or null when the store has no total of its own for it.
  Dimension.prototype.key = function (node) {
    if (node.total) return "@";
    if (node.id in this.known) return node.id;
    var reversed = Q.memberLevels(node.id).reverse().join(":");
    return reversed in this.known ? reversed : null;
  };
  // The members shown along an axis: the root's children, each followed by its own when open.
  Dimension.prototype.shown = function (open) {
    if (this.measure) return this.members.map(function (m) { return { node: m, depth: 0 }; });
    var out = [];
    (function walk(nodes, depth) {
      nodes.forEach(function (n) {
        out.push({ node: n, depth: depth });
        if (open[n.id] && n.kids.length) walk(n.kids, depth + 1);
      });
    })(this.root.kids, 0);
    out.push({ node: this.root, depth: 0 });
    return out;
  };
  // Every member, root first, for a selector.
  Dimension.prototype.all = function () {
    if (this.measure) return this.members.slice();
    var out = [];
    (function walk(n, depth) {
      out.push({ node: n, text: new Array(depth + 1).join("\u00a0\u00a0") + n.label });
      n.kids.forEach(function (k) { walk(k, depth + 1); });
    })(this.root, 0);
    return out;
  };

  // The cube's totals: the store's cells, and sums of children where the store has none.
  function Totals(store, dims) {
    this.dims = dims;
    this.cells = Q.dict();
    this.count = store.dimensions.length;
    var self = this;
    store.cells.forEach(function (c) { self.cells[c.slice(0, self.count).join("\u0001")] = c.slice(self.count); });
    this.memo = Q.dict();
  }
  // choice: per page dimension a node (the measure dimension's node carries its index).
  Totals.prototype.value = function (choice) {
    var measure = 0, keys = [], i, d;
    for (i = 0; i < this.count; i++) keys.push("@");
    for (d = 0; d < this.dims.length; d++) {
      var dim = this.dims[d], node = choice[d];
      if (dim.measure) {
        measure = node.measure;
        continue;
      }
      var key = dim.key(node);
      if (key === null) return this.sumOfKids(choice, d);
      keys[dim.storeIndex] = key;
    }
    var cell = this.cells[keys.join("\u0001")];
    return cell ? cell[measure] : null;
  };
  Totals.prototype.sumOfKids = function (choice, d) {
    var id = choice.map(function (n) { return n.id + "\u0002" + (n.measure === undefined ? "" : n.measure); }).join("\u0001");
    if (id in this.memo) return this.memo[id];
    var sum = null, self = this;
    choice[d].kids.forEach(function (kid) {
      var c = choice.slice();
      c[d] = kid;
      var v = self.value(c);
      if (v !== null) sum = (sum || 0) + v;
    });
    this.memo[id] = sum;
    return sum;
  };

  Q.cubePage = function (box, params) {
    addStyle();
    return Q.readCube(params).then(function (data) {
      var store = data.store;
      if (!store || !store.dimensions || !store.measures || !store.cells) throw new Error("the cube file is not complete");
      var dims = data.hierarchies.map(function (h, i) {
        var name = h.name || data.files[i].replace(/\.hie$/i, "");
        return new Dimension(name, h, store, store.dimensions.indexOf(data.files[i].replace(/\.hie$/i, "")));
      });
      var totals = new Totals(store, dims);
      var order = params.text("axisorder").split(",").map(function (v) { return parseInt(v, 10) - 1; })
        .filter(function (v) { return v >= 0 && v < dims.length; });
      for (var d = 0; d < dims.length; d++) if (order.indexOf(d) < 0) order.push(d);
      var rowDim = order[0], colDim = order.length > 1 ? order[1] : -1;
      var open = dims.map(function () { return Q.dict(); }), opened = [];
      var chosen = dims.map(function (dim) { return dim.measure ? dim.members[0] : dim.root; });
      var format = Q.numberFormat(params), look = Q.chartLook(params), kind = Q.chartKind(params);
      var size = params.size();

      if (look.title) {
        var caption = document.createElement("div");
        caption.className = "quorview-title";
        caption.style.cssText = "font:bold 15px sans-serif;margin:2px 0;text-align:center;width:" + size.width + "px";
        caption.textContent = look.title;
        box.appendChild(caption);
        look.title = "";
      }
      var lists = [];
      order.slice(2).forEach(function (d) {
        var all = dims[d].all(), sel = params.text("sel" + (d + 1));
        var selected = 0;
        all.forEach(function (m, k) { if (sel && sel !== ".." && (m.node || m).label === sel) selected = k; });
        chosen[d] = all[selected].node || all[selected];
        lists.push({ name: dims[d].name, dim: d, all: all, selected: selected,
                     choices: all.map(function (m) { return m.text || m.label; }) });
      });
      if (lists.length) {
        box.appendChild(Q.selectors(lists, function (i, k) {
          var m = lists[i].all[k];
          chosen[lists[i].dim] = m.node || m;
          draw();
        }));
      }
      var tools = document.createElement("div");
      tools.style.cssText = "font:12px sans-serif;text-align:left;margin:2px 0";
      var up = document.createElement("button");
      up.className = "quorview-up";
      up.textContent = "\u25b2 Up";
      up.title = "Close the member opened last";
      up.addEventListener("click", function () {
        var last = opened.pop();
        if (last) {
          delete open[last.dim][last.id];
          draw();
        }
      });
      tools.appendChild(up);
      box.appendChild(tools);
      var area = document.createElement("div");
      box.appendChild(area);
      var used = area.getBoundingClientRect().top - box.getBoundingClientRect().top;
      var panels = Q.panels(area, params, { width: size.width, height: Math.max(200, size.height - used) });

      function toggle(d, node) {
        if (!node.kids.length) return;
        if (open[d][node.id]) {
          delete open[d][node.id];
          opened = opened.filter(function (o) { return !(o.dim === d && o.id === node.id); });
        } else {
          open[d][node.id] = true;
          opened.push({ dim: d, id: node.id });
        }
        draw();
      }
      function member(d, node) {
        if (params.has("cgicallback")) Q.callMember(params, dims[d].name, node.id, node.label);
        else toggle(d, node);
      }
      function valueAt(rowNode, colNode) {
        var c = chosen.slice();
        c[rowDim] = rowNode;
        if (colDim >= 0) c[colDim] = colNode;
        return totals.value(c);
      }
      function header(tag, d, entry) {
        var th = document.createElement(tag), node = entry.node;
        th.setAttribute("data-member", node.label);
        if (entry.depth) th.style.paddingLeft = (6 + 14 * entry.depth) + "px";
        if (node.kids.length && !node.total) {
          var b = document.createElement("button");
          b.className = "quorview-toggle";
          b.textContent = open[d][node.id] ? "\u2212" : "+";
          b.setAttribute("data-member", node.label);
          b.addEventListener("click", function () { toggle(d, node); });
          th.appendChild(b);
        }
        var label = document.createElement("span");
        label.textContent = node.label;
        if (!node.total && node.measure === undefined) {
          label.className = "quorview-member";
          label.addEventListener("click", function () { member(d, node); });
        }
        th.appendChild(label);
        return th;
      }
      // The x axis is named by the levels it shows (a drill chart names its break levels),
      // else by its dimension.
      var levelNames = Q.fieldList(params.raw("levels"));
      function levelTitle(d, entries) {
        if (d !== 0 || !levelNames.length) return dims[d].name;
        var depths = [];
        entries.forEach(function (e) { if (depths.indexOf(e.depth) < 0) depths.push(e.depth); });
        depths.sort(function (a, b) { return a - b; });
        var names = depths.map(function (k) { return levelNames[Math.min(k, levelNames.length - 1)]; });
        return names.length ? names.join(" / ") : dims[d].name;
      }
      function drawTable(panel, rows, cols) {
        panel.innerHTML = "";
        var table = document.createElement("table");
        table.className = "quorview-pivot";
        var thead = table.createTHead(), hr = thead.insertRow();
        hr.appendChild(Q.cell("th", dims[rowDim].name + (colDim >= 0 ? " / " + dims[colDim].name : "")));
        cols.forEach(function (c) { hr.appendChild(colDim >= 0 ? header("th", colDim, c) : Q.cell("th", "")); });
        var body = table.createTBody();
        rows.forEach(function (r) {
          var tr = body.insertRow();
          tr.setAttribute("data-member", r.node.label);
          if (r.node.total) tr.className = "quorview-total";
          tr.appendChild(header("th", rowDim, r));
          cols.forEach(function (c) {
            var v = valueAt(r.node, c.node), td = tr.insertCell();
            td.textContent = format(v);
            if (v !== null) td.setAttribute("data-value", String(v));
          });
        });
        panel.appendChild(table);
      }
      function draw() {
        up.disabled = !opened.length;
        var rows = dims[rowDim].shown(open[rowDim]);
        var cols = colDim >= 0 ? dims[colDim].shown(open[colDim]) : [{ node: { id: "", label: "", kids: [] }, depth: 0 }];
        if (panels.table) drawTable(panels.table, rows, cols);
        if (panels.chart) {
          // The chart shows the open view's innermost members, without the totals.
          var leaves = function (list, d) {
            return list.filter(function (e) { return !e.node.total && !(open[d] && open[d][e.node.id]); });
          };
          var xs = leaves(rows, rowDim), series = colDim >= 0 ? leaves(cols, colDim) : cols;
          if (!series.length) series = cols;
          var spec = {
            kind: kind === "combo" ? "bar" : kind,
            xTitle: levelTitle(rowDim, xs),
            labels: xs.map(function (e) { return e.node.label; }),
            series: series.map(function (c) {
              return { name: c.node.label, values: xs.map(function (r) { return valueAt(r.node, c.node); }) };
            })
          };
          Q.drawChart(panels.chart, spec, look, function (index) {
            var node = xs[index].node;
            if (node.kids.length) toggle(rowDim, node);
            else member(rowDim, node);
          });
        }
      }
      draw();
    });
  };
})(QuorView);
