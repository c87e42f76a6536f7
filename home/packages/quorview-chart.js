// Chart and cube viewer, part 2 of 3: charts drawn with Chart.js in the place of a chart
// page's applet element, and the chart's values as a table when the page asks for one.
(function (Q) {
  "use strict";

  // Series colours after the first three of "chartcolors" (the panel's own); names the
  // browser does not know are given here, and the image engine's palette follows.
  var NAMED = Q.dict();
  NAMED.grayblue = "#7088b0";
  NAMED.lightgrayblue = "#a8b8d8";
  NAMED.darkgrayblue = "#40506f";
  var PALETTE = ["#466eb4", "#dc3c32", "#50aa50", "#f0aa1e", "#8c5aaa", "#3cb4be", "#c86e3c", "#e678aa",
                 "#787878", "#aabe28", "#1e4678", "#962828"];

  function colour(name) {
    var n = String(name || "").trim();
    return NAMED[n.toLowerCase()] || n;
  }
  Q.colour = colour;

  Q.seriesColours = function (params) {
    var given = params.text("chartcolors").split(",").slice(3).map(colour).filter(Boolean);
    return given.concat(PALETTE);
  };

  // A visible note in the place of a chart, never a blank area.
  Q.message = function (box, text) {
    box.innerHTML = "";
    var note = document.createElement("div");
    note.className = "quorview-message";
    note.setAttribute("role", "alert");
    note.style.cssText = "padding:1em;border:1px solid #b00;color:#b00;background:#fff6f6;font:14px sans-serif;";
    note.textContent = text;
    box.appendChild(note);
  };

  // The chart's type word: 3-D and template types are drawn as their 2-D kin.
  Q.chartKind = function (params) {
    var t = params.text("charttype").toLowerCase();
    if (t.indexOf("stack") === 0) return "stacked";
    if (t.indexOf("line") === 0) return "line";
    if (t.indexOf("area") === 0) return "area";
    if (t.indexOf("pie") === 0) return "pie";
    if (t === "combo") return "combo";
    return "bar";
  };

  // The look every chart of a page shares.
  Q.chartLook = function (params) {
    var back = params.text("background").split(",").map(colour);
    var tics = (params.text("tics") || "1,1").split(",").map(function (v) { return Math.max(1, parseInt(v, 10) || 1); });
    var range = params.text("datarange").split(",").map(parseFloat);
    var header = params.text("noheader") === "4" ? params.text("header") : "";
    return {
      title: header,
      footer: params.text("footer"),
      legend: (params.text("legendpos") || "top").toLowerCase(),
      background: back[0] || "white",
      text: back[1] || "black",
      grid: "rgba(0,0,0,0.15)",
      colours: Q.seriesColours(params),
      tics: [tics[0], tics.length > 1 ? tics[1] : tics[0]],
      range: range.length === 2 && !isNaN(range[0]) && !isNaN(range[1]) ? range : null,
      format: Q.numberFormat(params)
    };
  };

  // Draws spec { kind, labels, series: [{ name, values, type, color }], xTitle } into box.
  Q.drawChart = function (box, spec, look, onClick) {
    box.innerHTML = "";
    var canvas = document.createElement("canvas");
    var w = box.clientWidth || parseInt(box.style.width, 10) || 620;
    var h = box.clientHeight || parseInt(box.style.height, 10) || 400;
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    box.appendChild(canvas);
    var pie = spec.kind === "pie";
    var datasets = (pie ? spec.series.slice(0, 1) : spec.series).map(function (s, i) {
      var c = s.color ? colour(s.color) : look.colours[i % look.colours.length];
      var type = s.type || null, d = { label: s.name, data: s.values, borderColor: c, backgroundColor: c };
      if (pie) {
        d.backgroundColor = spec.labels.map(function (x, k) { return look.colours[k % look.colours.length]; });
        d.borderColor = "white";
      }
      if (spec.kind === "line" || spec.kind === "area" || type === "line" || type === "area") {
        d.type = spec.kind === "combo" ? "line" : undefined;
        d.fill = spec.kind === "area" || type === "area" ? "origin" : false;
        d.tension = 0;
        if (d.fill) d.backgroundColor = c + (/^#[0-9a-f]{6}$/i.test(c) ? "99" : "");
      } else if (spec.kind === "combo") {
        d.type = "bar";
      }
      return d;
    });
    var type = pie ? "pie" : spec.kind === "line" || spec.kind === "area" ? "line" : "bar";
    var stacked = spec.kind === "stacked";
    var tick = function (step) {
      return function (value, index) {
        if (index % step !== 0) return "";
        return this.getLabelForValue(value);
      };
    };
    var options = {
      animation: false,
      responsive: false,
      devicePixelRatio: 1,
      plugins: {
        title: { display: !!look.title, text: look.title, color: look.text, font: { size: 15, weight: "bold" } },
        subtitle: { display: !!look.footer, text: look.footer, position: "bottom", color: look.text },
        legend: { display: look.legend !== "none", position: look.legend === "none" ? "top" : look.legend,
                  labels: { color: look.text } },
        tooltip: { callbacks: { label: function (c) {
          // A slice is named by its label, a bar or point by its series.
          var name = pie ? c.label : c.dataset.label;
          return (name ? name + ": " : "") + look.format(pie ? c.parsed : c.parsed.y);
        } } }
      },
      onClick: function (event, elements) {
        if (onClick && elements.length) onClick(elements[0].index, elements[0].datasetIndex);
      }
    };
    if (!pie) {
      options.scales = {
        x: { stacked: stacked, ticks: { color: look.text, autoSkip: look.tics[0] === 1, callback: tick(look.tics[0]) },
             title: { display: !!spec.xTitle, text: spec.xTitle, color: look.text }, grid: { color: look.grid } },
        y: { stacked: stacked, beginAtZero: true, grid: { color: look.grid },
             ticks: { color: look.text, callback: function (value, index) {
               return index % look.tics[1] === 0 ? look.format(value) : "";
             } } }
      };
      if (look.range) {
        options.scales.y.min = look.range[0];
        options.scales.y.max = look.range[1];
      }
    }
    var background = {
      id: "quorviewBackground",
      beforeDraw: function (chart) {
        var ctx = chart.ctx;
        ctx.save();
        ctx.fillStyle = look.background;
        ctx.fillRect(0, 0, chart.width, chart.height);
        ctx.restore();
      }
    };
    var chart = new Chart(canvas.getContext("2d"), {
      type: type,
      data: { labels: spec.labels, datasets: datasets },
      options: options,
      plugins: [background]
    });
    box.quorChart = chart;
    return chart;
  };

  // The values of spec as a plain table: labels down, series across.
  Q.drawTable = function (box, spec, look) {
    box.innerHTML = "";
    var table = document.createElement("table");
    table.className = "quorview-table";
    var head = table.insertRow();
    head.appendChild(cell("th", spec.xTitle || ""));
    spec.series.forEach(function (s) { head.appendChild(cell("th", s.name)); });
    spec.labels.forEach(function (label, k) {
      var row = table.insertRow();
      row.appendChild(cell("th", label));
      spec.series.forEach(function (s) {
        var td = cell("td", look.format(s.values[k]));
        td.style.textAlign = "right";
        row.appendChild(td);
      });
    });
    box.appendChild(table);
  };

  function cell(tag, text) {
    var c = document.createElement(tag);
    c.textContent = text;
    return c;
  }
  Q.cell = cell;

  // The panels "showpanel" asks for: the chart at the size given, the table beside it (half
  // the width each) or above or below it (the table as long as its rows).
  Q.panels = function (box, params, size) {
    var show = (params.text("showpanel") || "chart").toLowerCase();
    box.innerHTML = "";
    box.style.textAlign = "left";
    var out = {};
    function panel(name, width, height, beside) {
      var p = document.createElement("div");
      p.className = "quorview-" + name;
      // A table above or below the chart takes the width its box has; beside it, half.
      var across = name === "table" && !beside ? "min-width:" + width + "px;max-width:100%;" : "width:" + width + "px;";
      p.style.cssText = "display:" + (beside ? "inline-block" : "block") + ";vertical-align:top;" + across +
                        (height ? "height:" + height + "px;" : "") + (name === "table" ? "overflow:auto;" : "");
      box.appendChild(p);
      out[name] = p;
    }
    var w = size.width, h = size.height, half = Math.floor(w / 2);
    if (show === "table") panel("table", w, h);
    else if (show === "tableleft") { panel("table", half, h, true); panel("chart", w - half, h, true); }
    else if (show === "chartleft") { panel("chart", half, h, true); panel("table", w - half, h, true); }
    else if (show === "tabletop") { panel("table", w, 0); panel("chart", w, h); }
    else if (show === "both" || show === "charttop") { panel("chart", w, h); panel("table", w, 0); }
    else panel("chart", w, h);
    return out;
  };

  // Selectors above a chart or a cube: one <select> per list of choices; changed(i, index).
  Q.selectors = function (lists, changed) {
    var bar = document.createElement("div");
    bar.className = "quorview-selectors";
    bar.style.cssText = "margin:2px 0;font:12px sans-serif;text-align:left;";
    lists.forEach(function (list, i) {
      var label = document.createElement("label");
      label.style.marginRight = "1em";
      label.appendChild(document.createTextNode(list.name + " "));
      var select = document.createElement("select");
      select.setAttribute("data-dimension", list.name);
      list.choices.forEach(function (text, k) {
        var o = document.createElement("option");
        o.value = String(k);
        o.textContent = text;
        select.appendChild(o);
      });
      select.value = String(list.selected || 0);
      select.addEventListener("change", function () { changed(i, parseInt(select.value, 10)); });
      label.appendChild(select);
      bar.appendChild(label);
    });
    return bar;
  };

  // A chart page: the data the parameters name, drawn (and tabled) in the element's area. The
  // first dimension runs along the x axis; the second, or else the measures, are the series;
  // further dimensions and the measures beyond them are chosen above the chart.
  Q.chartPage = function (box, params) {
    var size = params.size(), look = Q.chartLook(params), kind = Q.chartKind(params);
    return Q.readChart(params).then(function (data) {
      var grid = data.grid, dims = grid.dims;
      if (!dims.length || !dims[0].values.length) throw new Error("the chart data holds no values");
      var bySeries = dims.length > 1 ? 1 : -1, choices = [], picked = [];
      for (var d = 2; d < dims.length; d++) choices.push({ name: dims[d].name, choices: dims[d].values, dim: d });
      if (bySeries > 0 && grid.measures.length > 1) choices.push({ name: "Measure", choices: grid.measures, dim: -1 });
      choices.forEach(function () { picked.push(0); });
      if (choices.length) {
        box.appendChild(Q.selectors(choices, function (i, k) { picked[i] = k; draw(); }));
        size = { width: size.width, height: Math.max(100, size.height - 26) };
      }
      var area = document.createElement("div");
      box.appendChild(area);
      var panels = Q.panels(area, params, size);
      function spec() {
        var indexes = [0, 0], measure = 0;
        choices.forEach(function (c, i) {
          if (c.dim < 0) measure = picked[i];
          else indexes[c.dim] = picked[i];
        });
        var labels = dims[0].values.slice(), order = labels.map(function (x, k) { return k; });
        var series = bySeries > 0
          ? dims[1].values.map(function (name, s) { return { name: name, at: s, measure: measure }; })
          : grid.measures.map(function (name, m) { return { name: name, at: 0, measure: m }; });
        var out = series.map(function (s, i) {
          return {
            name: s.name,
            values: order.map(function (k) {
              var ix = indexes.slice();
              ix[0] = k;
              if (bySeries > 0) ix[1] = s.at;
              return grid.value(ix, s.measure);
            }),
            type: data.kinds ? data.kinds[i].type : null,
            color: data.kinds ? data.kinds[i].color : null
          };
        });
        var sorting = params.text("sorting").toLowerCase();
        if ((sorting === "valueasc" || sorting === "valuedes") && out.length) {
          var first = out[0].values, sign = sorting === "valueasc" ? 1 : -1;
          var perm = order.slice().sort(function (a, b) { return sign * ((first[a] || 0) - (first[b] || 0)) || a - b; });
          labels = perm.map(function (k) { return dims[0].values[k]; });
          out.forEach(function (s) { var v = s.values; s.values = perm.map(function (k) { return v[k]; }); });
        }
        return { kind: kind, labels: labels, series: out, xTitle: dims[0].name };
      }
      function draw() {
        var s = spec();
        if (panels.chart) Q.drawChart(panels.chart, s, look, callback(params, dims[0].name, s));
        if (panels.table) Q.drawTable(panels.table, s, look);
      }
      draw();
    });
  };

  // A click on a category calls the page's call-back, when it has one, with that member.
  function callback(params, dimension, spec) {
    if (!params.has("cgicallback") || !Q.callMember) return null;
    return function (index) { Q.callMember(params, dimension, spec.labels[index], spec.labels[index]); };
  }
})(QuorView);
