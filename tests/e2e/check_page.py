#!/usr/bin/env python3
"""Reads report pages with the standard HTML parser the way a browser reads them and checks
that database values stayed text: usage check_page.py VALUES.json PAGE...

VALUES.json is a list of values that must each show in the pages as they are (in a text node
or an attribute value), and whose markers (every "zq" word) must never name an element or an
attribute. The lines "document.writeln('...')" of chart pages are read as the browser runs
them: their string literals are joined and parsed as HTML too; a literal that ends before its
line does is a fault. Prints "error: ..." lines for the faults found, else "ok"."""
import json
import re
import sys
from html.parser import HTMLParser

# Names that no page of ours writes: an element or attribute of these names came from data.
FORBIDDEN_TAGS = {"svg"}
FORBIDDEN_ATTRS = {"onload", "onerror"}
MARKER = re.compile(r"zq\d")


class PageReader(HTMLParser):
    def __init__(self, where, errors):
        super().__init__(convert_charrefs=True)
        self.where = where
        self.errors = errors
        self.texts = []
        self.in_script = False

    def handle_starttag(self, tag, attrs):
        if tag in FORBIDDEN_TAGS or MARKER.search(tag):
            self.errors.append("%s: element <%s> made from data" % (self.where, tag))
        for name, value in attrs:
            if name in FORBIDDEN_ATTRS or MARKER.search(name) or '"' in name or "'" in name:
                self.errors.append("%s: attribute %r on <%s> made from data" % (self.where, name, tag))
            if value is not None:
                self.texts.append(value)
        if tag == "script":
            self.in_script = True

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag == "script":
            self.in_script = False

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_script = False

    def handle_data(self, data):
        if self.in_script:
            # Our scripts never carry data outside their string literals; those are read apart.
            if MARKER.search(data) and "writeln(" not in data:
                self.errors.append("%s: data inside a script: %r" % (self.where, data[:80]))
            return
        self.texts.append(data)


def js_literals(line, where, errors):
    """The string literals of the arguments of each writeln( call on the line."""
    out = []
    at = line.find("writeln(")
    while at >= 0:
        i = at + len("writeln(")
        depth = 0
        while i < len(line):
            c = line[i]
            if c == "'":
                i += 1
                text = []
                while i < len(line) and line[i] != "'":
                    if line[i] == "\\" and i + 1 < len(line):
                        nxt = line[i + 1]
                        text.append({"n": "\n", "r": "\r", "t": "\t"}.get(nxt, nxt))
                        i += 2
                    else:
                        text.append(line[i])
                        i += 1
                if i >= len(line):
                    errors.append("%s: string literal without its end: %r" % (where, line[:120]))
                    return out
                i += 1
                out.append("".join(text))
                rest = line[i:].lstrip()
                if not rest or rest[0] not in "+)":
                    errors.append("%s: a string literal ended early: %r" % (where, line[:160]))
                    return out
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    break
                depth -= 1
            i += 1
        at = line.find("writeln(", i)
    return out


def applet_form(value):
    """A value as an applet parameter's list carries it once the page's entities are decoded:
    its own "&" as "&amp" and ";" as "&semi", so that only separators are left as ";"."""
    out = []
    for c in value:
        out.append({"&": "&amp", ";": "&semi"}.get(c, c))
    return "".join(out)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        values = json.load(f)
    errors = []
    texts = []
    for path in sys.argv[2:]:
        with open(path, encoding="latin-1") as f:
            page = f.read()
        reader = PageReader(path, errors)
        reader.feed(page)
        reader.close()
        texts.extend(reader.texts)
        written = []
        for line in page.splitlines():
            if "writeln(" in line:
                written.extend(js_literals(line, path, errors))
        if written:
            script = PageReader(path + " (written by its script)", errors)
            script.feed("\n".join(written))
            script.close()
            texts.extend(script.texts)
    shown = "\n".join(texts)
    for v in values:
        if v not in shown and applet_form(v) not in shown:
            errors.append("value %r is not shown as text" % v)
    for e in errors:
        print("error: " + e)
    if not errors:
        print("ok")


main()
