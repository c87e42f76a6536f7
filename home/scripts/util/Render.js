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
