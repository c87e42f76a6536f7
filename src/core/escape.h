// Escaping of values that come from the database or from a request, one function per place
// a value can land: HTML text, a quoted HTML attribute, a URL component, XML text and
// attributes, the single-quoted string of a page's "document.writeln('...')" line, and the
// applet parameter form.
//
// Text that the designer wrote into a definition (titles, labels, prefixes, templates) is
// markup on purpose and never goes through here.
//
// The view forms take a scratch buffer: they return the text itself when it holds nothing
// to escape, else the escaped text built in scratch (which keeps its room from call to call,
// so a page of cells costs no allocation once the widest value was seen).
#pragma once

#include <string>
#include <string_view>

// "&" "<" ">" and the double quote as "&amp;" "&lt;" "&gt;" "&quot;".
std::string html_text(std::string_view text);
std::string& append_html_text(std::string& out, std::string_view text);
std::string_view html_text(std::string_view text, std::string& scratch);
// text escaped where it stands; scratch lends the room (the two may trade buffers).
std::string& html_text_in_place(std::string& text, std::string& scratch);

// As html_text, and "'" as "&#39;": safe inside an attribute quoted either way.
std::string html_attribute(std::string_view text);
std::string& append_html_attribute(std::string& out, std::string_view text);
std::string_view html_attribute(std::string_view text, std::string& scratch);

// Every byte but A-Z a-z 0-9 "-" "." "_" "~" as "%XX" (upper-case hexadecimal).
std::string url_component(std::string_view text);

// XML 1.0 character data: "&" "<" ">" as entities and CR as "&#13;"; control characters that
// XML cannot hold are dropped. The attribute form also writes both quotes as entities, and LF
// and TAB as character references, so that a reader's attribute normalisation keeps them.
std::string xml_text(std::string_view text);
std::string& append_xml_text(std::string& out, std::string_view text);
std::string xml_attribute(std::string_view text);
std::string& append_xml_attribute(std::string& out, std::string_view text);

// The inside of a single-quoted JavaScript string in a script element: "\" and "'" escaped,
// CR and LF as "\r" "\n", and a "<" that starts "</", "<!" or "<script" (any case), or ends the
// text, as "\x3C", so that the string can never close the script or change how it ends.
std::string js_string(std::string_view text);

// The applet parameter form, for one value of a ";"-separated parameter list: "<" ">" "\"" as
// "&lt;" "&gt;" "&quot;", "&" as "&amp;amp" and ";" as "&amp;semi". The browser decodes the
// entities; what the page's reader gets holds "&amp" and "&semi" for the value's own "&" and
// ";" and no ";" but the separators, so it splits the list and then decodes the two exactly.
std::string htmlEscSpecChar(std::string_view text);

// The run-parameter form of html_text, under its older name.
inline std::string html_escape(std::string_view text) { return html_text(text); }
