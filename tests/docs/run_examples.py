#!/usr/bin/env python3
"""Runs every example of the manual (docs/*.md) and of README.md that is marked runnable, on one
fresh install home made by scripts/make-home from the build's programs, and checks what the text
says it writes.

A runnable example is a fenced block whose info string is `quor-run`. It holds sections, each
opened by a line beginning "--- ":

    --- file drovenix/user/demo/rpt/emp.rpt     the lines up to the next section are written
                                                to that file below the install home
    --- run                                     a bash script, run in a scratch folder with
                                                H (the install home), login (the demo login
                                                in its coded form), SOURCE (this checkout)
                                                and port (a free TCP port) set
    --- expect                                  one check a line (below)

Checks, about the last run section before them:

    stdout has: TEXT        stdout lacks: TEXT      stdout matches: REGEX
    stderr has: TEXT        exit: N
    PATH has: TEXT          PATH lacks: TEXT        PATH exists         PATH is gone

PATH is below the install home; "has" is a substring test. Examples run in the order of the files
(README.md, docs/reference.md, then the parts of the manual in the order reference.md links them)
and of the text, all in one home, so later ones may use what earlier ones made. The scheduling examples use the machine's own crontab and at; when they
are missing the test fails.

Usage: run_examples.py --source SRC --bin BINDIR [--keep] [--only FILE]"""
import argparse
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

MARKER = "quor-run"
TIMEOUT = 300  # seconds one run section may take in a sanitizer build on a busy machine


class Example:
    def __init__(self, doc, line):
        self.doc = doc
        self.line = line
        self.sections = []  # (kind, argument, lines, line number)

    def where(self):
        return "%s:%d" % (self.doc, self.line)


def examples_of(path, shown):
    found = []
    current = None
    fence = None
    section = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            stripped = line.strip()
            if current is None:
                m = re.match(r"^(\s*)(```+)\s*(\S*)\s*$", line)
                if m and fence is None:
                    if m.group(3) == MARKER:
                        current = Example(shown, number)
                        fence = (m.group(1), m.group(2))
                        section = None
                    else:
                        fence = (m.group(1), m.group(2))
                elif m and fence is not None and m.group(3) == "" and m.group(2).startswith(fence[1]):
                    fence = None
                continue
            if stripped.startswith(fence[1]) and stripped.strip("`") == "":
                found.append(current)
                current = None
                fence = None
                continue
            body = line[len(fence[0]):] if line.startswith(fence[0]) else line.lstrip()
            if body.startswith("--- "):
                words = body[4:].split(None, 1)
                section = [words[0], words[1].strip() if len(words) > 1 else "", [], number]
                current.sections.append(section)
            elif section is None:
                raise SystemExit("%s:%d: a %s block must begin with a '--- ' section line" % (shown, number, MARKER))
            else:
                section[2].append(body)
    if current is not None:
        raise SystemExit("%s:%d: the %s block is not closed" % (shown, current.line, MARKER))
    return found


def manual_order(source):
    """docs/reference.md, then the parts in the order it links them, then any other part by name."""
    parts = sorted(os.path.basename(p) for p in glob.glob(os.path.join(source, "docs/*.md")))
    order = []
    if "reference.md" in parts:
        order.append("reference.md")
        with open(os.path.join(source, "docs/reference.md"), encoding="utf-8") as f:
            for name in re.findall(r"\]\(([\w-]+\.md)", f.read()):
                if name in parts and name not in order:
                    order.append(name)
    order += [p for p in parts if p not in order]
    return ["docs/" + p for p in order]


