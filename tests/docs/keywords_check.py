#!/usr/bin/env python3
"""Every keyword the command interpreter and the definition readers accept is named in the
manual. The keywords come from the code's own tables (the interpreter's first-character chains
in src/command/keywords.cpp and each reader's table in src/command/parse*.cpp); a keyword counts
as named when a code span of docs/*.md begins with it (`startqry=SELECT ...` names `startqry=`).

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


# A table row begins with its keyword: K("word", ...), RT("word", ...) or {"word", ...}.
ROW_WORD = re.compile(r'(?:\b[A-Z][A-Z0-9]?\(|\{)\s*"([^"]+)"')


def keywords(source):
    """keyword -> the file of its first table; and the files whose tables gave no keyword."""
    found = {}
    empty = []
    files = [("src/command/keywords.cpp", r"const Keyword chain_\w+\[\]\s*=\s*\{")]
    for path in sorted(glob.glob(os.path.join(source, "src/command/parse*.cpp"))):
        with open(path, encoding="utf-8") as f:
            if "ReaderKeyword" in f.read():
                files.append((os.path.relpath(path, source), r"const ReaderKeyword \w+\[\]\s*=\s*\{"))
    for rel, opening in files:
        with open(os.path.join(source, rel), encoding="utf-8") as f:
            text = f.read()
        words = [w for body in table_bodies(text, opening) for w in ROW_WORD.findall(body)]
        if not words:
            empty.append(rel)
        for w in words:
            found.setdefault(w, rel)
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
