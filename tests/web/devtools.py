"""What the browser tests share: headless Chromium driven over its DevTools pipe, and the small
helpers that end a test with a message. Every wait allows for a sanitizer build on a busy machine."""
import base64
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import time

# Seconds one browser step (start, a command, a page load, a chart drawn) may take.
STEP = 240


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def run(cmd, stdin_text=None, env=None):
    r = subprocess.run(cmd, input=stdin_text, capture_output=True, text=True, env=env)
    if r.returncode != 0:
        fail("%s exited %d\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_chromium():
    """The browser's path; the tests fail, never skip, without one."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        fail("chromium is not installed (scripts/install-deps installs it)")
    return chromium


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages separated by NUL bytes, commands
    on the child's fd 3, answers and events on its fd 4."""

    def __init__(self, chromium, profile, window="1000,900"):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            # Copies first, so neither end is overwritten when it already sits at 3 or 4.
            read_end, write_end = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.stderr_path = os.path.join(profile, "stderr")
        self.proc = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=" + window, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "w"),
            preexec_fn=fds, pass_fds=(3, 4))
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def attach(self):
        """Attaches to the first page and turns on the page, script and log events."""
        try:
            targets = self.send("Target.getTargets", session=False)
        except (TimeoutError, OSError, json.JSONDecodeError) as e:
            fail("chromium did not answer (%s):\n%s" % (e, open(self.stderr_path).read()))
        page = next(t for t in targets["targetInfos"] if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page.enable", "Runtime.enable", "Log.enable"):
            self.send(domain)

    def send(self, method, params=None, session=True, timeout=STEP):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            m = self.read(deadline)
            if m is None:
                raise TimeoutError(method)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_child], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.from_child, 65536)
            if not chunk:
                return None
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def wait_event(self, name, timeout=STEP):
        deadline = time.time() + timeout
        for i, e in enumerate(self.events):
            if e.get("method") == name:
                del self.events[: i + 1]
                return e
        while True:
            m = self.read(deadline)
            if m is None:
                raise TimeoutError(name)
            if m.get("method") == name:
                return m
            if "method" in m:
                self.events.append(m)

    def evaluate(self, expression, awaiting=False):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": awaiting})
        if "exceptionDetails" in r:
            raise RuntimeError("%s: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def wait_for(self, expression, what):
        """Polls a page expression until it is true."""
        deadline = time.time() + STEP
        while time.time() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.2)
        fail("%s: still not there after %d s" % (what, STEP))

    def load(self, action):
        """Runs action (a navigation) and waits for the new page's load event."""
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        action()
        self.wait_event("Page.loadEventFired")

    def open(self, url):
        self.load(lambda: self.send("Page.navigate", {"url": url}))

    def click(self, expression):
        """A real mouse click at the middle of the point an expression gives ({x, y} in the viewport)."""
        p = self.evaluate(expression)
        if not p:
            fail("nothing to click: " + expression)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": p["x"], "y": p["y"], "button": "left", "clickCount": 1})

    def shot(self, path, whole=True):
        data = self.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": whole})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def console_errors(self):
        errors = []
        for e in self.events:
            method, p = e.get("method"), e.get("params", {})
            if method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                errors.append(json.dumps(p.get("args")))
            elif method == "Runtime.exceptionThrown":
                errors.append(json.dumps(p.get("exceptionDetails")))
            elif method == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
                # The browser asks for a site icon on its own; no page names one.
                if p["entry"].get("url", "").endswith("/favicon.ico"):
                    continue
                errors.append(p["entry"].get("text", "") + " " + p["entry"].get("url", ""))
        return errors

    def close(self):
        try:
            self.send("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
