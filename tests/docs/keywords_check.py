#!/usr/bin/env python3
"""Every keyword the command interpreter and the definition readers accept is named in the
manual. The keywords come from the code's own table in src/command/keywords.cpp: the rows of the
interpreter's first-character chains, each reader's list and the designer's keywords (which
name rows of the chains); a keyword counts as named when a code span of docs/*.md begins with it
(`startqry=SELECT ...` names `startqry=`).

Usage: keywords_check.py --source SRC"""
import argparse
import glob
import os
import re
import sys


def table_bodies(text, opening):
    """The text between the braces of each table whose definition matches opening."""
    for m in re.finditer(opening, text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        yield text[m.end():i - 1]


# A row begins with its keyword: K("word", ...), KT("word", ...) or Keyword{"word", ...}; a
# reader's entry names it: same("word"), own("word", ...); a designer's keyword: {&row("word"), ...}.
ROW_WORD = re.compile(r'(?:\b(?:[A-Z][A-Z0-9]?|same|own|start|compared|row)\(|\{)\s*"([^"]+)"')

TABLES = "src/command/keywords.cpp"
OPENINGS = [
    r"constexpr Keyword chain_\w+\[\]\s*=\s*\{",
    r"constexpr Keyword [A-Z_]+_READER\[\]\s*=\s*\{",
    r"constexpr DesignerKeyword DESIGNER_ONLY\[\]\s*=\s*\{",
]


def keywords(source):
    """keyword -> the table it was first read from; and the tables that gave no keyword."""
    found = {}
    empty = []
    with open(os.path.join(source, TABLES), encoding="utf-8") as f:
        text = f.read()
    for opening in OPENINGS:
        words = [w for body in table_bodies(text, opening) for w in ROW_WORD.findall(body)]
        where = "%s (%s)" % (TABLES, opening.split("\\")[0].replace("constexpr ", ""))
        if not words:
            empty.append(where)
        for w in words:
            found.setdefault(w, where)
    return found, empty


def code_spans(source):
    spans = []
    for path in sorted(glob.glob(os.path.join(source, "docs/*.md"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Fenced blocks are examples, not the reference: only inline code spans count.
        text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
        spans += re.findall(r"`([^`\n]+)`", text)
    return spans


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    a = ap.parse_args()
    words, empty = keywords(a.source)
    # A table whose form this reader no longer knows must not make the check pass.
    if empty:
        print("FAILED: no keyword table read from %s; has the tables' form changed?" % ", ".join(empty),
              file=sys.stderr)
        return 1
    spans = code_spans(a.source)
    missing = sorted(w for w in words if not any(s.startswith(w) for s in spans))
    if missing:
        print("FAILED: keywords the code accepts that docs/ does not name:", file=sys.stderr)
        for w in missing:
            print("  %-24s (%s)" % (w, words[w]), file=sys.stderr)
        return 1
    print("%d keywords, each named in docs/" % len(words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
