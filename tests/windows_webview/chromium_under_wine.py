#!/usr/bin/env python3
"""The real Windows executables under wine on Xvfb, on the stand-in runtime whose engine is the
Linux Chromium, against the end-to-end stand-in for the maker's host (tests/e2e_gtk): what the
hosted page reports when the Windows program's own WebView2 layer carries it in a real engine.
The product's compiled-in host is mapped to the stand-in by browser arguments, as the README
describes. Each case has its own display, wine prefix and host port, so cases run side by side.

  chromium_under_wine.py <case> --bin DIR --runtime EmbeddedBrowserWebView.dll

--bin is the mingw build folder (zorvik.exe, zorvik-selfcheck.exe); the runtime's browser process
(msedgewebview2.exe) is taken from beside the runtime's DLL. Each case runs in a wine session of
its own (tests/support/wine.py). Exit status 77 (skipped) when the Windows build is not set up at
all."""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e_gtk"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from e2e import PAGES, Failure, StandIn, check, geometry, request_close, viewable_window, x_run  # noqa: E402
from poll import poll  # noqa: E402
from webview_under_wine import VERSION, Wine, unescape  # noqa: E402

SKIP = 77
MAKER_HOST = "quorin.site"  # the product's compiled-in host (its address: https://quorin.site/vantor/)
DATA_FOLDER = "site.quorin.desktop"
REFUSED = "Command {} not allowed by ACL"


def certificate(folder):
    """A test certificate and the base64 SHA-256 of its public key, which the browser is told to
    trust whatever names it carries."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,DNS:" + MAKER_HOST,
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
    public = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                            capture_output=True, timeout=30).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public, check=True,
                         capture_output=True, timeout=30).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, check=True,
                            capture_output=True, timeout=30).stdout
    spki = subprocess.run(["base64", "-w0"], input=digest, check=True, capture_output=True,
                          timeout=30).stdout.decode().strip()
    return cert, key, spki


class Program:
    """One run of a Windows executable, alone in an empty folder, with what it printed."""

    def __init__(self, machine, exe, work, extra_env):
        self.folder = tempfile.mkdtemp(prefix="run-", dir=work)
        target = os.path.join(self.folder, os.path.basename(exe))
        shutil.copy(exe, target)
        self.record = os.path.join(self.folder, "record.txt")
        self.out_path, self.err_path = os.path.join(self.folder, "out"), os.path.join(self.folder, "err")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.proc = machine.start(target, extra_env=dict(extra_env, ZORVIK_STANDIN_RECORD="Z:" + self.record),
                                      cwd=self.folder, stdout=out, stderr=err)

    def output(self):
        read = lambda path: open(path, encoding="utf-8", errors="replace").read()
        return read(self.out_path), read(self.err_path)

    def records(self, kind):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8", errors="replace") as f:
            fields = [[unescape(x) for x in line.rstrip("\n").split("\t")] for line in f]
        return [f[1:] for f in fields if f[0] == kind]

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s")

    def said(self):
        """The end of what the program wrote to standard error, for a failure's message."""
        return "; the program said:\n" + self.output()[1][-2000:]

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def processes():
    """pid -> (parent pid, arguments) of every process."""
    table = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                table[int(pid)] = (parent, f.read().decode(errors="replace").split("\0"))
        except (OSError, IndexError, ValueError):
            pass
    return table


