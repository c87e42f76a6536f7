// Browser-side helpers of the pages quorsql writes. Page links that go through the CGI
// programs name these handlers in their onClick; the link opens where it stands (the frame
// of a frame presentation, or the page's own window), so they let it go its way.

// A link on a member page of a frame presentation.
function tmodHREF(link) {
  return true;
}

// A link on a page of its own.
function tmodHREF_613(link) {
  return true;
}
