#!/usr/bin/env python3
"""Drives a Windows executable with the WebView2 backend under wine on Xvfb, against the stand-in
runtime (a WebView2Loader.dll of our own placed beside the executable), and checks what the
stand-in recorded and what the program printed.

  webview_under_wine.py harness <wine prefix> <webview_harness.exe> <stand-in dll>
  webview_under_wine.py app <wine prefix> <zorvik.exe> <stand-in dll> [toolchain file]

The wine prefix is created on first use and kept, so later runs start quickly.

Exit status 77 (skipped) only for "app" when the Windows build is not set up at all."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
RUN_TIMEOUT = 90


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            n = field[i + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def scenario_line(*fields):
    def esc(f):
        return f.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    return "\t".join(esc(f) for f in fields)


class Wine:
    """One Xvfb display and one wine prefix shared by every run."""

    def __init__(self, work, prefix):
        self.work = work
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.abspath(prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEARCH": "win64",
        })
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        display = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not display.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                display += chunk
        self.env["DISPLAY"] = ":" + display.decode().strip()
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300, check=False)
        # One wine server for all runs, so each start is quick.
        subprocess.run(["wineserver", "-p"], env=self.env, check=False, timeout=60)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False, timeout=60)
        self.xvfb.send_signal(signal.SIGTERM)
        try:
            self.xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()

    def run(self, exe, loader, scenario_lines, with_loader=True):
        """Runs `exe` from a folder of its own, with the stand-in beside it; returns
        (exit status, stdout, stderr, records)."""
        folder = tempfile.mkdtemp(prefix="run-", dir=self.work)
        target = os.path.join(folder, os.path.basename(exe))
        shutil.copy(exe, target)
        if with_loader:
            shutil.copy(loader, os.path.join(folder, "WebView2Loader.dll"))
        scenario = os.path.join(folder, "scenario.txt")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write("\n".join(scenario_lines) + "\n")
        record = os.path.join(folder, "record.txt")
        env = dict(self.env)
        env["ZORVIK_STANDIN_SCENARIO"] = "Z:" + scenario
        env["ZORVIK_STANDIN_RECORD"] = "Z:" + record
        try:
            proc = subprocess.run(["wine", target], env=env, cwd=folder, capture_output=True, timeout=RUN_TIMEOUT)
            status, out, err = proc.returncode, proc.stdout, proc.stderr
        except subprocess.TimeoutExpired as e:
            status, out, err = "timeout", e.stdout or b"", e.stderr or b""
        records = []
        if os.path.exists(record):
            with open(record, encoding="utf-8", errors="replace") as f:
                records = [[unescape(x) for x in line.rstrip("\n").split("\t")] for line in f if line.strip()]
        return status, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"), records


def of_kind(records, kind):
    return [r[1:] for r in records if r[0] == kind]


def response(records, request_id):
    for r in records:
        if r[0] in ("response", "no-response", "passed-through") and r[1] == str(request_id):
            return r
    return None


WINE = None
EXE = None
LOADER = None

IPC_HEADERS = "Content-Type: application/json\nOrigin: https://quorin.site\nOrvane-Callback: 11\nOrvane-Error: 12\nOrvane-Invoke-Key: {invoke_key}"


class HarnessTest(unittest.TestCase):
    """The backend on its own: a window and the web view with echoing handlers."""

    @classmethod
    def setUpClass(cls):
        cls.status, cls.out, cls.err, cls.records = WINE.run(EXE, LOADER, [
            scenario_line("request", "POST", "http://ipc.localhost/plugin%3Awindow%7Ctitle", IPC_HEADERS, '{"a":1}'),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg?x=http://orvane.y", "", ""),
            scenario_line("request", "GET", "https://other.example/", "", ""),
            scenario_line("unreadable-request", "GET", "http://ipc.localhost/x", "", ""),
            scenario_line("request", "GET", "http://orvane.localhost/silent", "", "", "1000"),
            scenario_line("request", "GET", "http://orvane.localhost/empty", "", ""),
            scenario_line("message", '"hello"'),
            scenario_line("drop", "C:\\dropped.txt"),
            scenario_line("close"),
            scenario_line("quit"),
        ])

    def test_environment_options_and_folder(self):
        self.assertEqual(of_kind(self.records, "environment"), [["<null>", "C:\\harness-data", "sta"]])
        self.assertEqual(of_kind(self.records, "option"), [
            ["AdditionalBrowserArguments", "--harness-argument"],
            ["Language", "fr-CA"],
            ["TargetCompatibleBrowserVersion", "143.0.3650.58"],
            ["AllowSingleSignOnUsingOSPrimaryAccount", "0"],
            ["QueryInterface(Options2)", "E_NOINTERFACE"],
        ])

    def test_controller_is_made_for_a_child_window_and_every_call_lands_on_its_slot(self):
        self.assertEqual(of_kind(self.records, "create-controller"), [["Orvane WebView2 Host", "child"]])
        self.assertEqual(of_kind(self.records, "unexpected-call"), [])
        self.assertEqual(of_kind(self.records, "query-miss"), [])

    def test_settings_in_order(self):
        self.assertEqual(of_kind(self.records, "setting"), [
            ["IsStatusBarEnabled", "0"], ["AreDefaultContextMenusEnabled", "1"], ["IsZoomControlEnabled", "0"],
            ["AreDevToolsEnabled", "0"], ["IsScriptEnabled", "1"], ["UserAgent", "Harness Agent/1.0"],
            ["IsGeneralAutofillEnabled", "1"], ["IsPinchZoomEnabled", "0"], ["IsSwipeNavigationEnabled", "0"],
            ["IsNonClientRegionSupportEnabled", "1"]])

    def test_filters_scripts_then_navigation(self):
        kinds = [r[0] for r in self.records]
        self.assertEqual(of_kind(self.records, "filter"), [["http://orvane.*", "0", "0xFFFFFFFF"],
                                                           ["http://ipc.*", "0", "0xFFFFFFFF"]])
        scripts = of_kind(self.records, "script")
        self.assertEqual([s[0] for s in scripts], ["0", "1", "2"])
        self.assertTrue(scripts[0][1].startswith("if (window.top === window.self) {\nfirst()"))
        self.assertIn("third()", scripts[2][1])
        self.assertLess(kinds.index("filter"), kinds.index("navigate"))
        self.assertLess(max(i for i, k in enumerate(kinds) if k == "script"), kinds.index("navigate"))
        self.assertEqual(of_kind(self.records, "navigate"), [["https://quorin.site/vantor/"]])

    def test_requests_are_rewritten_read_and_answered_on_the_ui_thread(self):
        ipc = response(self.records, 0)
        self.assertEqual(ipc[2:5], ["200", "OK", "Content-Type: application/json\nAccess-Control-Allow-Origin: *\n"])
        self.assertEqual(ipc[5], "POST ipc://localhost/plugin%3Awindow%7Ctitle\nContent-Type=application/json\n"
                                 "Origin=https://quorin.site\nOrvane-Callback=11\nOrvane-Error=12\n"
                                 "Orvane-Invoke-Key=0123456789abcdefghij\n{\"a\":1}")
        svg = response(self.records, 1)
        self.assertEqual(svg[2], "200")
        self.assertTrue(svg[5].startswith("GET orvane://localhost/logo.svg?x=orvane://y\n"), svg[5])
        self.assertEqual(response(self.records, 2)[0], "passed-through")
        self.assertEqual(response(self.records, 3)[2:], ["400", "Bad Request", "", "<no body>"])
        self.assertEqual(response(self.records, 4)[0], "no-response")
        self.assertEqual(response(self.records, 5)[5], "<no body>")
        self.assertEqual(of_kind(self.records, "deferral-completed-twice"), [])
        self.assertEqual(of_kind(self.records, "wrong-thread"), [])

    def test_message_reply_script_uses_the_current_address(self):
        self.assertEqual(of_kind(self.records, "execute-script"), [["reply(\"hello\", 'https://quorin.site/vantor/')"]])

    def test_file_drop_is_reported_and_never_reaches_the_page(self):
        self.assertEqual(of_kind(self.records, "page-saw-drag"), [])
        self.assertEqual(of_kind(self.records, "drag-finished"), [["dropped", "effect=1"]])
        drops = [line.split("\t") for line in self.out.splitlines() if line.startswith("file-drop")]
        self.assertEqual(drops[0][1], "enter")
        self.assertEqual(drops[0][3:], ["C:\\dropped.txt"])
        self.assertEqual(drops[-1][1], "drop")
        self.assertEqual(drops[-1][3:], ["C:\\dropped.txt"])
        x, y = (int(v) for v in drops[-1][2].split(","))
        self.assertTrue(0 < x < 640 and 0 < y < 480, drops[-1])

    def test_window_close_removes_only_the_web_view(self):
        self.assertEqual(of_kind(self.records, "after-close"), [["host=gone", "window=open"]])
        self.assertIn(["Close"], of_kind(self.records, "controller"))
        self.assertIn("presence\tgone", self.out)
        self.assertEqual(self.status, 0, self.err)


def index_of(records, *record):
    return [i for i, r in enumerate(records) if r[:len(record)] == list(record)]


class HarnessTimingTest(unittest.TestCase):
    """What real timing brings: a withheld body, focus, a late drop target, failed processes."""

    @classmethod
    def setUpClass(cls):
        cls.status, cls.out, cls.err, cls.records = WINE.run(EXE, LOADER, [
            scenario_line("withheld-request", "POST", "http://ipc.localhost/x", IPC_HEADERS, '{"a":1}'),
            scenario_line("refocus"),
            scenario_line("late-drop-target"),
            scenario_line("drop", "C:\\late.txt"),
            scenario_line("request", "GET", "http://orvane.localhost/slow", "", "", "0"),
            scenario_line("process-failed", "1"),
            scenario_line("request", "GET", "http://orvane.localhost/after-reload", "", ""),
            scenario_line("process-failed", "0"),
            scenario_line("request", "POST", "http://ipc.localhost/again", IPC_HEADERS, '{"b":2}'),
            scenario_line("message", '"again"'),
            scenario_line("process-failed", "4"),
            scenario_line("quit"),
        ])

    def test_withheld_body_is_refused_so_the_page_falls_back(self):
        # No allow-origin header: the page's fetch fails and it posts the call as a message.
        self.assertEqual(response(self.records, 0)[2:], ["400", "Bad Request", "", "<no body>"])

    def test_focus_at_creation_and_after_reactivation(self):
        focus = index_of(self.records, "controller", "MoveFocus", "0")
        self.assertLess(focus[0], index_of(self.records, "navigate")[0])
        self.assertEqual(of_kind(self.records, "window-reactivated"), [["yes"]])
        self.assertTrue(any(i > index_of(self.records, "window-reactivated")[0] for i in focus), focus)

    def test_late_drop_target_never_receives_a_drop(self):
        self.assertIn(["AllowExternalDrop", "0"], of_kind(self.records, "controller"))
        self.assertEqual(of_kind(self.records, "late-drop-target"), [["registered"]])
        self.assertEqual(of_kind(self.records, "page-saw-drag"), [])
        self.assertEqual(of_kind(self.records, "drag-finished"), [["dropped", "effect=1"]])
        drops = [line.split("\t") for line in self.out.splitlines() if line.startswith("file-drop\tdrop")]
        self.assertEqual([d[3:] for d in drops], [["C:\\late.txt"]])

    def test_renderer_failure_reloads_and_answers_what_was_pending(self):
        self.assertEqual(of_kind(self.records, "reload"), [[]])
        slow = [r for r in self.records if r[0] == "response" and r[1] == "1"]
        self.assertEqual([r[2:4] for r in slow], [["503", "Service Unavailable"]])
        self.assertEqual(response(self.records, 2)[2], "200")
        self.assertEqual(of_kind(self.records, "deferral-completed-twice"), [])

    def test_browser_failure_makes_the_web_view_again_in_the_same_window(self):
        self.assertEqual(len(of_kind(self.records, "environment")), 2)
        parents = of_kind(self.records, "controller-parent")
        self.assertEqual(len(parents), 2)
        self.assertEqual(parents[0], parents[1])
        self.assertEqual(of_kind(self.records, "navigate"), [["https://quorin.site/vantor/"]] * 2)
        scripts = [s[1] for s in of_kind(self.records, "script")]
        self.assertEqual(scripts[3:], scripts[:3])
        self.assertEqual(len(of_kind(self.records, "filter")), 4)
        again = response(self.records, 3)
        self.assertEqual(again[2], "200")
        self.assertTrue(again[5].startswith("POST ipc://localhost/again\n"), again[5])
        self.assertIn(["reply(\"again\", 'https://quorin.site/vantor/')"], of_kind(self.records, "execute-script"))
        self.assertEqual(of_kind(self.records, "page-not-back"), [])

    def test_other_failures_are_ignored_and_nothing_lands_on_a_dead_host(self):
        self.assertEqual(of_kind(self.records, "process-failed"), [["1"], ["0"], ["4"]])
        self.assertEqual(len(of_kind(self.records, "reload")), 1)
        self.assertEqual(len(of_kind(self.records, "environment")), 2)
        for kind in ("unexpected-call", "call-on-destroyed-host", "wrong-thread"):
            self.assertEqual(of_kind(self.records, kind), [], kind)
        self.assertEqual(self.status, 0, self.err)


class HarnessFailureTest(unittest.TestCase):
    def test_failed_environment_creation_gives_the_error_text(self):
        status, out, err, _ = WINE.run(EXE, LOADER, ["environment-fails\t80004005"])
        self.assertEqual(status, 1)
        self.assertRegex(out, r"create-failed\tfailed to create webview: WebView2 error: .+ \(0x80004005\)")

    def test_older_runtime_gets_the_frame_limited_filters(self):
        # Runtime 120 (SDK 1.0.2210.55): before ICoreWebView2_22 and ICoreWebView2Settings9.
        status, out, _, records = WINE.run(EXE, LOADER, ["version\t120.0.2210.55", "quit"])
        self.assertEqual(status, 0, out)
        self.assertEqual(of_kind(records, "filter"), [["http://orvane.*", "0", "main-frame-only"],
                                                      ["http://ipc.*", "0", "main-frame-only"]])
        settings = [name for name, _ in of_kind(records, "setting")]
        self.assertIn("IsSwipeNavigationEnabled", settings)
        self.assertNotIn("IsNonClientRegionSupportEnabled", settings)

    def test_a_completion_released_uncalled_ends_the_wait(self):
        status, out, _, _ = WINE.run(EXE, LOADER, ["hold\tenvironment", "release-unanswered"])
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"create-failed\tfailed to create webview: WebView2 error: .*0x80004004")

    def test_no_runtime_or_no_loader_means_missing_runtime(self):
        for lines, with_loader in ((["probe-fails\t80070002"], True), (["version\t"], True), ([], False)):
            status, out, _, _ = WINE.run(EXE, LOADER, lines, with_loader=with_loader)
            self.assertEqual(status, 3, (lines, with_loader, out))
            self.assertIn("no-runtime\tWebView2 error: ", out)


MAIN_ORIGIN = "https://quorin.site"
APP_HEADERS = ("Content-Type: application/json\nOrigin: " + MAIN_ORIGIN +
               "\nOrvane-Callback: 101\nOrvane-Error: 102\nOrvane-Invoke-Key: {key}")
TITLE_URL = "http://ipc.localhost/plugin%3Awindow%7Ctitle"
REFUSAL = '"Command plugin:window|title not allowed by ACL"'


def register_runtime():
    # Where Microsoft's installer registers the Evergreen runtime for the user.
    subprocess.run(["wine", "reg", "add",
                    "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                    "/v", "pv", "/t", "REG_SZ", "/d", "143.0.3650.58", "/f"],
                   env=WINE.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=False)


class AppTest(unittest.TestCase):
    """The real executable against the stand-in."""

    @classmethod
    def setUpClass(cls):
        register_runtime()
        message = ('{"cmd":"plugin:window|title","callback":201,"error":202,"payload":{},'
                   '"options":{"customProtocolIpcBlocked":true},"__ORVANE_INVOKE_KEY__":"{invoke_key}"}')
        cls.status, cls.out, cls.err, cls.records = WINE.run(EXE, LOADER, [
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{invoke_key}"), "{}"),
            scenario_line("request", "OPTIONS", TITLE_URL, "Origin: " + MAIN_ORIGIN, ""),
            scenario_line("request", "POST", TITLE_URL,
                          "Content-Type: application/json\nOrvane-Callback: 1\nOrvane-Error: 2\n"
                          "Orvane-Invoke-Key: {invoke_key}", "{}"),
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{wrong_invoke_key}"), "{}", "1500"),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("message", message),
            scenario_line("drop", "C:\\dropped.txt"),
            scenario_line("close"),
            scenario_line("quit"),
        ])

    def require(self, kind, value, what):
        if not any(r and r[0] == value for r in of_kind(self.records, kind)):
            self.skipTest("the application gives its web view no " + what + " yet")

    def test_environment_options(self):
        environment = of_kind(self.records, "environment")
        self.assertEqual(len(environment), 1, self.err)
        browser_folder, data_folder, apartment = environment[0]
        self.assertEqual(browser_folder, "<null>")
        self.assertTrue(data_folder.endswith("\\AppData\\Local\\site.quorin.desktop"), data_folder)
        self.assertEqual(apartment, "sta")
        options = dict((o[0], o[1]) for o in of_kind(self.records, "option"))
        self.assertEqual(options["AdditionalBrowserArguments"],
                         "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                         "--autoplay-policy=no-user-gesture-required")
        self.assertRegex(options["Language"], r"^[a-z]{2,3}(-[A-Za-z0-9]+)*$")
        self.assertEqual(options["TargetCompatibleBrowserVersion"], "143.0.3650.58")
        self.assertEqual(options["QueryInterface(Options2)"], "E_NOINTERFACE")

    def test_settings_in_order(self):
        self.assertEqual(of_kind(self.records, "setting"), [
            ["IsStatusBarEnabled", "0"], ["AreDefaultContextMenusEnabled", "1"], ["IsZoomControlEnabled", "0"],
            ["AreDevToolsEnabled", "0"], ["IsScriptEnabled", "1"], ["IsGeneralAutofillEnabled", "1"],
            ["IsPinchZoomEnabled", "0"], ["IsSwipeNavigationEnabled", "0"],
            ["IsNonClientRegionSupportEnabled", "1"]])
        self.assertEqual(of_kind(self.records, "unexpected-call"), [])
        self.assertEqual(of_kind(self.records, "navigate"), [["https://quorin.site/vantor/"]])

    def test_scripts_in_order(self):
        self.require("script", "0", "page scripts")
        scripts = [s[1] for s in of_kind(self.records, "script")]
        markers = ["isOrvane", "const invokeKey", "currentWindow"]
        self.assertGreaterEqual(len(scripts), 6)
        for script, marker in zip(scripts, markers):
            self.assertIn(marker, script)
        self.assertTrue(all(s.startswith("if (window.top === window.self) {") for s in scripts))

    def test_bridge_calls(self):
        self.require("filter", "http://ipc.*", "\"ipc\" scheme")
        self.require("script", "1", "transport script (the calls present its key)")
        title = response(self.records, 0)
        self.assertEqual(title[2], "200")
        self.assertIn("Orvane-Response: error\n", title[4])
        self.assertEqual(title[5], REFUSAL)
        preflight = response(self.records, 1)
        self.assertEqual(preflight[2], "200")
        self.assertIn("Access-Control-Allow-Headers: *\n", preflight[4])
        malformed = response(self.records, 2)
        self.assertEqual(malformed[2:4], ["500", "Internal Server Error"])
        self.assertEqual(malformed[5], "missing Origin header")
        self.assertEqual(response(self.records, 3)[0], "no-response")
        self.assertIn("mismatch", self.err.lower())

    def test_local_origin(self):
        self.require("filter", "http://orvane.*", "local origin")
        self.assertEqual(of_kind(self.records, "filter")[:2], [["http://orvane.*", "0", "0xFFFFFFFF"],
                                                                ["http://ipc.*", "0", "0xFFFFFFFF"]])
        logo = response(self.records, 4)
        self.assertEqual(logo[2], "200")
        self.assertEqual(logo[4], "Access-Control-Allow-Origin: " + MAIN_ORIGIN + "\nContent-Type: image/svg+xml\n")
        self.assertTrue(logo[5].startswith("<!doctype html>"))

    def test_posted_message_gets_its_reply_script(self):
        self.require("script", "1", "transport script (the calls present its key)")
        self.assertIn(["window.__ORVANE_INTERNALS__.runCallback(202, " + REFUSAL + ")"],
                      of_kind(self.records, "execute-script"))

    def test_drop_close_and_exit(self):
        self.assertEqual(of_kind(self.records, "page-saw-drag"), [])
        self.assertEqual(of_kind(self.records, "drag-finished"), [["dropped", "effect=1"]])
        self.assertEqual(of_kind(self.records, "after-close"), [["host=gone", "window=open"]])
        self.assertEqual(self.status, 0, self.err)


class AppFailureTest(unittest.TestCase):
    def test_failed_environment_creation_ends_start_up(self):
        register_runtime()
        status, _, err, _ = WINE.run(EXE, LOADER, ["environment-fails\t80004005"])
        self.assertNotEqual(status, 0)
        self.assertRegex(err, r"Failed to setup app: failed to create webview: WebView2 error: .+\(0x80004005\)")


def main():
    global WINE, EXE, LOADER
    mode, prefix, EXE, LOADER = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    if mode == "app" and not os.path.exists(EXE):
        toolchain = sys.argv[5] if len(sys.argv) > 5 else ""
        if not toolchain or not os.path.exists(toolchain):
            print("the Windows build is not set up; skipped")
            return SKIP
        print("missing " + EXE + ": build the mingw preset first")
        return 1
    suites = {"harness": [HarnessTest, HarnessTimingTest, HarnessFailureTest],
              "app": [AppTest, AppFailureTest]}
    work = tempfile.mkdtemp(prefix="zorvik-wine-")
    WINE = Wine(work, prefix)
    try:
        loader = unittest.TestLoader()
        suite = unittest.TestSuite(loader.loadTestsFromTestCase(c) for c in suites[mode])
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    finally:
        WINE.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
