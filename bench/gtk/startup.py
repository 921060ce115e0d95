#!/usr/bin/env python3
"""Start-up benchmark of the GTK shell (a measurement, not a test). Under its own Xvfb and session
bus, it starts the shell and a minimal WebKitGTK program of ours on the same page of a local HTTPS
stand-in, alternately, each time with a fresh home, and prints: time to the window being mapped,
time to the page's first script reporting back, resident memory (the program alone and with its
WebKit processes), each as a median and as a ratio to the reference. Then the calls per second a
page reaches through the "ipc" scheme.

  bench/gtk/startup.py [--build build/default] [--runs 7]
"""
import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_gtk"))
import e2e  # noqa: E402  (the stand-in server and the display)


class MapWatcher:
    """Reports top-level windows being mapped, from the X server's own events."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), 1 << 19)  # SubstructureNotify
        self.x.XFlush(self.dpy)
        self.event = (ctypes.c_long * 24)()

    def mapped(self):
        """True once a window that is not override-redirect has been mapped since the last call."""
        seen = False
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)
            # XMapEvent: type, serial, send_event, display, event, window, override_redirect
            if ctypes.c_int.from_buffer(self.event).value == 19 and self.event[6] & 0xFFFFFFFF == 0:
                seen = True
        return seen


def tree_rss_kib(pid):
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass

    def rss(p):
        try:
            for line in open(f"/proc/{p}/status"):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    own, total, stack = rss(pid), 0, [pid]
    while stack:
        p = stack.pop()
        total += rss(p)
        stack.extend(children.get(p, []))
    return own, total


def one_run(argv, display, stand_in, watcher):
    home = tempfile.mkdtemp(prefix="zorvik-bench-")
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="1", GIO_USE_VFS="local",
               GSETTINGS_BACKEND="memory", WEBKIT_DISABLE_DMABUF_RENDERER="1")
    env.pop("XDG_DATA_HOME", None)
    while not stand_in.reports.empty():
        stand_in.reports.get()
    watcher.mapped()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    mapped = loaded = None
    deadline = start + 60
    while (mapped is None or loaded is None) and time.monotonic() < deadline:
        if mapped is None and watcher.mapped():
            mapped = time.monotonic() - start
        if loaded is None and not stand_in.reports.empty():
            name, _ = stand_in.reports.get()
            if name == "loaded":
                loaded = time.monotonic() - start
        time.sleep(0.002)
    time.sleep(1.5)
    rss = tree_rss_kib(proc.pid)
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    shutil.rmtree(home, ignore_errors=True)
    if mapped is None or loaded is None:
        raise RuntimeError(f"{argv[0]}: no window or no page within 60 s")
    return mapped, loaded, rss


def ipc_rate(argv, display, stand_in):
    home = tempfile.mkdtemp(prefix="zorvik-bench-")
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="1", GIO_USE_VFS="local",
               GSETTINGS_BACKEND="memory", WEBKIT_DISABLE_DMABUF_RENDERER="1")
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        return stand_in.wait_report("ipc", 60)
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--port", type=int, default=47443)
    args = parser.parse_args()
    e2e_dir = os.path.join(args.build, "tests", "e2e_gtk")
    shell = os.path.join(e2e_dir, "zorvik_e2e")
    harness = os.path.join(e2e_dir, "zorvik_shell_harness")
    cert, key = os.path.join(e2e_dir, "stand-in-cert.pem"), os.path.join(e2e_dir, "stand-in-key.pem")
    reference = os.path.join(args.build, "bench", "gtk", "zorvik_gtk_reference")
    url = f"https://localhost:{args.port}/vantor/"

    display = e2e.Display()
    stand_in = e2e.StandIn(args.port, cert, key, os.path.join(HERE, "pages"))
    try:
        watcher = MapWatcher(display.name)
        programs = {"zorvik": [shell], "reference": [reference, url, cert]}
        results = {name: [] for name in programs}
        one_run(programs["reference"], display.name, stand_in, watcher)  # warm the file cache
        for _ in range(args.runs):
            for name, argv in programs.items():
                results[name].append(one_run(argv, display.name, stand_in, watcher))

        def median(name, pick):
            return statistics.median(pick(r) for r in results[name])

        rows = [("window mapped (ms)", lambda r: r[0] * 1000), ("page loaded (ms)", lambda r: r[1] * 1000),
                ("RSS, program (MiB)", lambda r: r[2][0] / 1024),
                ("RSS, with WebKit processes (MiB)", lambda r: r[2][1] / 1024)]
        print(f"start-up, median of {args.runs} runs each (fresh home every run)")
        print(f"{'':34}{'zorvik':>10}{'reference':>11}{'ratio':>8}")
        for label, pick in rows:
            ours, ref = median("zorvik", pick), median("reference", pick)
            print(f"{label:34}{ours:10.1f}{ref:11.1f}{ours / ref:8.3f}")

        for label, argv in (("ipc scheme, harness echo", [harness, url + "?ipc=echo"]),):
            rate = ipc_rate(argv, display.name, stand_in)
            print(f"{label}: {rate['sequential']:.0f} calls/s sequential, "
                  f"{rate['concurrent']:.0f} calls/s with 100 in flight")
    finally:
        stand_in.stop()
        display.stop()


if __name__ == "__main__":
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or not os.environ.get("ZORVIK_BENCH_BUS"):
        os.environ["ZORVIK_BENCH_BUS"] = "1"
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    main()