def below(home, rel):
    if not rel or rel.startswith("/") or ".." in rel.split("/"):
        raise ValueError("the path %r must be relative to the install home, without '..'" % rel)
    return os.path.join(home, rel)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def check(line, home, result):
    """None when the check holds, else what went wrong."""
    out, err, status = result if result else ("", "", None)
    m = re.match(r"^(stdout|stderr) (has|lacks|matches): (.*)$", line)
    if m:
        if result is None:
            return "no run section before this check"
        text = out if m.group(1) == "stdout" else err
        want = m.group(3)
        if m.group(2) == "has" and want not in text:
            return "%s does not hold %r" % (m.group(1), want)
        if m.group(2) == "lacks" and want in text:
            return "%s holds %r" % (m.group(1), want)
        if m.group(2) == "matches" and not re.search(want, text, re.M):
            return "%s does not match %r" % (m.group(1), want)
        return None
    m = re.match(r"^exit: (\d+)$", line)
    if m:
        if result is None:
            return "no run section before this check"
        return None if status == int(m.group(1)) else "exit status %s, not %s" % (status, m.group(1))
    m = re.match(r"^(\S+) (has|lacks): (.*)$", line)
    if m:
        text = read(below(home, m.group(1)))
        if text is None:
            return "%s cannot be read" % m.group(1)
        if m.group(2) == "has" and m.group(3) not in text:
            return "%s does not hold %r" % (m.group(1), m.group(3))
        if m.group(2) == "lacks" and m.group(3) in text:
            return "%s holds %r" % (m.group(1), m.group(3))
        return None
    m = re.match(r"^(\S+) (exists|is gone)$", line)
    if m:
        there = os.path.lexists(below(home, m.group(1)))
        if m.group(2) == "exists" and not there:
            return "%s does not exist" % m.group(1)
        if m.group(2) == "is gone" and there:
            return "%s exists" % m.group(1)
        return None
    return "unknown check"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--only", help="run the examples of this file only (README.md or docs/NAME.md)")
    a = ap.parse_args()
    source = os.path.abspath(a.source)

    docs = ["README.md"] + manual_order(source)
    if a.only:
        docs = [d for d in docs if d == a.only]
    examples = []
    for d in docs:
        examples += examples_of(os.path.join(source, d), d)
    if not examples:
        print("FAILED: no %s examples in %s" % (MARKER, ", ".join(docs)), file=sys.stderr)
        return 1

    failures = []
    for e in examples:
        kinds = [s[0] for s in e.sections]
        if "run" not in kinds or "expect" not in kinds:
            failures.append("%s: an example needs a run and an expect section" % e.where())
        for s in e.sections:
            if s[0] not in ("file", "run", "expect"):
                failures.append("%s:%d: unknown section %r" % (e.doc, s[3], s[0]))
            if s[0] == "expect" and not [x for x in s[2] if x.strip()]:
                failures.append("%s:%d: an expect section without checks" % (e.doc, s[3]))
    # The schedule examples need the machine's scheduler; its absence is a failure, not a skip.
    for tool in ("crontab", "at", "atq"):
        if shutil.which(tool) is None:
            failures.append("%s is not installed (scripts/install-deps installs cron and at)" % tool)
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1

    scratch = tempfile.mkdtemp(prefix="quor-docs-")
    home = os.path.join(scratch, "home")
    work = os.path.join(scratch, "work")
    os.makedirs(work)
    try:
        made = subprocess.run([os.path.join(source, "scripts/make-home"), "--link", "--bin", a.bin, home],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if made.returncode != 0:
            print("FAILED: make-home exited %d\n%s" % (made.returncode, made.stderr), file=sys.stderr)
            return 1
        with open(os.path.join(home, "server/demo-login")) as f:
            plain = f.readline().strip()
        coded = subprocess.run([os.path.join(home, "bin/quorcode"), "--home", home], input=plain + "\n",
                               capture_output=True, text=True, check=True).stdout.strip()
        env = dict(os.environ)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        env.update({"H": home, "login": coded, "SOURCE": source, "port": str(port)})

        ran = 0
        for e in examples:
            result = None
            for kind, arg, lines, number in e.sections:
                where = "%s:%d" % (e.doc, number)
                if kind == "file":
                    try:
                        path = below(home, arg)
                    except ValueError as x:
                        failures.append("%s: %s" % (where, x))
                        break
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write("\n".join(lines) + "\n")
                elif kind == "run":
                    try:
                        r = subprocess.run(["bash", "-c", "\n".join(lines)], cwd=work, env=env, capture_output=True,
                                           stdin=subprocess.DEVNULL, timeout=TIMEOUT)
                    except subprocess.TimeoutExpired:
                        failures.append("%s: the run took longer than %d s" % (where, TIMEOUT))
                        result = ("", "", None)
                        continue
                    result = (r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace"), r.returncode)
                    ran += 1
                elif kind == "expect":
                    for i, check_line in enumerate(lines):
                        if not check_line.strip():
                            continue
                        try:
                            problem = check(check_line.strip(), home, result)
                        except ValueError as x:
                            problem = str(x)
                        if problem:
                            detail = ""
                            if result is not None:
                                detail = "\n      stdout: %s\n      stderr: %s" % (
                                    result[0].strip().replace("\n", "\n              "),
                                    result[1].strip().replace("\n", "\n              "))
                            failures.append("%s:%d: %s: %s%s" % (e.doc, number + 1 + i, check_line.strip(), problem,
                                                                detail))
        if failures:
            print("FAILED (%d):\n  %s" % (len(failures), "\n  ".join(failures)), file=sys.stderr)
            return 1
        print("%d examples, %d runs: every stated result holds" % (len(examples), ran))
        return 0
    finally:
        if a.keep:
            print("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