class Case:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="zorvik-chromium-")
        self.cert, self.key, spki = certificate(self.work)
        self.machine = Wine(os.path.join(self.work, "wine"))
        self.runtime = self.machine.install_runtime("user", "Stable", VERSION, args.runtime)
        # Its browser process sits in the version folder, as the runtime's own does.
        shutil.copy(os.path.join(os.path.dirname(args.runtime), "msedgewebview2.exe"),
                    self.machine.drive_c(*self.runtime.split("\\")[1:]))
        self.stand_in = None
        self.programs = []
        self.spki = spki
        self.page_set = "product"

    def serve(self, page_set, pages=PAGES):
        if self.stand_in:
            self.stand_in.stop()
        self.stand_in = StandIn(0, self.cert, self.key, os.path.join(pages, page_set))
        return self.stand_in

    def browser_arguments(self):
        # The maker's host is the stand-in, whose certificate the browser trusts by its key.
        return (f'"--host-resolver-rules=MAP {MAKER_HOST}:443 127.0.0.1:{self.stand_in.port}" '
                f"--ignore-certificate-errors-spki-list={self.spki}")

    def start(self, exe):
        program = Program(self.machine, exe, self.work,
                          {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": self.browser_arguments()})
        self.programs.append(program)
        return program

    def profile(self):
        """The browser profile in the program's data folder, as Linux sees it."""
        found = glob.glob(self.machine.drive_c("users", "*", "AppData", "Local", DATA_FOLDER, "EBWebView"))
        check(found, "no browser profile in the data folder")
        return found[0]

    def browser_processes(self, profile):
        """The browser's main process on `profile`, and all processes below it."""
        table = processes()
        profile = os.path.realpath(profile)
        on_profile = lambda args: any(a.startswith("--user-data-dir=") and
                                      os.path.realpath(a.split("=", 1)[1]) == profile for a in args)
        main = [pid for pid, (_, args) in table.items()
                if on_profile(args) and not any(a.startswith("--type=") for a in args)
                and "chromium-watch" not in args]
        below = set(main)
        grew = True
        while grew:
            grew = False
            for pid, (parent, _) in table.items():
                if parent in below and pid not in below:
                    below.add(pid)
                    grew = True
        return main, {pid: " ".join(table[pid][1]) for pid in below if pid in table}

    def window(self, program, timeout=60):
        wid = poll(lambda: viewable_window(self.machine.env, "--name", "^Zorvik$"), timeout, interval=0.3,
                   give_up=lambda: program.proc.poll() is not None)
        if not wid:
            raise Failure("no window titled Zorvik appeared" + program.said())
        return wid

    def close_and_expect_clean_exit(self, program, wid):
        """The user closes the window: the program ends with status 0 and takes the browser along."""
        profile = self.profile()
        request_close(self.machine.env["DISPLAY"], wid)
        status = program.wait(60)
        check(status == 0, f"exit status {status} after closing the window, not 0" + program.said())
        poll(lambda: not self.browser_processes(profile)[1], 30, interval=0.3)
        check(not self.browser_processes(profile)[1],
              f"browser processes left behind: {self.browser_processes(profile)[1]}")

    def report(self, name, program, timeout=120):
        try:
            return self.stand_in.wait_report(name, timeout)
        except Failure as e:
            raise Failure(str(e) + program.said())

    def close(self):
        for program in self.programs:
            program.kill()
        if self.stand_in:
            self.stand_in.stop()
        self.machine.close()
        shutil.rmtree(self.work, ignore_errors=True)


def page_check(name, got, wanted):
    check(got == wanted, f"{name}: the page reported {json.dumps(got)}, not {json.dumps(wanted)}")


def check_product_report(case, r):
    """What the hosted page reports of the bridge, the transport and the local origin."""
    page_check("page scripts before the page's own", r["early"], {"internals": True, "isOrvane": True})
    for command in ("plugin:app|version", "plugin:window|title", "foo"):
        page_check(f"invoke {command}", r["invoke"].get(command), REFUSED.format(command))
    # Those calls went as requests to http://ipc.localhost, not by message posting.
    calls = [u for u in r["ipcRequests"] if u.startswith("http://ipc.localhost/")]
    check(len(calls) >= 3, f"the calls did not go to http://ipc.localhost: {r['ipcRequests']}")
    for path, kind in (("/", "text/html"), ("/logo.svg", "image/svg+xml"), ("/no/such/page?x=1", "text/html")):
        got = r["local"][path]
        check(got.get("status") == 200 and got.get("type") == kind and got.get("body", "").startswith("<!doctype html>")
              and "Lunavel" in got.get("body", ""),
              f"http://orvane.localhost{path}: the page reported {json.dumps(got)[:500]}")
    page_check("GET on the ipc scheme", r["raw"]["get"],
               {"status": 405, "type": "text/plain", "body": "only POST and OPTIONS are allowed"})
    page_check("a request with a wrong key", r["raw"]["text"], {"error": "timeout"})
    page_check("a callback id with a letter", r["raw"]["letter"],
               {"status": 500, "type": "text/plain", "body": "Orvane callback header value must be a numeric string"})
    page_check("a message with a wrong key", r["wrongKeyMessage"], "no answer")


def case_page(case):
    """The hosted page on the real program: globals first, refusals over http://ipc.localhost,
    the local origin, nothing in other frames, message posting once a fetch fails, and an end with
    status 0 when the window is closed."""
    case.serve("product")
    program = case.start(os.path.join(case.args.bin, "zorvik.exe"))
    wid = case.window(program)
    r = case.report("product", program)
    check_product_report(case, r)
    # The stand-in runtime saw the same calls as intercepted requests, answered by the program.
    posts = [rec for rec in program.records("request") if rec[1] == "POST"]
    check(any(rec[2] == "http://ipc.localhost/plugin%3Aapp%7Cversion" for rec in posts),
          f"no intercepted POST to the ipc scheme: {posts}")
    nothing = {"internals": "undefined", "ipc": "undefined", "channel": "undefined"}
    page_check("the frame sees", case.report("frame", program), nothing)
    # CORS is the engine's: the program answered the other site's frame, which may not read it.
    page_check("the other site's frame sees", case.report("frame-cross", program), {**nothing, "local": "refused"})
    asked = [r[0] for r in program.records("request") if r[2] == "http://orvane.localhost/from-another-site"]
    answers = [r for r in program.records("response") if r[0] in asked]
    check(answers and "Access-Control-Allow-Origin: https://quorin.site\n" in answers[0][3],
          f"the program did not answer the frame's request: {answers}")
    # The frame of another site is a target of its own: it got the page scripts all the same.
    scripts = str(len(program.records("script")))
    check(any(r[1] == scripts for r in program.records("frame-scripts")),
          f"the other site's frame did not get the {scripts} page scripts: {program.records('frame-scripts')}")
    fallback = case.report("fallback", program)
    check(any(v.startswith("http://ipc.localhost/") for v in fallback["violations"]),
          f"the fetch to the ipc scheme was not refused: {fallback}")
    for command in ("plugin:app|version", "plugin:window|title"):
        page_check(f"after a failed fetch, invoke {command}", fallback["calls"].get(command),
                   REFUSED.format(command))
    case.close_and_expect_clean_exit(program, wid)


def case_crash(case):
    """A renderer killed under the running program brings the page back by a reload; the browser
    killed, or its browser process ended from Windows, brings it back in a web view made again."""
    case.serve("product")
    program = case.start(os.path.join(case.args.bin, "zorvik.exe"))
    wid = case.window(program)
    case.report("product", program)
    case.report("fallback", program)
    profile = case.profile()
    _, family = case.browser_processes(profile)
    renderers = [pid for pid, cmd in family.items() if "--type=renderer" in cmd]
    check(renderers, f"no renderer among {family}")
    for pid in renderers:
        os.kill(pid, signal.SIGKILL)
    fallback = case.report("fallback", program)
    page_check("after the reload, invoke plugin:app|version", fallback["calls"].get("plugin:app|version"),
               REFUSED.format("plugin:app|version"))
    check("the page's renderer failed; the page is reloaded" in program.output()[1],
          "the reload was not said" + program.said())
    main, _ = case.browser_processes(profile)
    check(main, "no browser process")
    for pid in main:
        os.kill(pid, signal.SIGKILL)
    check_product_report(case, case.report("product", program))
    check("the browser process failed; the web view is made again" in program.output()[1],
          "the new web view was not said" + program.said())
    # The browser process as Windows knows it (get_BrowserProcessId), ended from Windows.
    ended = case.machine.wine("taskkill", "/F", "/IM", "msedgewebview2.exe")
    check(ended.returncode == 0, f"taskkill: {ended.stdout} {ended.stderr}")
    case.report("product", program)
    check(program.output()[1].count("the browser process failed") == 2,
          "the second browser failure was not said" + program.said())
    check(program.proc.poll() is None,
          f"the program ended with its browser (status {program.proc.poll()})" + program.said())
    case.close_and_expect_clean_exit(program, wid)


def case_close(case):
    """A page that calls window.close() removes its web view; the window stays until its user
    closes it, and the program then ends with status 0."""
    case.serve("close", os.path.join(HERE, "pages"))
    program = case.start(os.path.join(case.args.bin, "zorvik.exe"))
    wid = case.window(program)
    case.report("closing", program)
    poll(lambda: program.records("controller-closed"), 30, interval=0.3)
    check(program.records("window-close-requested"),
          "the page reported that it calls window.close(), which did not reach the program")
    check(program.records("controller-closed") == [["by-program"]],
          f"the program did not close its web view: {program.records('controller-closed')}" + program.said())
    # Nothing follows to wait for: a program that ends with its web view gets two seconds to do so.
    poll(lambda: program.proc.poll() is not None, 2)
    check(program.proc.poll() is None,
          f"the program ended with its web view (status {program.proc.poll()})" + program.said())
    check("IsViewable" in x_run(case.machine.env, "xwininfo", "-id", wid).stdout, "the window went with the page")
    case.close_and_expect_clean_exit(program, wid)


def case_data(case):
    """The data folder is the browser's profile: a cookie and storage set in one run are there in
    the next."""
    case.serve("data")
    for run, wanted in ((1, None), (2, "zorvik_e2e=persisted")):
        program = case.start(os.path.join(case.args.bin, "zorvik.exe"))
        wid = case.window(program)
        r = case.report("data", program)
        if wanted is None:
            check("zorvik_e2e" not in r["cookie"], f"a cookie before it was set: {r}")
        else:
            check(wanted in r["cookie"] and r["storage"] == "kept", f"run {run} lost the data: {r}")
        case.report("data-set", program)
        case.close_and_expect_clean_exit(program, wid)


# What only a page engine answers, and the recovery after the browser process ends: on this
# runtime they pass, where the stand-in without an engine can only report the page's silence.
ENGINE_CHECKS = ("https local origin serves the page", "script order", "bridge answers the page",
                 "window.open handled (one event, no new window)", "popup width and height in their slots",
                 "header block", "web view made again after the browser process ended",
                 "page back after the browser process ended (scripts and bridge)")
# The headless browser draws nowhere, so the page's window under the host is this runtime's own,
# made in the program's process, and takes the program's drop target. On Windows the window that
# draws the page belongs to the browser process and keeps its own target; that refusal is played
# by the other stand-in.
WINDOWS_UNDER_HOST = ["Orvane WebView2 Host, ours, took our drop target",
                      "Chromium Stand-in Page, ours, took our drop target"]


def case_selfcheck(case):
    """zorvik-selfcheck.exe on this runtime: every check passes, the page's own included, and
    start-up is timed."""
    case.serve("product")  # unused by the self-check, which serves its page itself
    program = case.start(os.path.join(case.args.bin, "zorvik-selfcheck.exe"))
    status = program.wait(300)
    out, err = program.output()
    print(out, end="")
    checks = {}  # outcome: [(name, observed)]
    for line in out.splitlines():
        outcome, _, rest = line.partition(" ")
        if outcome in ("PASS", "FAIL", "SILENT", "INFO"):
            name, _, observed = rest.partition(": ")
            checks.setdefault(outcome, []).append((name, observed))
    unmet = [f"{outcome} {name}: {observed}" for outcome in ("FAIL", "SILENT")
             for name, observed in checks.get(outcome, [])]
    check(not unmet, f"the self-check reported {unmet}; stderr:\n{err[-2000:]}")
    passed = {name for name, _ in checks.get("PASS", [])}
    check(all(name in passed for name in ENGINE_CHECKS),
          f"checks missing: {[n for n in ENGINE_CHECKS if n not in passed]}")
    info = checks.get("INFO", [])
    page_check("window.open after put_Handled", dict(info).get("window.open returned"), "a window proxy")
    windows = [observed for name, observed in info if name == "window under the host"]
    check(windows == WINDOWS_UNDER_HOST, f"windows under the host: {windows}")
    start_up = [observed for name, observed in info if name == "start-up"]
    check(len(start_up) == 1 and re.search(r"ours \d+ ms, bare \d+ ms .*ratio \d+\.\d\d$", start_up[0]),
          f"start-up was not timed: {start_up}")
    check(status == 0, f"exit status {status} when every check passed")


def case_schemes(case):
    """What a page may hand to the system, with a recorder registered as the system's handler
    ("app.exe" "%1") for https, mailto, tel and ms-msdt: a click in another site's frame on an
    ms-msdt: link reaches no handler (the runtime would have asked the user and launched it); a
    phone address with quotes reaches the recorder as one argument, encoded; a script's mailto:
    with no gesture reaches nothing."""
    recorder = os.environ.get("ZORVIK_URI_RECORDER", "")
    check(os.path.exists(recorder), f"the URI recorder is not built ({recorder!r}): build the mingw preset first")
    record = case.machine.register_uri_recorder(recorder, ("http", "https", "mailto", "tel", "ms-msdt"))
    handed = lambda: open(record, encoding="utf-8").read().splitlines() if os.path.exists(record) else []
    case.serve("schemes", os.path.join(HERE, "pages"))
    program = Program(case.machine, os.path.join(case.args.bin, "zorvik.exe"), case.work,
                      {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": case.browser_arguments(),
                       "ZORVIK_URI_RECORD": "Z:" + record.replace("/", "\\")})
    case.programs.append(program)
    wid = case.window(program)
    case.report("schemes-loaded", program)
    said = lambda line: poll(lambda: line in program.output()[1], 30, interval=0.3)
    check(said("refused a page's request to open mailto:\u2026 (no user gesture)"),
          "the script's mailto: was not refused" + program.said())
    check(["mailto:nogesture@quorin.invalid", "script"] in [r[1:] for r in program.records("navigation-starting")],
          f"NavigationStarting did not tell the script's mailto: {program.records('navigation-starting')}")
    poll(lambda: any(r[0].endswith("/vantor/frame.html") for r in program.records("frame-navigation-starting")), 30)

    # The window's left half is the other site's frame, its right half the phone link.
    x, y, w, h = geometry(case.machine.env, wid)
    click = lambda at_x, at_y: x_run(case.machine.env, "xdotool", "mousemove", str(x + at_x), str(y + at_y),
                                     "click", "1")
    click(w // 4, h // 2)
    check(said("refused a page's request to open ms-msdt:\u2026"),
          "the frame's ms-msdt: was not refused" + program.said())
    check(["ms-msdt:/id%20PCWDiagnostic%20/skip%20force", "user", "cancelled"] in
          program.records("frame-navigation-starting"),
          f"FrameNavigationStarting did not tell the click: {program.records('frame-navigation-starting')}")
    click(3 * w // 4, h // 2)
    tel = 'tel:+49%2030%20%221%22%20--profile%20%22x'
    check(poll(lambda: tel in handed(), 30, interval=0.3), f"the phone link was not handed on: {handed()}" + program.said())
    check(handed() == [tel], f"the handler got {handed()}")
    check(not [r for r in program.records("launching-external-uri-scheme") if r[-1] == "launched"],
          f"the runtime launched a scheme itself: {program.records('launching-external-uri-scheme')}")
    case.close_and_expect_clean_exit(program, wid)
    check(handed() == [tel], f"the handler got {handed()} by the end")


CASES = {"page": case_page, "crash": case_crash, "close": case_close, "data": case_data,
         "selfcheck": case_selfcheck, "schemes": case_schemes}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("--bin", "--runtime"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.bin, "CMakeCache.txt")):
        print("the Windows build is not set up; skipped")
        return SKIP
    for needed in (os.path.join(args.bin, "zorvik.exe"), args.runtime):
        if not os.path.exists(needed):
            print("missing " + needed + ": build the mingw preset first")
            return 1
    case = Case(args)
    try:
        CASES[args.case](case)
    except Failure as failure:
        print(f"FAIL chromium {args.case}: {failure}", file=sys.stderr)
        for program in case.programs:
            if os.path.exists(program.record):
                lines = open(program.record, encoding="utf-8", errors="replace").read().splitlines()
                print("--- what the runtime saw, last lines ---", file=sys.stderr)
                print("\n".join(line[:300] for line in lines[-60:]), file=sys.stderr)
        return 1
    finally:
        case.close()
    print(f"PASS chromium {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
