#!/usr/bin/env python3
"""End-to-end tests of the GTK shell: each case starts its own Xvfb, an HTTPS stand-in for the
maker's host, and the program inside its own session bus, and checks what the window system and
the page see. Every wait has a deadline; every process started here is gone at the end.

  e2e.py <case> --shell BIN --harness BIN --cert PEM --key PEM --artifacts DIR

The stand-in listens on a free port of its own, which the test build of the program takes from
ZORVIK_E2E_PORT, so that cases run side by side.
"""
import argparse
import collections
import ctypes
import functools
import json
import os
import queue
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, SimpleHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from poll import TimedOut, poll, wait_for  # noqa: E402
from xvfb import Xvfb  # noqa: E402

SKIP = 77
SCREEN = (1920, 1080)
PAGE_GREEN = (0x22, 0xAA, 0x66)  # the background of the window and close pages
HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- HTTPS stand-in for the maker's host -------------------------------------------------------

class StandIn:
    """Serves one page set at /vantor/ and collects what pages report to /report. Port 0 takes a
    free one; pages find the port in place of __STAND_IN_PORT__. The port is held from the start;
    until listen() a connection to it is refused, as when the maker's host is down, and refuse()
    brings that back. A page set's answers.json gives pages other answers than 200 at once:
    {"gone": {"status": 404, "file": "gone.html", "headers": {...}, "delay": 1.5}}. `served`
    counts the GET requests answered, by path."""

    def __init__(self, port, cert, key, page_dir, listening=True):
        self.reports = queue.Queue()
        self.page_dir = page_dir
        self.replacements = {}  # further placeholders in pages and their values
        self.served = collections.Counter()
        answers = os.path.join(page_dir, "answers.json")
        self.answers = json.load(open(answers)) if os.path.isfile(answers) else {}
        self.cert, self.key = cert, key
        # /vantor/held is answered only once `release_held` is set; `held_arrived` says it came.
        self.held_arrived = threading.Event()
        self.release_held = threading.Event()
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                stand_in.served[path] += 1
                if path.startswith("/vantor/download/"):
                    return self.download(urllib.parse.unquote(path.rsplit("/", 1)[-1]))
                if path == "/vantor/moved":  # to the held address
                    self.send_response(302)
                    self.send_header("Location", "/vantor/held")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if path == "/vantor/held":
                    stand_in.held_arrived.set()
                    stand_in.release_held.wait(60)
                    path = "/vantor/"
                name = "index.html" if path in ("/vantor/", "/vantor") else path.rsplit("/", 1)[-1]
                answer = stand_in.answers.get(name, {}) if path.startswith("/vantor/") else {}
                time.sleep(answer.get("delay", 0))
                file = os.path.join(stand_in.page_dir, answer.get("file", name))
                if not path.startswith("/vantor/") or not os.path.isfile(file):
                    self.send_response(404)
                    self.end_headers()
                    return
                body = open(file, "rb").read().replace(b"__STAND_IN_PORT__", str(stand_in.port).encode())
                for placeholder, value in stand_in.replacements.items():
                    body = body.replace(placeholder.encode(), value.encode())
                self.send_response(answer.get("status", 200))
                for header, value in answer.get("headers", {}).items():
                    self.send_header(header, value)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def download(self, name):
                """An attachment; one named "broken…" ends after a tenth of what it announced."""
                body = b"exported line\n" * 1000
                broken = name.startswith("broken")
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if name.isascii():
                    self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                else:
                    self.send_header("Content-Disposition",
                                     "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))
                self.send_header("Content-Length", str(len(body) * (10 if broken else 1)))
                self.end_headers()
                self.wfile.write(body)
                if broken:  # once the file is begun, reset the connection as a dropped network does
                    self.wfile.flush()
                    time.sleep(1.5)
                    self.close_connection = True
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    placeholder = os.open(os.devnull, os.O_RDONLY)
                    os.dup2(placeholder, self.connection.fileno())  # closes the socket: a reset
                    os.close(placeholder)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                self.send_response(204)
                self.end_headers()
                if self.path == "/report":
                    report = json.loads(data)
                    stand_in.reports.put((report["name"], report.get("data")))

        class Server(ThreadingHTTPServer):
            address_family = socket.AF_INET6
            daemon_threads = True

            def server_bind(self):
                self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                super().server_bind()

        self.make_server = lambda port: Server(("::", port), Handler, bind_and_activate=False)
        self.hold(port)
        if listening:
            self.listen()

    def hold(self, port):
        """Binds the port without listening: connections to it are refused."""
        self.server = self.make_server(port)
        self.server.server_bind()
        self.port = self.server.server_address[1]
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = None

    def listen(self):
        self.server.server_activate()
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def refuse(self):
        """The host goes down: the port is held again, not listening."""
        self.stop()
        self.hold(self.port)

    def wait_report(self, name, timeout=30, accept=lambda data: True):
        """The data of the first report `name` that `accept` takes; the others stay queued."""
        deadline = time.monotonic() + timeout
        pending = []
        try:
            while time.monotonic() < deadline:
                try:
                    got, data = self.reports.get(timeout=max(0.1, deadline - time.monotonic()))
                except queue.Empty:
                    break
                if got == name and accept(data):
                    return data
                pending.append((got, data))
        finally:
            for item in pending:
                self.reports.put(item)
        said = "; ".join(f"{got}: {json.dumps(data)[:300]}" for got, data in pending)
        raise Failure(f"no report {name!r} from the page within {timeout} s; "
                      + (f"it reported {said}" if said else "it reported nothing else"))

    def stop(self):
        self.release_held.set()
        if self.thread:
            self.server.shutdown()
        self.server.server_close()


# ---- X display --------------------------------------------------------------------------------

class Display:
    def __init__(self):
        try:
            self.server = Xvfb(*SCREEN)
        except RuntimeError as e:
            raise Failure(str(e))
        self.name = self.server.name

    def stop(self):
        self.server.stop()


def x_run(env, *args, timeout=15):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def viewable_window(env, *search):
    """The first window xdotool's search finds that is mapped and viewable, or None."""
    for wid in x_run(env, "xdotool", "search", *search).stdout.split():
        if "IsViewable" in x_run(env, "xwininfo", "-id", wid).stdout:
            return wid
    return None


def find_window(env, window_class, deadline_s=30, process=None):
    """The program's viewable window of that class; None when it does not show in time or the
    process ends first."""
    return poll(lambda: viewable_window(env, "--class", f"^{window_class}$"), deadline_s,
                give_up=lambda: process is not None and process.poll() is not None)


def geometry(env, wid):
    info = x_run(env, "xwininfo", "-id", wid).stdout
    grab = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return grab("Absolute upper-left X"), grab("Absolute upper-left Y"), grab("Width"), grab("Height")


def request_close(display, wid):
    """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open the display to close the window")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(wid)
    event.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def colour_count(path, box, colour):
    """How many pixels inside box (x, y, w, h) of a screenshot have exactly `colour` (r, g, b)."""
    x, y, w, h = box
    rgb = "rgb({},{},{})".format(*colour)
    # Enough digits that a count in the millions is printed whole.
    out = subprocess.run(["convert", path, "-precision", "15", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-fill", "black", "+opaque", rgb, "-fill", "white", "-opaque", rgb,
                          "-format", "%[fx:round(mean*w*h)]", "info:"],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    return int(out.strip())


def colour_on_screen(env, artifacts, name, box, colour, least):
    """Screenshots (kept as artifacts/<name>.png) until the box holds at least `least` pixels of
    `colour`, for at most 30 s; the last count."""
    count = 0

    def shown():
        nonlocal count
        try:
            count = colour_count(screenshot(env, artifacts, name), box, colour)
        except Failure:  # the window is shown before its web view first draws in it
            return False
        return count >= least
    poll(shown, 30, interval=0.3)
    return count


def screenshot(env, artifacts, name):
    os.makedirs(artifacts, exist_ok=True)
    path = os.path.join(artifacts, name + ".png")
    result = x_run(env, "import", "-window", "root", path, timeout=30)
    check(result.returncode == 0 and os.path.getsize(path) > 1000, f"screenshot failed: {result.stderr}")
    return path


# ---- the program under test --------------------------------------------------------------------

class Session:
    """One run of a program inside its own session bus, with a private home."""

    def __init__(self, display, home, argv, extra_env=None, cwd=None):
        self.mark = uuid.uuid4().hex
        self.env = dict(os.environ)
        for var in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_STATE_HOME"):
            self.env.pop(var, None)
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update({
            "DISPLAY": display, "HOME": home, "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "NO_AT_BRIDGE": "1", "GIO_USE_VFS": "local", "GSETTINGS_BACKEND": "memory",
            "LIBGL_ALWAYS_SOFTWARE": "1", "WEBKIT_DISABLE_DMABUF_RENDERER": "1", "ZORVIK_E2E_MARK": self.mark,
        })
        for var, value in (extra_env or {}).items():  # None drops the variable
            if value is None:
                self.env.pop(var, None)
            else:
                self.env[var] = value
        self.log_path = os.path.join(home, "stderr-" + self.mark[:8] + ".log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(["dbus-run-session", "--"] + argv, env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True, cwd=cwd)

    def stderr(self):
        self.log.flush()
        return open(self.log_path, encoding="utf-8", errors="replace").read()

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s")

    def leftovers(self):
        """Processes that still carry this run's mark in their environment."""
        found = []
        needle = ("ZORVIK_E2E_MARK=" + self.mark).encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if needle in f.read().split(b"\0"):
                        found.append(pid + " " + open(f"/proc/{pid}/comm").read().strip())
            except OSError:
                pass
        return found

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


def expect_clean_exit(session, display, wid, timeout=30):
    request_close(display, wid)
    status = session.wait(timeout)
    check(status == 0, f"exit status {status} after closing the window, not 0")
    check(poll(lambda: not session.leftovers(), 10), f"processes left behind: {session.leftovers()}")


# ---- cases --------------------------------------------------------------------------------------

def case_window(ctx):
    """Window attributes as the window system sees them; closing ends the loop in order."""
    s = ctx.start(ctx.harness, ctx.url, "harness")
    wid = ctx.window(s)
    env = s.env
    check(x_run(env, "xdotool", "getwindowname", wid).stdout.strip() == "Zorvik", "title")
    wm_class = x_run(env, "xprop", "-id", wid, "WM_CLASS").stdout
    check('"Orvane Window"' in wm_class, f"class: {wm_class}")
    x, y, w, h = geometry(env, wid)
    check((w, h) == (1280, 860), f"inner size {w}x{h}")
    check((x, y) == ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2), f"not centred: {x},{y}")
    hints = x_run(env, "xprop", "-id", wid, "WM_NORMAL_HINTS").stdout
    check("minimum size: 900 by 600" in hints, f"size hints: {hints}")
    check("maximum size" not in hints, f"a maximum size is set: {hints}")
    icon = x_run(env, "xprop", "-id", wid, "_NET_WM_ICON").stdout
    check("Icon (2 x 2)" in icon, f"icon: {icon[:120]}")
    ctx.stand_in.wait_report("loaded")
    # The first frame is painted a moment after the load.
    green = colour_on_screen(env, ctx.artifacts, "harness-window", (x, y, w, h), PAGE_GREEN, w * h // 2)
    check(green >= w * h // 2, f"the page is not on screen ({green} pixels of its colour)")
    # Below the minimum is refused (the window comes back to it); above it is taken, and the page
    # gets the new size.
    def at_least_the_minimum():
        _, _, w, h = geometry(env, wid)
        return w >= 900 and h >= 600
    x_run(env, "xdotool", "windowsize", "--sync", wid, "500", "400")
    check(poll(at_least_the_minimum, 10), f"resized below the minimum: {geometry(env, wid)}")
    x_run(env, "xdotool", "windowsize", "--sync", wid, "1000", "700")
    seen = ctx.stand_in.wait_report("resized", accept=lambda d: d == {"width": 1000, "height": 700})
    _, _, w, h = geometry(env, wid)
    check((w, h) == (1000, 700), f"a resize above the minimum gave {w}x{h} (the page saw {seen})")
    expect_clean_exit(s, ctx.display.name, wid)
    lines = [l for l in s.stderr().splitlines() if l.startswith("harness: ")]
    order = [l for l in lines if "page-loaded" not in l]
    expected = ["harness: ready", "harness: window close-requested main",
                "harness: window destroyed main", "harness: exit-requested without code",
                "harness: exit", "harness: status 0"]
    check(order == expected, f"event order: {order}")
    check("harness: window page-loaded main" in lines, "no page-loaded event")


def case_bridge(ctx):
    """Schemes (method, URL, headers with Origin, body, worker completion), CORS, message
    channel with caller URL and reply scripts, init scripts main frame only, in order."""
    s = ctx.start(ctx.harness, ctx.url, "harness")
    wid = ctx.window(s)
    origin = f"https://localhost:{ctx.port}"
    frame = ctx.stand_in.wait_report("frame")
    check(frame == {"order": "undefined"}, f"iframe sees the init scripts: {frame}")
    r = ctx.stand_in.wait_report("bridge")
    check(r["early"]["order"] == ["first", "second"], f"init scripts before page scripts: {r['early']}")
    ipc = r["ipc"]
    check(ipc.get("status") == 200, f"ipc: {ipc}")
    body = ipc["body"]
    headers = {k.lower(): v for k, v in body["headers"].items()}
    check(body["method"] == "POST", f"method {body['method']}")
    check(body["url"] == "ipc://localhost/plugin%3Aapp%7Cversion", f"url {body['url']}")
    check(headers.get("origin") == origin, f"origin {headers.get('origin')}")
    check(headers.get("orvane-callback") == "17", f"headers {headers}")
    check(headers.get("content-type") == "application/json", f"headers {headers}")
    check(body["body"] == '{"payload":[1,2,3]}', f"body {body['body']!r}")
    check(body["thread"] == "ui", "ipc answered off the UI thread")
    check(ipc["answer"] == "yes", "exposed response header not readable")
    local = r["local"]
    check(local.get("status") == 200 and local["body"]["thread"] == "worker", f"orvane: {local}")
    check(local["body"]["url"] == "orvane://localhost/index.html?x=1#f" or
          local["body"]["url"] == "orvane://localhost/index.html?x=1", f"orvane url {local['body']['url']}")
    check(r["noCors"] == "refused", "a scheme answer without allow-origin was readable")
    msg = r["message"]
    check(msg == {"text": "hello \u00e9", "caller": origin + "/vantor/"}, f"message channel: {msg}")
    # Not a string: handed over as such, never as its JSON text.
    check(r["nonString"] == {"text": None, "caller": None}, f"non-string message: {r['nonString']}")
    screenshot(s.env, ctx.artifacts, "harness-bridge")
    expect_clean_exit(s, ctx.display.name, wid)


def case_data(ctx):
    """The data folder is created on the first run; a cookie and storage survive to the next."""
    folder = os.path.join(ctx.home, ".local", "share", "site.quorin.desktop")
    check(not os.path.exists(folder), "data folder exists before the first run")
    for run, expected in ((1, None), (2, "zorvik_e2e=persisted")):
        s = ctx.start(ctx.harness, ctx.url, "harness")
        wid = ctx.window(s)
        r = ctx.stand_in.wait_report("data")
        check(os.path.isdir(folder), "data folder not created")
        if expected is None:
            check("zorvik_e2e" not in r["cookie"], f"cookie before it was set: {r}")
        else:
            check(expected in r["cookie"], f"cookie lost between runs: {r}")
            check(r["storage"] == "kept", f"local storage lost between runs: {r}")
        ctx.stand_in.wait_report("data-set")
        expect_clean_exit(s, ctx.display.name, wid)


def case_close(ctx):
    """window.close() removes the web view only: the window and the process stay."""
    s = ctx.start(ctx.harness, ctx.url, "harness")
    wid = ctx.window(s)
    box = geometry(s.env, wid)
    half = box[2] * box[3] // 2
    shown = colour_on_screen(s.env, ctx.artifacts, "harness-before-page-close", box, PAGE_GREEN, half)
    check(shown >= half, f"the page is not on screen ({shown} pixels of its colour)")
    x_run(s.env, "xdotool", "mousemove", "--window", wid, "100", "100")
    ctx.stand_in.wait_report("closing")
    gone = poll(lambda: colour_count(screenshot(s.env, ctx.artifacts, "harness-after-page-close"), box,
                                     PAGE_GREEN) == 0, 30, interval=0.3)
    check(gone, "the page is still on screen after window.close()")
    check(s.proc.poll() is None, "the process ended after window.close()")
    check(find_window(s.env, "Orvane Window", 5) == wid, "the window went away after window.close()")
    expect_clean_exit(s, ctx.display.name, wid)


def case_keys(ctx):
    """Zoom shortcuts, Ctrl with the wheel and the developer-tools shortcuts do nothing."""
    s = ctx.start(ctx.harness, ctx.url, "harness")
    wid = ctx.window(s)
    env = s.env
    before = ctx.stand_in.wait_report("metrics")
    windows_before = x_run(env, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split()
    x_run(env, "xdotool", "mousemove", "--window", wid, "400", "300")
    x_run(env, "xdotool", "click", "--window", wid, "1")
    x_run(env, "xdotool", "windowfocus", "--sync", wid)
    for combo in ("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0", "F12", "ctrl+shift+i",
                  "ctrl+shift+c"):
        x_run(env, "xdotool", "key", "--clearmodifiers", combo)
    x_run(env, "xdotool", "keydown", "ctrl")
    for _ in range(3):
        x_run(env, "xdotool", "click", "4")
    x_run(env, "xdotool", "keyup", "ctrl")
    # The page answers this last event once it has handled every one before it.
    x_run(env, "xdotool", "mousemove", "--window", wid, "420", "320")
    state = ctx.stand_in.wait_report("state")
    check(len(state["keys"]) >= 7 and state["wheels"] >= 1, f"the input did not reach the page: {state}")
    check(state["metrics"] == before, f"the page was zoomed: {before} -> {state['metrics']}")
    windows_after = x_run(env, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split()
    check(sorted(windows_after) == sorted(windows_before), "a window (developer tools?) appeared")
    expect_clean_exit(s, ctx.display.name, wid)


class DragSource:
    """The other program the drags come from; it says when a drag begins and ends, and what the
    window under the pointer answered."""

    def __init__(self, binary, dropped, env, folder):
        self.said_path = os.path.join(folder, "drag-source.txt")
        with open(self.said_path, "w") as said:
            self.proc = subprocess.Popen([binary, dropped], env=env, stdout=said, stderr=subprocess.DEVNULL)

    def said(self, what):
        with open(self.said_path) as said:
            return said.read().split().count(what)

    def drag(self, env, start, end, answer):
        """Drags with the first button from start to end, drops there once the window there has
        given `answer` ("drag-accepted" or "drag-refused"), and returns once the drag has ended."""
        begun, ended, answered = self.said("drag-begin"), self.said("drag-end"), self.said(answer)
        x_run(env, "xdotool", "mousemove", str(start[0]), str(start[1]))
        x_run(env, "xdotool", "mousedown", "1")
        for i in range(1, 13):
            x = start[0] + (end[0] - start[0]) * i // 12
            y = start[1] + (end[1] - start[1]) * i // 12
            x_run(env, "xdotool", "mousemove", str(x), str(y))
            if i == 1:
                wait_for(lambda: self.said("drag-begin") > begun, 10, "the drag to begin")
        wait_for(lambda: self.said(answer) > answered, 10, f"the window's answer ({answer})")
        x_run(env, "xdotool", "mouseup", "1")
        wait_for(lambda: self.said("drag-end") > ended, 10, "the drag to end")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def case_drop(ctx):
    """Files dragged in from another program are reported to the shell, never reach the page and
    never navigate it; text dragged in is not delivered either."""
    s = ctx.start(ctx.harness, ctx.url, "harness")
    wid = ctx.window(s)
    ctx.stand_in.wait_report("loaded")
    dropped = os.path.join(ctx.tmp, "dropped file.txt")
    open(dropped, "w").write("x")
    source = DragSource(ctx.drag_source, dropped, s.env, ctx.tmp)
    drops = lambda: [l for l in s.stderr().splitlines() if "file-drop" in l]
    try:
        check(wait_for_name(s.env, "zorvik drag source"), "the drag source did not appear")
        x, y, _, _ = geometry(s.env, wid)
        source.drag(s.env, (40, 40), (x + 600, y + 400), "drag-accepted")
        log = drops()
        kinds = [l.split()[4] for l in log]
        check(kinds[:1] == ["enter"] and "drop" in kinds and "over" in kinds, f"drop events: {log}")
        check(all(dropped in l for l in log if l.split()[4] in ("enter", "drop")), f"paths: {log}")
        check("leave" not in kinds, f"leave reported on a drop: {log}")
        source.drag(s.env, (225, 40), (x + 500, y + 300), "drag-refused")  # text
        after_text = drops()
        check(after_text == log, f"a text drag was reported: {after_text[len(log):]}")
        x_run(s.env, "xdotool", "windowfocus", "--sync", wid)
        x_run(s.env, "xdotool", "key", "Escape")
        state = ctx.stand_in.wait_report("state1")
        check(state["seen"] == [], f"the page saw the drags: {state['seen']}")
        check(state["href"] == ctx.url, f"the drop navigated the page: {state['href']}")
    finally:
        source.stop()
    expect_clean_exit(s, ctx.display.name, wid)


def wait_for_name(env, name, timeout=15):
    return poll(lambda: x_run(env, "xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout.strip(),
                timeout)


def start_product(ctx):
    s = ctx.start(ctx.shell, None, "product")
    wid = find_window(s.env, "Orvane Window", 30, s.proc)
    check(wid is not None, f"no window; output: {s.stderr()[-2000:]}")
    return s, wid, ctx.stand_in.wait_report("product", 60)


def case_product(ctx):
    """The real program against the stand-in: its window, its trust of the stand-in only through
    the test build, the "ipc" endpoint as WebKit delivers requests to it, and a clean end."""
    s, wid, r = start_product(ctx)
    env = s.env
    check(x_run(env, "xdotool", "getwindowname", wid).stdout.strip() == "Zorvik", "title")
    check('"Orvane Window"' in x_run(env, "xprop", "-id", wid, "WM_CLASS").stdout, "class")
    x, y, w, h = geometry(env, wid)
    check((w, h) == (1280, 860) and (x, y) == (320, 110), f"geometry {x},{y} {w}x{h}")
    hints = x_run(env, "xprop", "-id", wid, "WM_NORMAL_HINTS").stdout
    check("minimum size: 900 by 600" in hints, f"size hints: {hints}")
    raw = r["raw"]
    check(raw["get"] == {"status": 405, "type": "text/plain",
                         "body": "only POST and OPTIONS are allowed"}, f"GET: {raw['get']}")
    # A wrong key: no answer at all, even for a body type the bridge would refuse.
    check(raw["text"] == {"error": "timeout"}, f"text without the key: {raw['text']}")
    check(raw["letter"] == {"status": 500, "type": "text/plain",
                            "body": "Orvane callback header value must be a numeric string"},
          f"callback with a letter: {raw['letter']}")
    folder = os.path.join(ctx.home, ".local", "share", "site.quorin.desktop")
    check(os.path.isdir(folder), "the data folder was not created")
    screenshot(env, ctx.artifacts, "zorvik-window")
    expect_clean_exit(s, ctx.display.name, wid)


def case_product_page(ctx):
    """What the hosted page sees of the real program: globals, invoke, the local origin, icon."""
    s, wid, r = start_product(ctx)
    check("error" not in r["local"]["/"], f"the local origin is not served: {r['local']['/']}")
    ctx.check_local(r)
    if not r["early"]["internals"]:
        print("start-up installs no page scripts yet: invoke and globals unchecked", file=sys.stderr)
        raise SystemExit(SKIP)
    icon = x_run(s.env, "xprop", "-id", wid, "_NET_WM_ICON").stdout
    check("Icon (32 x 32)" in icon, f"icon: {icon[:120]}")
    ctx.check_product(r)
    frame = ctx.stand_in.wait_report("frame")
    check(frame["internals"] == "undefined" and frame["ipc"] == "undefined", f"iframe: {frame}")
    screenshot(s.env, ctx.artifacts, "zorvik-page")
    expect_clean_exit(s, ctx.display.name, wid)


def find_named(env, name, process, deadline_s=30):
    return poll(lambda: viewable_window(env, "--name", f"^{name}$"), deadline_s,
                give_up=lambda: process.poll() is not None)


RECORDS = [
    '{"label":"closable","title":"closable","closable":false,"width":300,"height":200}',
    '{"label":"fullscreen","title":"fullscreen","fullscreen":true}',
    '{"label":"transparent","title":"transparent","transparent":true,"width":300,"height":200}',
    '{"label":"overflow","title":"overflow","width":5000,"height":5000,'
    '"preventOverflow":{"width":100,"height":80}}',
    '{"label":"centred","title":"centred","x":10,"y":20,"center":true,"width":400,"height":300}',
    '{"label":"unfocusable","title":"unfocusable","focusable":false,"width":300,"height":200}',
]


def case_records(ctx):
    """Window records read from their JSON form, through the GTK shell, where X11 has a form."""
    s = Session(ctx.display.name, ctx.home, [ctx.harness, "about:blank"] + RECORDS)
    ctx.sessions.append(s)
    env = s.env
    wids = {}
    for record in RECORDS:
        label = json.loads(record)["label"]
        wids[label] = find_named(env, label, s.proc)
        check(wids[label] is not None, f"no window {label}; output: {s.stderr()[-2000:]}")
    prop = lambda label, name: x_run(env, "xprop", "-id", wids[label], name).stdout
    # No close function for the window manager (Motif hints: ALL with CLOSE taken away).
    hints = re.findall(r"0x[0-9a-f]+|\d+", prop("closable", "_MOTIF_WM_HINTS").split("=", 1)[-1])
    check(len(hints) >= 2 and int(hints[1], 0) & 0x21 == 0x21, f"motif hints: {hints}")
    check("_NET_WM_STATE_FULLSCREEN" in prop("fullscreen", "_NET_WM_STATE"), "not full screen")
    check("accepts input or input focus: False" in prop("unfocusable", "WM_HINTS"),
          f"focus hint: {prop('unfocusable', 'WM_HINTS')}")
    check("Depth: 32" in x_run(env, "xwininfo", "-id", wids["transparent"]).stdout,
          "a transparent window has no alpha channel")
    _, _, w, h = geometry(env, wids["overflow"])
    check((w, h) == (SCREEN[0] - 100, SCREEN[1] - 80), f"overflowing window is {w}x{h}")
    x, y, w, h = geometry(env, wids["centred"])
    check((x, y) == ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2), f"not centred: {x},{y}")
    for label in wids:
        request_close(ctx.display.name, wids[label])
    status = s.wait(30)
    check(status == 0, f"exit status {status} after closing the windows")


def case_realisation(ctx):
    """The realisation cases every window backend passes (tests/support/realisation_cases.h),
    through the GTK shell."""
    s = Session(ctx.display.name, ctx.home, [ctx.realisation, "about:blank"])
    ctx.sessions.append(s)
    status = s.wait(120)
    lines = s.stderr().splitlines()
    cases = [line.split("\t") for line in lines if line.startswith("case\t")]
    check(len(cases) == 5, "expected five cases; output:\n" + s.stderr()[-3000:])
    failed = [c for c in cases if c[2] != "pass"]
    check(not failed, f"failed: {failed}")
    check("exit" in lines and status == 0, f"status {status}; output:\n" + s.stderr()[-2000:])


RETRY_BUTTON = (0x17, 0x21, 0x25)  # the offline page's Retry button: a solid block of its text colour


def case_product_offline(ctx):
    """With the maker's host down the window shows the offline page (its Retry button is a solid
    block of the text colour, which WebKit's own error text never draws), and once the host is up
    the program reaches the hosted page by itself."""
    s = ctx.start(ctx.shell, None, "product")
    wid = find_window(s.env, "Orvane Window", 30, s.proc)
    check(wid is not None, f"no window; output: {s.stderr()[-2000:]}")
    box = geometry(s.env, wid)
    count = colour_on_screen(s.env, ctx.artifacts, "zorvik-offline", box, RETRY_BUTTON, 2001)
    check(count > 2000, f"no offline page with its Retry button ({count} pixels of its colour)")
    ctx.stand_in.listen()
    ctx.stand_in.wait_report("product", 60)
    screenshot(s.env, ctx.artifacts, "zorvik-back-online")
    expect_clean_exit(s, ctx.display.name, wid)


def case_wayland(ctx):
    """On Wayland the window's application id is the desktop entry's name, so the launcher
    matches the running window to the entry (X11 does it by WM_CLASS)."""
    weston = shutil.which("weston")
    if not weston:
        print("weston is missing: run scripts/install-deps.sh", file=sys.stderr)
        raise SystemExit(1)
    runtime = os.path.join(ctx.home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    socket_name = "wayland-zorvik-" + uuid.uuid4().hex[:8]
    compositor = subprocess.Popen([weston, "--backend=headless-backend.so", "--socket=" + socket_name,
                                   "--idle-time=0"], env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
    try:
        check(poll(lambda: os.path.exists(os.path.join(runtime, socket_name)), 20), "weston did not start")
        s = ctx.start(ctx.shell, None, "product", extra_env={
            "WAYLAND_DISPLAY": socket_name, "GDK_BACKEND": "wayland", "WAYLAND_DEBUG": "client"})
        pattern = re.compile(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)')
        entry = os.path.basename(ctx.desktop_entry)
        # GTK gives the toplevel an id of its own first; the program's follows once it is mapped.
        named = poll(lambda: pattern.findall(s.stderr())[-1:] == [entry[:-len(".desktop")]], 30,
                     give_up=lambda: s.proc.poll() is not None)
        ids = pattern.findall(s.stderr())
        check(ids, "no toplevel got an application id; output:\n" + s.stderr()[-2000:])
        check(named, f"application ids {ids} do not end with {entry!r}'s name")
        s.kill()
    finally:
        os.killpg(compositor.pid, signal.SIGTERM)
        compositor.wait(10)


def web_processes(session):
    """Pids of the WebKit web processes of this run (comm is cut to 15 characters)."""
    return [int(p.split()[0]) for p in session.leftovers() if p.split()[1].startswith("WebKitWebProces")]


def case_product_crash(ctx):
    """Killing the web process of the running program brings the page back by itself."""
    s, wid, _ = start_product(ctx)
    victims = web_processes(s)
    check(victims, f"no web process found among {s.leftovers()}")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    ctx.stand_in.wait_report("product", 60)
    check(s.proc.poll() is None, "the program ended with its web process")
    said = "web view main: the web process ended; the page is reloaded (reason: crashed)"
    check(said in s.stderr(), "the reload was not said")
    check(any(line.endswith("] " + said) for line in program_log(ctx)), "the reload is not in the log")
    expect_clean_exit(s, ctx.display.name, wid)


LOG_TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"


def program_log(ctx):
    """The lines of the program's log in the session's home (its XDG state folder)."""
    path = os.path.join(ctx.home, ".local", "state", "site.quorin.desktop", "zorvik.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def case_product_log(ctx):
    """The program's log: a normal run writes its start-up line, and a run that ends through
    fail-fast (here: no display to open) leaves the fail-fast message as the log's last line."""
    s, wid, _ = start_product(ctx)
    started = re.compile(LOG_TIME + r" \[main\] Zorvik \d+\.\d+\.\d+ started on Linux \S+.*; "
                         r"WebKitGTK \d+\.\d+\.\d+, GTK 3\.\d+\.\d+$")
    lines = program_log(ctx)
    check([l for l in lines if started.match(l)] == lines[:1] and lines, f"no start-up line first: {lines}")
    check("started on" not in s.stderr(), "the start-up line went to standard error")
    expect_clean_exit(s, ctx.display.name, wid)

    failing = ctx.start(ctx.shell, None, "product", extra_env={"DISPLAY": "", "GDK_BACKEND": "x11"})
    status = failing.wait()
    check(status == 134, f"exit status {status}, not fail-fast's 134")
    message = ("thread 'main' failed at src/app/shell_app.cpp:[0-9]+:[0-9]+: "
               "Zorvik桌面壳启动失败: cannot open the display: no display is available")
    check(re.search("^" + message + "$", failing.stderr(), re.M), "no fail-fast line on standard error")
    lines = program_log(ctx)
    check(re.fullmatch(LOG_TIME + r" \[main\] " + message, lines[-1]), f"the log ends with {lines[-2:]}")
    check(started.match(lines[-2]), f"the failed run's start-up line is missing: {lines[-2:]}")
    check(len([l for l in lines if started.match(l)]) == 2, f"two runs, two start-up lines: {lines}")


# ---- links, popups, other schemes, downloads and permissions ------------------------------------

RECORDED_SCHEMES = ("http", "https", "mailto", "tel", "ms-msdt")


class PopupSite:
    """Another site for sign-in popups: plain HTTP on 127.0.0.1, serving a page set (the links
    pages unless told otherwise)."""

    def __init__(self, pages="links"):
        handler = functools.partial(SilentFiles, directory=os.path.join(PAGES, pages))
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SilentFiles(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def install_recording_handler(home, record):
    """Makes a recorder the desktop's handler for every scheme the tests use (ms-msdt: too, so a
    refusal is the program's and not a missing handler), and gives the session its own
    Downloads folder."""
    recorder = os.path.join(home, "recorder.sh")
    with open(recorder, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
    os.chmod(recorder, 0o755)
    apps = os.path.join(home, ".local", "share", "applications")
    os.makedirs(apps, exist_ok=True)
    types = ";".join("x-scheme-handler/" + scheme for scheme in RECORDED_SCHEMES)
    with open(os.path.join(apps, "zorvik-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                f"Exec={recorder} %u\nMimeType={types};\n")
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{scheme}=zorvik-recorder.desktop\n" for scheme in RECORDED_SCHEMES))
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Test Downloads"\n')
    return os.path.join(home, "Test Downloads")


def recorded(record):
    return open(record).read().splitlines() if os.path.exists(record) else []


def wait_until(condition, timeout=20):
    return bool(poll(condition, timeout, interval=0.2)) or bool(condition())


def click_target(env, wid, index, button="1", modifier=None):
    """Clicks the centre of the links page's index-th target (see pages/links/index.html), with
    a mouse button and a key held down."""
    x, y, _, _ = geometry(env, wid)
    row, column = divmod(index, 6)
    x_run(env, "xdotool", "mousemove", str(x + 20 + 200 * column + 90), str(y + 20 + 140 * row + 60))
    if modifier:
        x_run(env, "xdotool", "keydown", modifier)
    x_run(env, "xdotool", "click", button)
    if modifier:
        x_run(env, "xdotool", "keyup", modifier)


def start_links(ctx, notifications=None, popup_pages="links", frame_site=False):
    """The product with the recording handler; with `notifications`, a file that receives what
    the session bus carries to the desktop's notification service; with `frame_site`, another
    origin of the maker's host (another port, the same trusted certificate) whose frame is in the
    page and whose pages report to it."""
    ctx.record = os.path.join(ctx.tmp, "recorded.txt")
    ctx.downloads = install_recording_handler(ctx.home, ctx.record)
    ctx.popup_site = PopupSite(popup_pages)
    ctx.stand_in.replacements["__POPUP_SITE__"] = ctx.popup_site.url
    if frame_site:
        ctx.frame_site = StandIn(0, ctx.cert, ctx.key, os.path.join(PAGES, "links"))
        ctx.stand_in.replacements["__FRAME_SITE__"] = f"https://localhost:{ctx.frame_site.port}"
    if notifications:
        watch = 'dbus-monitor --session "interface=org.freedesktop.Notifications" > "$0" 2>&1 & exec "$1"'
        s = Session(ctx.display.name, ctx.home, ["sh", "-c", watch, notifications, ctx.shell],
                    {"ZORVIK_E2E_PORT": str(ctx.port)})
        ctx.sessions.append(s)
    else:
        s = ctx.start(ctx.shell, None, "product")
    wid = ctx.window(s)
    ctx.stand_in.wait_report("loaded", 60)
    return s, wid


def case_links(ctx):
    """A link to another site, and a window.open of one without features, go to the desktop's
    handler and open no window; a scheme other than mail and phone is refused and handed to
    nobody; mailto: goes to the handler; a sign-in popup opens in the app, reaches
    window.opener, and its window.close() closes it."""
    s, wid = start_links(ctx)
    env = s.env
    windows_before = sorted(x_run(env, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split())
    click_target(env, wid, 0)
    link = "https://help.invalid/guide?from=zorvik"
    check(wait_until(lambda: link in recorded(ctx.record)), f"the link was not handed on: {recorded(ctx.record)}")
    click_target(env, wid, 3)
    check(wait_until(lambda: "refused a page's request to open ms-msdt:" in s.stderr()),
          f"ms-msdt: was not refused: {s.stderr()[-1500:]}")
    click_target(env, wid, 2)
    mail = "mailto:support@quorin.invalid?subject=Zorvik"
    check(wait_until(lambda: mail in recorded(ctx.record)), f"mailto: was not handed on: {recorded(ctx.record)}")
    click_target(env, wid, 6)
    ctx.stand_in.wait_report("shared-opened")
    shared = "https://docs.invalid/shared/1"
    check(wait_until(lambda: shared in recorded(ctx.record)), f"window.open was not handed on: {recorded(ctx.record)}")
    check(recorded(ctx.record) == [link, mail, shared], f"the handler got {recorded(ctx.record)}")
    windows_after = x_run(env, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split()
    opened = [(w, x_run(env, "xdotool", "getwindowname", w).stdout.strip(),
               x_run(env, "xprop", "-id", w, "WM_CLASS").stdout.strip())
              for w in windows_after if w not in windows_before]
    check(not opened, f"a window opened for a link or a scheme: {opened}")

    click_target(env, wid, 1)
    check(ctx.stand_in.wait_report("popup-opened") == {"returned": True}, "window.open returned null")
    opener = ctx.stand_in.wait_report("opener")
    check(opener == {"data": {"signedIn": True, "hasOpener": True}, "origin": ctx.popup_site.url},
          f"the popup's message to its opener: {opener}")
    popup = find_named(env, "Sign-in stand-in", s.proc)
    check(popup is not None, "no popup window")
    _, _, w, h = geometry(env, popup)
    check((w, h) == (480, 360), f"the popup is {w}x{h}, not the size the page asked for")
    icon = x_run(env, "xprop", "-id", popup, "_NET_WM_ICON").stdout
    check("Icon (32 x 32)" in icon, f"the popup has not our icon: {icon[:120]}")
    screenshot(env, ctx.artifacts, "zorvik-popup")
    x_run(env, "xdotool", "windowfocus", "--sync", popup)
    x_run(env, "xdotool", "key", "q")
    check(wait_until(lambda: find_named(env, "Sign-in stand-in", s.proc, 0.5) is None),
          "window.close() left the popup open")
    check(recorded(ctx.record) == [link, mail, shared], f"the popup reached the handler: {recorded(ctx.record)}")
    expect_clean_exit(s, ctx.display.name, wid)


def case_links_download(ctx):
    """Downloads land in the Downloads folder under the server's name, never overwriting: the
    second of the same name gets " (1)"; a download that breaks off leaves no file; each finished
    one is announced to the desktop's notification service by its name."""
    notifications = os.path.join(ctx.tmp, "notifications.txt")
    s, wid = start_links(ctx, notifications)
    click_target(s.env, wid, 4)
    expected = b"exported line\n" * 1000
    names = ["report.txt", "report (1).txt"]
    complete = lambda: all(
        os.path.isfile(os.path.join(ctx.downloads, n)) and
        open(os.path.join(ctx.downloads, n), "rb").read() == expected for n in names)
    check(wait_until(complete, 30), f"downloads: {sorted(os.listdir(ctx.downloads)) if os.path.isdir(ctx.downloads) else 'no folder'}")
    check(wait_until(lambda: "download of broken.bin failed" in s.stderr(), 30),
          f"the broken download was not said: {s.stderr()[-1500:]}")
    check(sorted(os.listdir(ctx.downloads)) == sorted(names),
          f"files left in the Downloads folder: {sorted(os.listdir(ctx.downloads))}")
    said = lambda: open(notifications, errors="replace").read()
    check(wait_until(lambda: said().count('string "Download finished"') == 2),
          f"notifications: {said()[-1500:]}")
    check('string "report (1).txt"' in said() and 'string "report.txt"' in said(),
          f"the notifications do not name the files: {said()[-1500:]}")
    expect_clean_exit(s, ctx.display.name, wid)


def case_links_permission(ctx):
    """A notification request asks the user; "Deny" in the dialog denies it in the page, and the
    same site is not asked again in the run."""
    s, wid = start_links(ctx)
    click_target(s.env, wid, 5)
    dialog = find_named(s.env, PERMISSION_DIALOG, s.proc)
    check(dialog is not None, f"no permission dialog; output: {s.stderr()[-1500:]}")
    title = x_run(s.env, "xdotool", "getwindowname", dialog).stdout.strip()
    check(title == f"Permission request from https://localhost:{ctx.port}", f"the dialog: {title!r}")
    screenshot(s.env, ctx.artifacts, "zorvik-permission-dialog")
    x_run(s.env, "xdotool", "windowfocus", "--sync", dialog)
    x_run(s.env, "xdotool", "key", "alt+d")
    r = ctx.stand_in.wait_report("permission")
    check(r == {"first": "denied", "second": "denied", "now": "denied"}, f"the page saw {r}")
    check(find_named(s.env, PERMISSION_DIALOG, s.proc, 1) is None, "asked a second time")
    expect_clean_exit(s, ctx.display.name, wid)


PERMISSION_DIALOG = "Permission request from .*"


def answer_dialog(env, dialog, key):
    x_run(env, "xdotool", "windowfocus", "--sync", dialog)
    x_run(env, "xdotool", "key", key)


def case_prompts(ctx):
    """Another site's popup that sends itself to an address of the app, asks for what the app was
    granted while that load is pending and stops it, is never put to the user as the app and does
    not get the app's grants: asked during the load (when the engine reports the app's address
    for the view), it is refused with one line; asked once the load is stopped, the dialog names
    its own site."""
    s, wid = start_links(ctx, popup_pages="prompts")
    app = f"https://localhost:{ctx.port}"
    other = ctx.popup_site.url
    dialog_title = lambda dialog: x_run(s.env, "xdotool", "getwindowname", dialog).stdout.strip()
    for target, report in ((0, "app-camera"), (2, "app-notifications")):
        click_target(s.env, wid, target)
        dialog = find_named(s.env, PERMISSION_DIALOG, s.proc)
        check(dialog is not None, f"no permission dialog for the app; output: {s.stderr()[-1500:]}")
        check(dialog_title(dialog) == f"Permission request from {app}", f"the app's dialog: {dialog_title(dialog)!r}")
        answer_dialog(s.env, dialog, "alt+a")
        check(ctx.stand_in.wait_report(report) == "granted", f"{report}: not granted")

    click_target(s.env, wid, 1)
    popup = find_named(s.env, "Impersonation stand-in", s.proc)
    check(popup is not None, "no popup window")
    press = lambda key: (x_run(s.env, "xdotool", "windowfocus", "--sync", popup),
                         x_run(s.env, "xdotool", "key", key))
    press("g")
    check(ctx.stand_in.held_arrived.wait(30), "the popup's load of the app's address never reached the host")
    press("n")
    during = ctx.stand_in.wait_report("notification")
    check(during == "denied", f"asked for notifications while loading the app's address, the popup got {during!r}")
    refusal = "refused a page's request to show notifications: the page is loading another address"
    check(refusal in s.stderr(), f"the refusal was not said: {s.stderr()[-1500:]}")
    # WebKitGTK rejects a camera request during the load itself (a TypeError); ours is refused too.
    press("c")
    during = ctx.stand_in.wait_report("camera")
    check(during in ("TypeError", "NotAllowedError"), f"asked for the camera while loading, the popup got {during!r}")
    check(find_named(s.env, PERMISSION_DIALOG, s.proc, 0.5) is None, "a dialog for a request made while loading")

    # Stopped, the popup is its own site again. The stop reaches the view a little after the key,
    # and a request before that is refused as above, so it asks until a dialog comes.
    press("s")
    dialog = poll(lambda: (press("c"), find_named(s.env, PERMISSION_DIALOG, s.proc, 2))[1], 30)
    check(dialog is not None, f"no dialog once the load was stopped; output: {s.stderr()[-1500:]}")
    check(dialog_title(dialog) == f"Permission request from {other}",
          f"the popup's dialog names {dialog_title(dialog)!r}, not {other}")
    answer_dialog(s.env, dialog, "alt+d")
    check(ctx.stand_in.wait_report("camera", accept=lambda r: r == "NotAllowedError") == "NotAllowedError",
          "the popup's request was not denied")
    ctx.stand_in.release_held.set()
    expect_clean_exit(s, ctx.display.name, wid)


def case_downloads(ctx):
    """Names are saved as they read: a right-to-left override is dropped, the notification's
    text is escaped as the notification service's markup, and a desktop launcher is saved as a
    plain file and said to be one."""
    notifications = os.path.join(ctx.tmp, "notifications.txt")
    s, wid = start_links(ctx, notifications)
    click_target(s.env, wid, 0)
    # WebKitGTK itself puts "_" for the override and for "<" and ">" in the name it suggests.
    names = ["report_fdp.sh", "Tom & Jerry _i_.txt", "launcher.desktop"]
    saved = lambda: sorted(os.listdir(ctx.downloads)) if os.path.isdir(ctx.downloads) else []
    check(wait_until(lambda: saved() == sorted(names), 30), f"downloads: {saved()}")
    for name in names:
        mode = os.stat(os.path.join(ctx.downloads, name)).st_mode
        check(mode & 0o111 == 0, f"{name} was saved executable ({oct(mode)})")
    said = lambda: open(notifications, errors="replace").read()
    check(wait_until(lambda: said().count('string "Download finished"') == 3), f"notifications: {said()[-2000:]}")
    for body in ('string "report_fdp.sh"', 'string "Tom &amp; Jerry _i_.txt"',
                 'string "launcher.desktop\nA desktop launcher, saved as a plain file: it does not run when opened."'):
        check(body in said(), f"no notification with {body}: {said()[-2000:]}")
    check("\u202e" not in said().lower() and "\u202e" not in s.stderr().lower(), "the override was said")
    expect_clean_exit(s, ctx.display.name, wid)


def case_links_schemes(ctx):
    """Nothing reaches the system that the user did not start, from any frame: a cross-origin
    iframe's click on another scheme and its timer's mailto: reach nothing, nor do a popup's and
    its frame's; the popup, asked for off screen and larger than the screen, lands inside the
    work area. A middle-click or Ctrl+click on a link to another site goes to the browser and
    leaves the app's page where it is; one on the app's own site opens in the app. A phone
    address with quotes reaches the handler encoded."""
    s, wid = start_links(ctx, frame_site=True)
    env = s.env
    # The log shows only the scheme of these addresses, so the refusals are counted.
    mail, other = ("refused a page's request to open mailto:\u2026 (no user gesture)",
                   "refused a page's request to open ms-msdt:\u2026")
    said = lambda line, times: wait_until(lambda: s.stderr().count(line) >= times)
    ctx.frame_site.wait_report("frame-ready", 30)
    check(said(mail, 1), f"the frame's mailto: was not refused: {s.stderr()[-1500:]}")
    click_target(env, wid, 12)
    check(said(other, 1), f"the frame's click on ms-msdt: was not refused: {s.stderr()[-1500:]}")

    click_target(env, wid, 13)
    placed = ctx.frame_site.wait_report("schemes-popup-ready", 30)
    check(said(mail, 2) and said(other, 2), f"the popup's navigations were not refused: {s.stderr()[-1500:]}")
    popup = find_named(env, "Schemes popup", s.proc)
    check(popup is not None, "no schemes popup")
    x, y, w, h = geometry(env, popup)
    check(0 <= x and 0 <= y and x + w <= SCREEN[0] and y + h <= SCREEN[1],
          f"the popup is at {x},{y} {w}x{h}, outside the {SCREEN[0]}x{SCREEN[1]} screen (the page saw {placed})")
    request_close(ctx.display.name, popup)
    check(wait_until(lambda: find_named(env, "Schemes popup", s.proc, 0.5) is None), "the popup stayed")

    middle = "https://help.invalid/middle"
    click_target(env, wid, 14, button="2")
    check(wait_until(lambda: recorded(ctx.record).count(middle) == 1),
          f"the middle-click was not handed on: {recorded(ctx.record)}")
    click_target(env, wid, 14, modifier="ctrl")
    check(wait_until(lambda: recorded(ctx.record).count(middle) == 2),
          f"the Ctrl+click was not handed on: {recorded(ctx.record)}")
    click_target(env, wid, 15, button="2")
    own = ctx.stand_in.wait_report("own-opened")
    check(own["href"].endswith("/vantor/own.html"), f"the app's own link opened {own}")
    own_popup = find_named(env, "Own page", s.proc)
    check(own_popup is not None and own_popup != wid, "the app's own link did not open in a window of the app")
    request_close(ctx.display.name, own_popup)

    # The app's page is still there: its links still answer.
    click_target(env, wid, 16)
    tel = 'tel:+49%2030%20%221%22%20--profile%20%22x'
    check(wait_until(lambda: tel in recorded(ctx.record)), f"the phone link was not handed on: {recorded(ctx.record)}")
    check(recorded(ctx.record) == [middle, middle, tel], f"the handler got {recorded(ctx.record)}")
    expect_clean_exit(s, ctx.display.name, wid)


# ---- the page stays where the user is; the offline page only when the host is out of reach -----

OFFLINE_PAGE_SHOWN = "offline page shown"


def start_page_loads(stand_in):
    return stand_in.served["/vantor/"] + stand_in.served["/vantor"]


def check_page_stays(stand_in, start, output, timeout=60):
    """What the stays pages report after the start page's own report `start`: each page marks a few
    seconds later that it is still the one shown, the start page loaded once, no offline page came.
    `output` is what the program has said so far. Returns (start-page loads, offline pages shown)."""
    def same_page(shown, name):
        alive = stand_in.wait_report(name, timeout)
        check(alive["document"] == shown["document"],
              f"{name}: the page at {shown['href']} was replaced (now {alive['href']})")
    same_page(start, "alive-after-download")
    same_page(start, "alive-after-stop")
    same_page(stand_in.wait_report("shown-404", timeout), "alive-404")
    same_page(stand_in.wait_report("shown-401", timeout), "alive-401")
    check(stand_in.served["/vantor/download/report.txt"] == 1 and stand_in.served["/vantor/slow"] == 1,
          f"the export link and the slow page were asked {dict(stand_in.served)}")
    loads, offline = start_page_loads(stand_in), output().count(OFFLINE_PAGE_SHOWN)
    check(loads == 1, f"the start page loaded {loads} times")
    check(offline == 0, f"the offline page showed {offline} times:\n{output()[-1500:]}")
    return loads, offline


def case_stays(ctx):
    """A link that downloads a file, a navigation stopped by window.stop(), a 404 and a 401 with
    WWW-Authenticate: the page stays, the start page loads once, no offline page shows."""
    ctx.stand_in.replacements["__FLOW__"] = "stays"
    config = os.path.join(ctx.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Test Downloads"\n')
    s = ctx.start(ctx.shell, None, "product")
    wid = ctx.window(s)
    start = ctx.stand_in.wait_report("start", 60)
    loads, offline = check_page_stays(ctx.stand_in, start, s.stderr)
    exported = os.path.join(ctx.home, "Test Downloads", "report.txt")
    check(wait_until(lambda: os.path.isfile(exported), 30), "the export link saved no file")
    print(f"counts: start-page loads {loads}, offline pages shown {offline}")
    expect_clean_exit(s, ctx.display.name, wid)


class SystemBus:
    """A system bus of the test's own, with logind played by a stand-in that owns its name."""

    def __init__(self, folder, logind):
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + os.path.join(folder, "system_bus_socket")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        check(self.address, "the test's system bus did not start")
        self.logind = subprocess.Popen([logind], env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.logind.stdout.readline().strip() == "ready", "the logind stand-in did not start")

    def resume(self):
        """logind's PrepareForSleep(true), then (false): the machine slept and is awake again."""
        self.logind.stdin.write("resume\n")
        self.logind.stdin.flush()
        check(self.logind.stdout.readline().strip() == "resumed", "the logind stand-in did not resume")

    def stop(self):
        for process in (self.logind, self.daemon):
            process.kill()
            process.wait()


def colour_box(path, box, colour):
    """Where on screen the pixels of `colour` inside box (x, y, w, h) lie: (x, y, w, h)."""
    x, y, w, h = box
    rgb = "rgb({},{},{})".format(*colour)
    out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-fill", "black",
                          "+opaque", rgb, "-fill", "white", "-opaque", rgb, "-format", "%@", "info:"],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    found = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out.strip())
    check(found, f"no pixels of {rgb} on screen")
    bw, bh, bx, by = map(int, found.groups())
    return x + bx, y + by, bw, bh


def case_stays_recovery(ctx):
    """The host out of reach at start: our page, and Retry brings the app. A resume from sleep on
    the live app does nothing; once the host goes again, the app's own reload meets the offline
    page, and a resume from sleep brings the app back at once."""
    ctx.stand_in.replacements["__FLOW__"] = "recovery"
    bus = SystemBus(ctx.tmp, ctx.logind)
    try:
        s = ctx.start(ctx.shell, None, "product", {"DBUS_SYSTEM_BUS_ADDRESS": bus.address})
        wid = ctx.window(s)
        shown = lambda: s.stderr().count(OFFLINE_PAGE_SHOWN)
        # Shown twice: the back-off's next pause is four seconds, so the click is what brings the app.
        wait_for(lambda: shown() >= 2, 60, "the offline page, twice")
        button = colour_box(screenshot(s.env, ctx.artifacts, "zorvik-offline-retry"), geometry(s.env, wid),
                            RETRY_BUTTON)
        ctx.stand_in.listen()
        x_run(s.env, "xdotool", "mousemove", str(button[0] + button[2] // 2), str(button[1] + button[3] // 2))
        x_run(s.env, "xdotool", "click", "1")
        first = ctx.stand_in.wait_report("start", 30)
        check(start_page_loads(ctx.stand_in) == 1, f"the start page loaded {start_page_loads(ctx.stand_in)} times")

        # A resume on the live app: the page goes on pinging its host, and nothing reloads it.
        bus.resume()
        pings = ctx.stand_in.served["/vantor/ping"]
        wait_for(lambda: ctx.stand_in.served["/vantor/ping"] >= pings + 5, 30, "the app's pings")
        check(start_page_loads(ctx.stand_in) == 1 and "retrying at once" not in s.stderr(),
              "a resume reloaded the live app:\n" + s.stderr()[-1500:])

        before = shown()
        ctx.stand_in.refuse()
        wait_for(lambda: shown() >= before + 2, 60, "the offline page after the app's reload, twice")
        ctx.stand_in.listen()
        bus.resume()
        again = ctx.stand_in.wait_report("start", 30)
        check(again["document"] != first["document"], "the app was not loaded again")
        check("retrying at once: the system resumed" in s.stderr(), "the resume did not retry:\n" + s.stderr()[-1500:])
        check("recovered: " in s.stderr(), "the recovery was not said")
        print(f"counts: start-page loads {start_page_loads(ctx.stand_in)}, offline pages shown {shown()}")
        expect_clean_exit(s, ctx.display.name, wid)
    finally:
        bus.stop()


def case_page_loads(ctx):
    """The backend's page loads on one web view whose hosted address is out of reach, a page's
    navigation asked for while the offline page is on its way, in both orders WebKitGTK produces:
    what the view shows and whether it may reach the program agree, and only a page is loaded."""
    for order in ("before", "after"):
        s = Session(ctx.display.name, ctx.home, [ctx.page_loads, ctx.url, order])
        ctx.sessions.append(s)
        status = s.wait(60)
        said = [line for line in s.stderr().splitlines() if line.startswith("shown ")]
        check(status == 0 and len(said) == 1, f"{order}: status {status}; output:\n{s.stderr()[-2000:]}")
        found = re.fullmatch(r"shown (offline page|page), access (open|closed), page-loaded (\d+)", said[0])
        check(found, f"{order}: {said[0]}")
        page, access, loaded = found.group(1), found.group(2), int(found.group(3))
        check((page == "offline page") == (access == "closed"), f"{order}: {said[0]}")
        check(loaded == (1 if page == "page" else 0), f"{order}: {said[0]}")
        print(f"{order}: {said[0]}")
# ---- the runtime's keys, page full screen, theme, notifications -----------------------------------

def gi_python():
    """A Python with the GObject bindings, which Debian gives its own Python (python3-gi)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import gi"], capture_output=True).returncode == 0:
            return candidate
    raise Failure("no Python with the GObject bindings (python3-gi): run scripts/install-deps.sh")


class WindowManager:
    """openbox on the test's display, for what only a window manager does (full screen,
    maximising, minimising, activating), with no key or mouse bindings of its own, so every key
    reaches the program."""

    def __init__(self, display, folder):
        config = os.path.join(folder, "openbox.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    "<keyboard/><mouse/></openbox_config>\n")
        env = dict(os.environ, DISPLAY=display)
        check(shutil.which("openbox"), "openbox is missing: run scripts/install-deps.sh")
        self.proc = subprocess.Popen(["openbox", "--config-file", config], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        managed = lambda: "window id" in x_run(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        check(poll(managed, 20, give_up=lambda: self.proc.poll() is not None), "openbox did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def start_readable(ctx, binary, url, wrapper="", cwd=None):
    """The program with its widgets readable through the accessibility bus (accessible.py); the
    session bus's address is kept for the reader. `wrapper` runs first in the same session."""
    ctx.bus_file = os.path.join(ctx.tmp, "session-bus")
    script = wrapper + 'printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec "$@"'
    s = Session(ctx.display.name, ctx.home, ["sh", "-c", script, ctx.bus_file, binary, url],
                {"ZORVIK_E2E_PORT": str(ctx.port), "NO_AT_BRIDGE": None}, cwd=cwd)
    ctx.sessions.append(s)
    return s


def accessible(ctx, *query):
    """What accessible.py answers to `query` about the program's widgets."""
    env = dict(os.environ, DISPLAY=ctx.display.name, DBUS_SESSION_BUS_ADDRESS=open(ctx.bus_file).read())
    result = subprocess.run([gi_python(), os.path.join(HERE, "accessible.py"), *query], env=env,
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"accessible.py {' '.join(query)}: {result.stderr[-1500:]}")
    return json.loads(result.stdout)


def find_bar(ctx):
    """Whether the find bar shows, and its count, as a screen reader has them."""
    nodes = accessible(ctx, "nodes")
    shown = any(role == "text" and name == "Find in page" and showing for role, name, showing in nodes)
    counts = [name for role, name, showing in nodes
              if role == "label" and showing and re.fullmatch(r"No matches|.* match(es)?", name)]
    return shown, (counts[0] if counts else None)


def click_at(env, wid, x, y, button="1"):
    left, top, _, _ = geometry(env, wid)
    x_run(env, "xdotool", "mousemove", str(left + x), str(top + y))
    x_run(env, "xdotool", "click", button)


def case_keys_find(ctx):
    """Ctrl+F opens the find bar, which counts the matches in the page as the text changes;
    Escape closes it; on a Cyrillic layout the same key does the same. In a field that keeps
    Ctrl+F for itself, the key is the page's."""
    s = start_readable(ctx, ctx.harness, ctx.url + "shortcuts.html")
    wid, env = ctx.window(s), s.env
    ctx.stand_in.wait_report("loaded")
    click_at(env, wid, 100, 155)  # the page's own field
    x_run(env, "xdotool", "key", "ctrl+f")
    x_run(env, "xdotool", "type", "x")
    typed = ctx.stand_in.wait_report("typed")
    check(typed["value"] == "x" and "ctrl+f kept" in typed["keys"], f"the field saw {typed}")
    check(find_bar(ctx) == (False, None), f"the find bar opened for a key the page kept: {find_bar(ctx)}")

    click_at(env, wid, 700, 500)
    x_run(env, "xdotool", "key", "ctrl+f")
    check(poll(lambda: find_bar(ctx)[0], 20), "Ctrl+F opened no find bar")
    for typed, count in (("needle", "3 matches"), (" and", "1 match"), ("zz", "No matches")):
        x_run(env, "xdotool", "type", typed)
        check(poll(lambda: find_bar(ctx)[1] == count, 20),
              f"after typing {typed!r} the find bar says {find_bar(ctx)}, not {count!r}")
        if count == "3 matches":
            screenshot(env, ctx.artifacts, "harness-find-bar")
    x_run(env, "xdotool", "key", "Escape")
    check(poll(lambda: not find_bar(ctx)[0], 20), "Escape left the find bar open")

    # On a Cyrillic layout beside the Latin one, Ctrl+F is the key that types "f" on the other.
    x_run(env, "setxkbmap", "-layout", "us,ru")
    x_run(env, "xdotool", "key", "ctrl+Cyrillic_a")
    check(poll(lambda: find_bar(ctx)[0], 20), "Ctrl+F on the Cyrillic layout opened no find bar")
    x_run(env, "xdotool", "key", "Escape")
    check(poll(lambda: not find_bar(ctx)[0], 20), "Escape left the find bar open")
    expect_clean_exit(s, ctx.display.name, wid)


def case_keys_navigation(ctx):
    """F5 and Ctrl+R reload; the mouse's side buttons, Alt+Left and Alt+Right go back and
    forward. In a field that keeps Alt+Left for itself, the key is the page's."""
    s = ctx.start(ctx.harness, ctx.url + "shortcuts.html", "harness")
    wid, env = ctx.window(s), s.env
    check(ctx.stand_in.wait_report("loaded") == {"step": "1", "loads": 1}, "first load")
    click_at(env, wid, 700, 500)
    steps = [(("key", "F5"), "1"), (("key", "ctrl+r"), "1"), (("link",), "2"),
             (("click", "8"), "1"), (("click", "9"), "2"), (("key", "alt+Left"), "1"),
             (("key", "alt+Right"), "2")]
    for loads, (action, step) in enumerate(steps, start=2):
        if action == ("link",):
            click_at(env, wid, 60, 200)
        else:
            x_run(env, "xdotool", *action)
        loaded = ctx.stand_in.wait_report("loaded")
        check(loaded == {"step": step, "loads": loads}, f"after {action} the page loaded {loaded}")
    click_at(env, wid, 100, 155)
    x_run(env, "xdotool", "key", "alt+Left")
    x_run(env, "xdotool", "type", "x")
    typed = ctx.stand_in.wait_report("typed")
    check("alt+ArrowLeft kept" in typed["keys"], f"the field saw {typed}")
    # Had Alt+Left gone back, this would reload step 1.
    x_run(env, "xdotool", "key", "F5")
    loaded = ctx.stand_in.wait_report("loaded")
    check(loaded == {"step": "2", "loads": len(steps) + 2}, f"a key the page kept went back: {loaded}")
    expect_clean_exit(s, ctx.display.name, wid)


def case_keys_print(ctx):
    """Ctrl+P opens GTK's print dialog, which offers Print to File; printing to a file writes
    the page there."""
    folder = os.path.join(ctx.tmp, "work")
    os.makedirs(folder)
    s = start_readable(ctx, ctx.harness, ctx.url + "shortcuts.html", cwd=folder)
    wid, env = ctx.window(s), s.env
    ctx.stand_in.wait_report("loaded")
    click_at(env, wid, 700, 500)
    x_run(env, "xdotool", "key", "ctrl+p")
    dialog = find_named(env, "Print", s.proc)
    check(dialog is not None, f"Ctrl+P opened no print dialog; output: {s.stderr()[-1500:]}")
    printer = poll(lambda: accessible(ctx, "extents", "table cell", "Print to File"), 20)
    check(printer, "the print dialog offers no Print to File")
    screenshot(env, ctx.artifacts, "harness-print-dialog")
    x_run(env, "xdotool", "mousemove", str(printer[0] + printer[2] // 2), str(printer[1] + printer[3] // 2))
    x_run(env, "xdotool", "click", "1")
    x_run(env, "xdotool", "key", "Return")  # the dialog's default button: Print
    pdf = os.path.join(folder, "output.pdf")  # GTK's default name, in the working folder

    def printed():
        if not os.path.isfile(pdf):
            return False
        with open(pdf, "rb") as f:
            data = f.read()
        return data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF")
    check(poll(printed, 60), f"no PDF printed; the folder holds {os.listdir(folder)}")
    check(poll(lambda: viewable_window(env, "--name", "^Print$") is None, 20), "the print dialog stayed open")
    expect_clean_exit(s, ctx.display.name, wid)


def net_wm_state(env, wid):
    return x_run(env, "xprop", "-id", wid, "_NET_WM_STATE").stdout


def page_fullscreen_and_back(ctx, env, wid, maximised):
    """Puts the page's stage full screen and takes it out again: the window covers the screen,
    then is where and as it was."""
    before = geometry(env, wid)
    click_at(env, wid, 150, 100)
    check(ctx.stand_in.wait_report("fullscreen") == {"element": "stage"}, "the stage did not go full screen")
    covers = lambda: geometry(env, wid) == (0, 0) + SCREEN and "_NET_WM_STATE_FULLSCREEN" in net_wm_state(env, wid)
    check(poll(covers, 20), f"full screen: {geometry(env, wid)}, {net_wm_state(env, wid)}")
    screenshot(env, ctx.artifacts, "harness-page-fullscreen" + ("-maximised" if maximised else ""))
    x_run(env, "xdotool", "key", "Escape")
    check(ctx.stand_in.wait_report("fullscreen") == {"element": None}, "Escape did not end full screen")
    restored = lambda: (geometry(env, wid) == before and
                        ("_NET_WM_STATE_MAXIMIZED_VERT" in net_wm_state(env, wid)) == maximised)
    check(poll(restored, 20), f"after full screen: {geometry(env, wid)}, {net_wm_state(env, wid)}, "
                              f"before {before}")


def case_window_fullscreen(ctx):
    """A page element's full screen makes the window cover the screen and gives it back as it
    was, from its normal and from its maximised state (WebKitGTK's own handling)."""
    ctx.window_manager = WindowManager(ctx.display.name, ctx.tmp)
    s = ctx.start(ctx.harness, ctx.url + "fullscreen.html", "harness")
    wid = ctx.window(s)
    ctx.stand_in.wait_report("loaded")
    page_fullscreen_and_back(ctx, s.env, wid, maximised=False)
    expect_clean_exit(s, ctx.display.name, wid)

    record = '{"label":"maximised","title":"maximised","maximized":true}'
    s = Session(ctx.display.name, ctx.home, [ctx.harness, ctx.url + "fullscreen.html", record],
                {"ZORVIK_E2E_PORT": str(ctx.port)})
    ctx.sessions.append(s)
    wid = find_named(s.env, "maximised", s.proc)
    check(wid is not None, f"no maximised window; output: {s.stderr()[-1500:]}")
    ctx.stand_in.wait_report("loaded")
    check(poll(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in net_wm_state(s.env, wid), 20), "not maximised")
    page_fullscreen_and_back(ctx, s.env, wid, maximised=True)
    expect_clean_exit(s, ctx.display.name, wid)


THEME_RECORDS = [  # the widths tell the pages apart
    '{"label":"dark","title":"dark","theme":"dark","width":400,"height":300}',
    '{"label":"light","title":"light","theme":"light","width":500,"height":300}',
    '{"label":"system","title":"system","width":600,"height":300}',
]


def case_window_theme(ctx):
    """`theme` asks for the dark or light variant of one window's frame (_GTK_THEME_VARIANT) and
    no other's; without it the window follows the system. Pages follow the system either way."""
    settings = os.path.join(ctx.home, ".config", "gtk-3.0")
    os.makedirs(settings)
    for system_dark in (False, True):
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write(f"[Settings]\ngtk-application-prefer-dark-theme={int(system_dark)}\n")
        s = Session(ctx.display.name, ctx.home, [ctx.harness, ctx.url + "theme.html"] + THEME_RECORDS,
                    {"ZORVIK_E2E_PORT": str(ctx.port)})
        ctx.sessions.append(s)
        expected = {"dark": True, "light": False, "system": system_dark}
        for label, dark in expected.items():
            wid = find_named(s.env, label, s.proc)
            check(wid is not None, f"no window {label}; output: {s.stderr()[-1500:]}")
            variant = lambda: x_run(s.env, "xprop", "-id", wid, "_GTK_THEME_VARIANT").stdout
            check(poll(lambda: ('"dark"' in variant()) == dark, 10),
                  f"system {'dark' if system_dark else 'light'}, window {label}: {variant().strip()}")
        schemes = sorted((r["width"], r["dark"]) for r in (ctx.stand_in.wait_report("scheme") for _ in range(3)))
        check(schemes == [(400, system_dark), (500, system_dark), (600, system_dark)],
              f"system {'dark' if system_dark else 'light'}: the pages' colour schemes {schemes}")
        s.kill()


def case_window_notification(ctx):
    """A click on a page's desktop notification brings the minimised window back to the front."""
    ctx.window_manager = WindowManager(ctx.display.name, ctx.tmp)
    record = os.path.join(ctx.tmp, "notifications.txt")
    server = f'"{gi_python()}" "{os.path.join(HERE, "notification_server.py")}" "{record}" & '
    s = start_readable(ctx, ctx.harness, ctx.url + "notification.html", wrapper=server)
    wid, env = ctx.window(s), s.env
    ctx.stand_in.wait_report("loaded")
    check(poll(lambda: os.path.exists(record) and "ready" in open(record).read(), 20),
          "the notification stand-in did not start")
    click_at(env, wid, 100, 50)
    dialog = find_named(env, PERMISSION_DIALOG, s.proc)
    check(dialog is not None, f"no permission dialog; output: {s.stderr()[-1500:]}")
    answer_dialog(env, dialog, "alt+a")
    check(ctx.stand_in.wait_report("permission") == "granted", "notifications were not allowed")
    x_run(env, "xdotool", "windowminimize", "--sync", wid)
    check(ctx.stand_in.wait_report("visibility") == "hidden", "minimised, the page is not hidden")
    ctx.stand_in.wait_report("clicked")
    check(ctx.stand_in.wait_report("visibility") == "visible", "the window stayed minimised")
    state = x_run(env, "xprop", "-id", wid, "WM_STATE", "_NET_WM_STATE").stdout
    check("Normal" in state and "HIDDEN" not in state, f"the window is not back: {state}")
    check(poll(lambda: x_run(env, "xdotool", "getactivewindow").stdout.strip() == wid, 10),
          "the window was not brought to the front")
    said = open(record).read()
    check("shown while minimised" in said, f"the notification service got {said}")
    expect_clean_exit(s, ctx.display.name, wid)


SPELLING_MARK = (0xFF, 0x00, 0x00)  # WebKitGTK's wavy underline is drawn in pure red


def case_window_spelling(ctx):
    """A misspelt word typed into the page is marked, in the locale's language (American English
    for the C locale the tests run in)."""
    locale = {"LANG": "C.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None}
    s = ctx.start(ctx.harness, ctx.url + "spelling.html", "harness", locale)
    wid, env = ctx.window(s), s.env
    ctx.stand_in.wait_report("loaded")
    click_at(env, wid, 60, 40)
    x_run(env, "xdotool", "type", "a wrold ")
    ctx.stand_in.wait_report("typed", accept=lambda text: text == "a wrold ")
    box = geometry(env, wid)
    marked = colour_on_screen(env, ctx.artifacts, "harness-spelling", box, SPELLING_MARK, 10)
    check(marked >= 10, f"the misspelt word is not marked ({marked} pixels of the mark's red)")
    expect_clean_exit(s, ctx.display.name, wid)


DARK_RETRY_BUTTON = (0xE6, 0xEA, 0xEC)  # the dark offline page's Retry button
DARK_BACKGROUND = (0x15, 0x19, 0x1C)


def case_product_offline_dark(ctx):
    """With the system's dark preference the offline page is dark."""
    settings = os.path.join(ctx.home, ".config", "gtk-3.0")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
    s = ctx.start(ctx.shell, None, "product")
    wid = find_window(s.env, "Orvane Window", 30, s.proc)
    check(wid is not None, f"no window; output: {s.stderr()[-2000:]}")
    box = geometry(s.env, wid)
    count = colour_on_screen(s.env, ctx.artifacts, "zorvik-offline-dark", box, DARK_RETRY_BUTTON, 2001)
    check(count > 2000, f"no dark offline page with its Retry button ({count} pixels of its colour)")
    shot = os.path.join(ctx.artifacts, "zorvik-offline-dark.png")
    background = colour_count(shot, box, DARK_BACKGROUND)
    check(background > box[2] * box[3] // 2, f"the offline page's background is not dark ({background} pixels)")
    expect_clean_exit(s, ctx.display.name, wid)


class Context:
    def __init__(self, args):
        self.shell, self.harness = args.shell, args.harness
        self.drag_source = args.drag_source
        self.realisation = args.realisation
        self.page_loads, self.logind = args.page_loads, args.logind
        self.artifacts = args.artifacts
        self.tmp = tempfile.mkdtemp(prefix="zorvik-e2e-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.sessions = []
        self.window_manager = None
        self.display = Display()
        self.cert, self.key, self.desktop_entry = args.cert, args.key, args.desktop_entry
        # A port of this run's own, held from the start. The offline case's stand-in starts
        # listening later; the Wayland case's never does, so the program finds its host down.
        self.stand_in = StandIn(0, args.cert, args.key, os.path.join(PAGES, args.case.split("_")[0]),
                                listening=args.case not in ("product_offline", "product_offline_dark",
                                                            "wayland", "realisation", "stays_recovery",
                                                            "page_loads"))
        self.port = self.stand_in.port
        self.url = f"https://localhost:{self.port}/vantor/"

    def start(self, binary, url, _kind, extra_env=None):
        argv = [binary] + ([url] if url else [])
        s = Session(self.display.name, self.home, argv, dict(extra_env or {}, ZORVIK_E2E_PORT=str(self.port)))
        self.sessions.append(s)
        return s

    def session_env(self, s):
        return s.env

    def window(self, s):
        wid = find_window(s.env, "Orvane Window", 30, s.proc)
        check(wid is not None, f"no window appeared; output: {s.stderr()[-2000:]}")
        return wid

    def check_product(self, r):
        for command in ("plugin:app|version", "plugin:window|title"):
            check(r["invoke"].get(command) == f"Command {command} not allowed by ACL",
                  f"invoke {command}: {r['invoke'].get(command)}")
        check(r["invoke"].get("foo") == "Command foo not allowed by ACL", f"invoke foo: {r['invoke']}")
        check(r["early"]["internals"] and r["early"]["isOrvane"], f"globals: {r['early']}")
        check(r["key"]["seen"], f"the invoke key was not observed: {r['key']}")
        check(not r["key"]["holders"], f"globals holding the key: {r['key']['holders']}")

    def check_local(self, r):
        origin = f"https://localhost:{self.port}"
        for path, kind in (("/", "text/html"), ("/logo.svg", "image/svg+xml"),
                           ("/no/such/page?x=1", "text/html")):
            got = r["local"][path]
            check(got["status"] == 200 and got["type"] == kind and got["allow"] == origin
                  and got["body"].startswith("<!doctype html>") and "Lunavel" in got["body"],
                  f"local {path}: {got}")

    def close(self):
        for s in self.sessions:
            if s.proc.poll() is None:
                s.kill()
        if self.stand_in:
            self.stand_in.stop()
        if getattr(self, "popup_site", None):
            self.popup_site.stop()
        if getattr(self, "frame_site", None):
            self.frame_site.stop()
        if self.window_manager:
            self.window_manager.stop()
        self.display.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)


CASES = {"window": case_window, "keys": case_keys, "drop": case_drop, "bridge": case_bridge, "data": case_data, "close": case_close,
         "product": case_product, "product_page": case_product_page,
         "product_offline": case_product_offline, "product_crash": case_product_crash,
         "product_log": case_product_log,
         "wayland": case_wayland, "records": case_records, "realisation": case_realisation,
         "links": case_links, "links_download": case_links_download,
         "links_permission": case_links_permission, "links_schemes": case_links_schemes,
         "keys_find": case_keys_find,
         "keys_navigation": case_keys_navigation, "keys_print": case_keys_print,
         "window_fullscreen": case_window_fullscreen, "window_theme": case_window_theme,
         "window_notification": case_window_notification, "window_spelling": case_window_spelling,
         "product_offline_dark": case_product_offline_dark, "prompts": case_prompts,
         "downloads": case_downloads, "stays": case_stays, "stays_recovery": case_stays_recovery,
         "page_loads": case_page_loads}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("--shell", "--harness", "--cert", "--key", "--artifacts"):
        parser.add_argument(option, required=True)
    parser.add_argument("--drag-source", default="")
    parser.add_argument("--desktop-entry", default="")
    parser.add_argument("--realisation", default="")
    parser.add_argument("--page-loads", default="")
    parser.add_argument("--logind", default="")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo", "import", "dbus-run-session"):
        if not shutil.which(tool):
            print(f"missing tool {tool}: run scripts/install-deps.sh", file=sys.stderr)
            return 1
    ctx = Context(args)
    try:
        CASES[args.case](ctx)
    except (Failure, TimedOut) as failure:
        print(f"FAIL {args.case}: {failure}", file=sys.stderr)
        for s in ctx.sessions:
            print("--- program output ---\n" + s.stderr()[-3000:], file=sys.stderr)
        return 1
    finally:
        ctx.close()
    print(f"PASS {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
