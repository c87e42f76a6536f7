// Browser-side helpers of the pages quorsql writes. Page links that go through the CGI
// programs name these handlers in their onClick; the link opens where it stands (the frame
// of a frame presentation, or the page's own window).

// Where the web tier's CGI programs answer (CGIPATH of the configuration).
var QUOR_CGI_PATH = "/cgi-bin";

// A link written in coded form (the configuration's ENCODE_URL) is a bare codec text; the
// file script turns it back into the link it stands for.
function quorCodedLink(link) {
  var href = link.getAttribute("href");
  if (href && /^[0-9A-F]+(\$[0-9A-F]+)?$/.test(href)) {
    link.setAttribute("href", QUOR_CGI_PATH + "/quorhtml61?" + href);
  }
  return true;
}

// A link on a member page of a frame presentation.
function tmodHREF(link) {
  return quorCodedLink(link);
}

// A link on a page of its own.
function tmodHREF_613(link) {
  return quorCodedLink(link);
}

// The image of a server-side chart, named by a coded link.
function tmodHREF_613_IMG(code) {
  return QUOR_CGI_PATH + "/quorhtml61?" + code;
}

// Chart and cube pages put these before their call-back and session parameters: the pages
// are served by the same server as the call-backs, and no session identifier is used.
function setCgiCallBack_613() {
  return "";
}

function getSessionID_613() {
  return "";
}

function getSessionIDURL() {
  return "";
}

// Chart, drill-chart, cube and OLAP pages write applet elements with the chart's parameters.
// Once the page is complete, the viewer beside this script ("packages/" of the same web alias)
// draws each of them in its place; pages without one load nothing.
(function () {
  var self = document.currentScript;
  var here = self && self.src ? self.src : "";
  var cut = here.search(/scripts\/util\/Render\.js(\?.*)?$/);
  var root = cut >= 0 ? here.substring(0, cut) : "/quorvmb/";
  var FILES = ["chart.min.js", "quorview-data.js", "quorview-chart.js", "quorview-pivot.js"];

  function failed(text) {
    var applets = document.getElementsByTagName("applet");
    for (var i = 0; i < applets.length; i++) {
      var note = document.createElement("div");
      note.className = "quorview-message";
      note.setAttribute("role", "alert");
      note.style.cssText = "padding:1em;border:1px solid #b00;color:#b00;font:14px sans-serif;";
      note.textContent = text;
      applets[i].parentNode.insertBefore(note, applets[i]);
    }
  }

  function load(i) {
    if (i === FILES.length) {
      window.QuorView.start();
      return;
    }
    var script = document.createElement("script");
    script.src = root + "packages/" + FILES[i];
    script.onload = function () { load(i + 1); };
    script.onerror = function () { failed("The chart viewer could not be loaded (" + script.src + ")."); };
    document.head.appendChild(script);
  }

  function start() {
    if (!document.getElementsByTagName("applet").length) return;
    var alias = root.replace(/^[a-z]+:\/\/[^\/]*/i, "").replace(/^\/+|\/+$/g, "");
    window.QuorView = window.QuorView || {};
    window.QuorView.alias = alias;
    load(0);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
