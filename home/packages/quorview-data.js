// Chart and cube viewer, part 1 of 3: the parameters of an applet element of a page and the data
// files they name. Part 2 (quorview-chart.js) draws charts, part 3 (quorview-pivot.js) shows
// cubes; Render.js loads the three with Chart.js once a page with applet elements is complete.
var QuorView = window.QuorView || {};
window.QuorView = QuorView;

(function (Q) {
  "use strict";

  // A dictionary whose keys come from data: no inherited "constructor" or "__proto__".
  function dict() { return Object.create(null); }
  Q.dict = dict;

  // The browser has decoded a parameter value's HTML entities; what is left is the list form,
  // in which a value's own "&" is "&amp" and its own ";" is "&semi", so every ";" left separates
  // values. One left-to-right pass decodes a value exactly; pages of older runs also wrote
  // "&lt", "&gt" and "&quot", which the same pass reads.
  var ESCAPES = dict();
  ESCAPES.amp = "&";
  ESCAPES.lt = "<";
  ESCAPES.gt = ">";
  ESCAPES.quot = "\"";
  ESCAPES.semi = ";";

  function unescapeValue(text) {
    return String(text).replace(/&(amp|lt|gt|quot|semi)/g, function (all, name) { return ESCAPES[name]; });
  }
  Q.unescapeValue = unescapeValue;

  // A list whose fields were escaped one by one: split at the ";" between them, then decode.
  Q.fieldList = function (text) {
    return text === null || text === undefined ? [] : String(text).split(";").map(unescapeValue);
  };
  // A list escaped as one text (its ";" written as "&semi"): decode, then split.
  Q.wholeList = function (text) {
    return text === null || text === undefined ? [] : unescapeValue(text).split(";");
  };

  // The parameters of one applet element, by lower-case name; the first of a name counts.
  function Params(element) {
    this.element = element;
    this.values = dict();
    var params = element.getElementsByTagName("param");
    for (var i = 0; i < params.length; i++) {
      var name = (params[i].getAttribute("name") || "").toLowerCase();
      if (name && !(name in this.values)) this.values[name] = params[i].getAttribute("value");
    }
  }
  // The value as the page gives it (the browser's decoding only), or null.
  Params.prototype.raw = function (name) {
    return name in this.values ? this.values[name] : null;
  };
  Params.prototype.has = function (name) { return this.raw(name) !== null; };
  Params.prototype.text = function (name, otherwise) {
    var v = this.raw(name);
    return v === null ? (otherwise === undefined ? "" : otherwise) : unescapeValue(v);
  };
  // The size the element asks for.
  Params.prototype.size = function () {
    var w = parseInt(this.element.getAttribute("width"), 10), h = parseInt(this.element.getAttribute("height"), 10);
    return { width: w > 0 ? w : 620, height: h > 0 ? h : 400 };
  };
  Q.Params = Params;

  // The folder the page's data files are read from: "path"; an OLAP page names only its
  // structure file, which lies in the same folder below the web alias.
  Q.dataFolder = function (params) {
    var path = params.text("path");
    if (path) return path.replace(/\/+$/, "");
    var str = params.text("strfile").replace(/\\/g, "/");
    var at = str.indexOf("/drovenix/");
    if (at < 0) return "";
    return "/" + Q.alias + str.substring(at, str.lastIndexOf("/"));
  };
  Q.join = function (folder, file) { return folder.replace(/\/+$/, "") + "/" + file.replace(/^@/, ""); };

  Q.fetchText = function (url) {
    return fetch(url, { credentials: "same-origin" }).then(function (r) {
      if (!r.ok) throw new Error(url + " could not be read (" + r.status + ")");
      return r.text();
    });
  };

  // Numbers as the chart format code says: the code's size is the decimals, codes of 10 and
  // more group thousands with the decimals above 10; a "$" or "%" pattern adds its sign.
  Q.numberFormat = function (params) {
    var code = Math.abs(parseInt(params.raw("format"), 10));
    if (isNaN(code)) code = 2;
    var grouped = code >= 10, decimals = Math.min(grouped ? code - 10 : code, 5);
    var pattern = params.text("chartformat");
    return function (value) {
      if (value === null || value === undefined || isNaN(value)) return "";
      var t = Number(value).toFixed(decimals);
      if (/^-0(\.0*)?$/.test(t)) t = t.substring(1);
      if (grouped) {
        var neg = t.charAt(0) === "-" ? 1 : 0, dot = t.indexOf(".");
        if (dot < 0) dot = t.length;
        for (var at = dot; at > neg + 3; at -= 3) t = t.substring(0, at - 3) + "," + t.substring(at - 3);
      }
      if (pattern.indexOf("$") >= 0) t = t.charAt(0) === "-" ? "-$" + t.substring(1) : "$" + t;
      else if (pattern.indexOf("%") >= 0) t += "%";
      return t;
    };
  };

  // A value of a data file: a number, or null for "NULL" and empty values.
  function dataNumber(text) {
    var t = String(text).trim();
    if (t === "" || t.indexOf("NULL") >= 0) return null;
    var v = parseFloat(t.replace(/[^0-9eE.+-]/g, ""));
    return isNaN(v) ? null : v;
  }

  // ---- chart pages --------------------------------------------------------------------------
  // Every form of chart data becomes one grid: dims (each a name and its values, the first one
  // along the x axis), measures, and value(indexes, measure).
  function Grid(dims, measures, lookup) {
    this.dims = dims;
    this.measures = measures;
    this.lookup = lookup;
  }
  Grid.prototype.value = function (indexes, measure) { return this.lookup(indexes, measure); };

  // The grid of values in position order: the first dimension slowest, the measure fastest.
  function positionGrid(dims, measures, numbers) {
    var strides = [], stride = measures.length;
    for (var d = dims.length - 1; d >= 0; d--) {
      strides[d] = stride;
      stride *= dims[d].values.length;
    }
    return new Grid(dims, measures, function (indexes, measure) {
      var at = measure;
      for (var d = 0; d < dims.length; d++) at += indexes[d] * strides[d];
      return at < numbers.length ? numbers[at] : null;
    });
  }

  // An axis parameter "name;value;value...": name and values.
  function axis(params, number, whole) {
    var f = whole ? Q.wholeList(params.raw("axis" + number)) : Q.fieldList(params.raw("axis" + number));
    return { name: f[0] || "Axis" + number, values: f.slice(1) };
  }

  // The dimensions of an inline chart, first along the x axis: axis n + 1 is the first, axis 2
  // the last, axis 1 holds the measures.
  function inlineAxes(params) {
    var n = 0;
    while (params.has("axis" + (n + 2))) n++;
    var dims = [];
    for (var d = 0; d < n; d++) dims.push(axis(params, n + 1 - d, false));
    return { dims: dims, measures: axis(params, 1, false).values };
  }

  // Rows of a row file: dimension values first, then the measures; a later row of the same
  // dimension values wins. A ";" inside a value was written as the byte 127.
  function rowGrid(text, dimNames, measures) {
    var n = dimNames.length, dims = dimNames.map(function (name) { return { name: name, values: [] }; });
    var index = dims.map(function () { return dict(); }), cells = dict();
    text.split(/\r?\n/).forEach(function (line) {
      if (line === "") return;
      var f = line.split(";").map(function (v) { return v.replace(/\x7f/g, ";"); });
      var key = [];
      for (var d = 0; d < n; d++) {
        var v = f[d] === undefined ? "" : f[d];
        if (!(v in index[d])) {
          index[d][v] = dims[d].values.length;
          dims[d].values.push(v);
        }
        key.push(index[d][v]);
      }
      cells[key.join(",")] = f.slice(n, n + measures.length).map(dataNumber);
    });
    return new Grid(dims, measures, function (indexes, measure) {
      var c = cells[indexes.join(",")];
      return c && c[measure] !== undefined ? c[measure] : 0;
    });
  }

  // Reads the chart data an applet element names. Resolves to { grid, kinds } where kinds
  // gives, for a combination chart, each measure's own chart type and colour.
  Q.readChart = function (params) {
    var values = params.raw("values"), folder = params.text("path");
    if (params.has("subvalues1") || params.text("charttype").toLowerCase() === "combo") {
      var a = inlineAxes(params), k = parseInt(params.raw("nsubcharts"), 10) || a.measures.length;
      var columns = [], kinds = [], names = [];
      for (var i = 1; i <= k; i++) {
        columns.push(Q.fieldList(params.raw("subvalues" + i)).map(dataNumber));
        names.push(params.text("subaxis" + i + "1", a.measures[i - 1] || "Series " + i));
        kinds.push({ type: params.text("subtype" + i, "line").toLowerCase(), color: params.text("subcolors" + i) });
      }
      return Promise.resolve({
        grid: new Grid(a.dims, names, function (indexes, measure) {
          var v = columns[measure][indexes[0]];
          return v === undefined ? null : v;
        }),
        kinds: kinds
      });
    }
    if (params.text("filetype").toLowerCase() === "rdbr") {
      // The row file of an "inline=0" chart; its axis parameters were escaped as whole texts.
      var count = parseInt(values, 10) === 3 ? 2 : 1, names2 = [axis(params, 1, true).name];
      if (count === 2) names2.push(axis(params, 3, true).name);
      var measures = axis(params, 2, true).values;
      return Q.fetchText(Q.join(folder, params.text("name") + ".rdb")).then(function (text) {
        return { grid: rowGrid(text, names2, measures) };
      });
    }
    if (values !== null && values.charAt(0) === "@") {
      var b = inlineAxes(params);
      return Q.fetchText(Q.join(folder, params.text("values"))).then(function (text) {
        return { grid: positionGrid(b.dims, b.measures, text.trim().split(";").map(dataNumber)) };
      });
    }
    if (values !== null) {
      // One row, inline: axis 1 names the values, escaped as one text.
      var c = axis(params, 1, true);
      return Promise.resolve({
        grid: positionGrid([c], Q.wholeList(params.raw("axis2")).slice(1), Q.fieldList(values).map(dataNumber))
      });
    }
    return Promise.reject(new Error("the page names no chart data"));
  };

  // ---- cube and drill-chart pages --------------------------------------------------------------
  // Members as the cube files write them: a "\" takes the character after it as it is, so that a
  // member can hold ":" (which joins the levels of a path: "2001:Q1"), ";" and "@". A member's
  // levels, each still in that form.
  Q.memberLevels = function (text) {
    var levels = [], start = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charAt(i);
      if (c === "\\") i++;
      else if (c === ":") {
        levels.push(text.substring(start, i));
        start = i + 1;
      }
    }
    levels.push(text.substring(start));
    return levels;
  };
  // A member's text as shown.
  Q.memberText = function (text) { return String(text).replace(/\\([\s\S])/g, "$1"); };
  // The last place of ch in text that no "\" takes, or -1.
  function lastUnescaped(text, ch) {
    var at = -1;
    for (var i = 0; i < text.length; i++) {
      var c = text.charAt(i);
      if (c === "\\") i++;
      else if (c === ch) at = i;
    }
    return at;
  }

  // A hierarchy file: a head line with the dimension's name (and the separator between a
  // member and its shown label), then lines of quoted texts, each a member followed by its
  // children. Resolves nodes { id, label, kids } and the roots (members nobody lists as a child);
  // ids stay as the files write them, labels are the texts shown.
  Q.parseHierarchy = function (text) {
    var lines = text.split(/\r?\n/), head = /^"([^"]*)"\s*(\S?)/.exec(lines[0] || "");
    var separator = head && head[2] ? head[2] : "@";
    var nodes = dict(), order = [], parent = dict();
    function node(word) {
      var id = word, label = null, cut = lastUnescaped(word, separator);
      if (cut > 0) {
        id = word.substring(0, cut);
        label = word.substring(cut + 1);
      }
      if (!(id in nodes)) {
        nodes[id] = { id: id, label: id, named: false, kids: [] };
        order.push(id);
      }
      if (label !== null) {
        nodes[id].label = label;
        nodes[id].named = true;
      }
      return nodes[id];
    }
    for (var i = 1; i < lines.length; i++) {
      var words = [], re = /"([^"]*)"/g, m;
      while ((m = re.exec(lines[i])) !== null) words.push(m[1]);
      if (!words.length) continue;
      var top = node(words[0]);
      for (var k = 1; k < words.length; k++) {
        var kid = node(words[k]);
        if (!(kid.id in parent) && kid !== top) {
          parent[kid.id] = top.id;
          top.kids.push(kid);
          // A tree member is named with its ancestors after it: "Q1:2001" below "2001".
          var levels = Q.memberLevels(kid.id);
          if (!kid.named && levels.length > 1 && levels.slice(1).join(":") === top.id) kid.label = levels[0];
        }
      }
    }
    order.forEach(function (id) { nodes[id].label = Q.memberText(nodes[id].label); });
    var roots = order.filter(function (id) { return !(id in parent); }).map(function (id) { return nodes[id]; });
    return { name: head ? head[1] : "", nodes: nodes, roots: roots };
  };

  // Reads a cube page's data: the viewer's copy of the store and each dimension's hierarchy.
  Q.readCube = function (params) {
    var folder = Q.dataFolder(params), name = params.text("database") || params.text("name");
    if (!folder || !name) return Promise.reject(new Error("the page names no cube"));
    var files = [];
    for (var i = 1; params.has("dim" + i); i++) files.push(params.text("dim" + i).replace(/^@/, ""));
    // The cube builder's copy of its store for this viewer, beside the store.
    var cells = Q.fetchText(Q.join(folder, name + ".json")).then(JSON.parse);
    return Promise.all([cells].concat(files.map(function (f) { return Q.fetchText(Q.join(folder, f)); })))
      .then(function (all) {
        return { store: all[0], files: files, hierarchies: all.slice(1).map(Q.parseHierarchy) };
      });
  };

  // Draws every applet element of the page in its place: cube and drill-chart pages name
  // their dimensions ("dim1"...), chart pages their axes.
  Q.start = function () {
    var applets = Array.prototype.slice.call(document.getElementsByTagName("applet"));
    applets.forEach(function (element) {
      var params = new Params(element), size = params.size();
      // A cube's pivot table may be wider than the element's box: its viewer grows with the
      // table up to the page's width instead of scrolling it inside the box.
      var cube = params.has("dim1");
      var wrapper = document.createElement("div");
      wrapper.className = "quorview";
      wrapper.style.cssText = "display:inline-block;vertical-align:top;text-align:left;" +
                              (cube ? "min-width:" + size.width + "px;max-width:100%" : "width:" + size.width + "px");
      element.parentNode.insertBefore(wrapper, element);
      element.style.display = "none";
      var box = document.createElement("div");
      box.style.cssText = (cube ? "min-width:" : "width:") + size.width + "px;min-height:" + size.height + "px";
      wrapper.appendChild(box);
      params.wrapper = wrapper;
      var shown;
      try {
        shown = params.has("dim1") ? Q.cubePage(box, params) : Q.chartPage(box, params);
      } catch (e) {
        shown = Promise.reject(e);
      }
      shown.catch(function (e) {
        Q.message(box, "The " + (params.has("dim1") ? "cube" : "chart") + " could not be shown: " +
                       (e && e.message ? e.message : String(e)));
      });
    });
  };
})(QuorView);
