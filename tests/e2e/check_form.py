#!/usr/bin/env python3
"""Reads a generated form page with the standard HTML parser and prints what a browser
would submit: the form's method and action, then the names of its fields in order (each
name once, hidden fields included). Structural faults are printed as "error: ..." lines:
a FORM or SELECT left open, nested or closed without being open."""
import sys
from html.parser import HTMLParser


class FormReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = {"form": 0, "select": 0}
        self.forms = []
        self.fields = []
        self.errors = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in self.open:
            if self.open[tag]:
                self.errors.append(tag + " inside " + tag)
            self.open[tag] += 1
        if tag == "form":
            self.forms.append((a.get("method", ""), a.get("action", "")))
        if tag in ("input", "select") and a.get("name") is not None:
            if not self.open["form"]:
                self.errors.append("field " + a["name"] + " outside the form")
            if a["name"] not in self.fields:
                self.fields.append(a["name"])

    def handle_endtag(self, tag):
        if tag in self.open:
            if not self.open[tag]:
                self.errors.append("</" + tag + "> without " + tag)
            else:
                self.open[tag] -= 1


def main():
    reader = FormReader()
    with open(sys.argv[1], encoding="latin-1") as page:
        reader.feed(page.read())
    reader.close()
    for tag, count in reader.open.items():
        if count:
            reader.errors.append("unclosed " + tag)
    for method, action in reader.forms:
        print("form " + method.lower() + " " + action)
    print("fields " + " ".join(reader.fields))
    for e in reader.errors:
        print("error: " + e)


main()
