#!/usr/bin/env python3
"""Drives a Windows executable with the WebView2 backend under wine on Xvfb, against the stand-in
runtime, and checks what the stand-in recorded and what the program printed. The stand-in is
laid out as an installed runtime is (<version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll)
and registered in wine's registry, so the executable's own loader finds it; the executable runs
alone in an otherwise empty folder.

  webview_under_wine.py harness <mingw build> <webview_harness.exe> <stand-in dll> <escape_probe.exe>
  webview_under_wine.py app <mingw build> <zorvik.exe> <stand-in dll>
  webview_under_wine.py runtime <mingw build> <zorvik.exe> <stand-in dll>
  webview_under_wine.py records <mingw build> <window_records.exe> <stand-in dll>

Each mode runs in a wine session of its own (tests/support/wine.py); within it each test states
the runtimes it needs, and the registrations of the one before are removed first.

Exit status 77 (skipped) when the Windows build is not set up at all."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from poll import poll  # noqa: E402
from wine import WineSession, run_in_session  # noqa: E402

SKIP = 77
RUN_TIMEOUT = 90

# Channel name -> EdgeUpdate id, from the file the program is built from.
CHANNELS = {}
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "platform", "win32",
                       "webview2", "runtime_channels.def"), encoding="utf-8") as channels:
    for line in channels:
        if line.startswith("ZORVIK_RUNTIME_CHANNEL("):
            name, ident = [f.strip().strip('"') for f in line[len("ZORVIK_RUNTIME_CHANNEL("):].split(",")[:2]]
            CHANNELS[name] = ident
CLIENT_DLL = ("EBWebView", "x64", "EmbeddedBrowserWebView.dll")
HIVES = {"user": "HKCU", "machine": "HKLM"}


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


class Wine(WineSession):
    """The session every run of one test shares: its display, its prefix and the runtimes
    registered in it."""

    def __init__(self, folder):
        super().__init__(folder, (1280, 1024))
        self.registered = set()
        self.reset_runtimes(everything=True)

    def reset_runtimes(self, everything=False):
        """Removes the runtime registrations and loader policies made so far, in one wine start."""
        keys = self.registered
        if everything:
            keys = {(hive + "\\Software\\" + path, view) for hive in HIVES.values()
                    for path in (r"Microsoft\EdgeUpdate", r"Policies\Microsoft\Edge")
                    for view in ("/reg:32", "/reg:64")}
        if keys:
            self.wine("cmd", "/c", " & ".join(f"reg delete {key} /f {view}" for key, view in sorted(keys)))
        self.registered = set()
        # Versions the stand-in removed while in use, moved aside whole.
        for removed in glob.glob(self.drive_c("users", "*", "Temp", "standin-removed-*")):
            shutil.rmtree(removed, ignore_errors=True)

    def lay_out_runtime(self, place, version, dll):
        """A runtime folder as an installer leaves it; returns its Windows path."""
        folder = ("Program Files (x86)", "Microsoft", "EdgeWebView", "Application", place, version)
        target = self.drive_c(*folder, *CLIENT_DLL)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if dll:
            shutil.copy(dll, target)
        return "C:\\" + "\\".join(folder)

    @staticmethod
    def client_state_key(scope, channel):
        return HIVES[scope] + "\\Software\\Microsoft\\EdgeUpdate\\ClientState\\" + CHANNELS[channel]

    def install_runtime(self, scope, channel, version, dll):
        """Lays out a runtime and registers it for the user or the machine, as its installer does."""
        folder = self.lay_out_runtime(scope + "-" + channel, version, dll)
        key = self.client_state_key(scope, channel)
        self.reg_add(key, "EBWebView", "REG_SZ", folder, "/reg:32")
        self.registered.add((key, "/reg:32"))
        return folder

    def set_policy(self, scope, name, app_id, value, kind="REG_SZ"):
        """A loader policy value as administrators write it: REG_SZ, REG_EXPAND_SZ or REG_DWORD."""
        key = HIVES[scope] + "\\Software\\Policies\\Microsoft\\Edge\\WebView2\\" + name
        self.reg_add(key, app_id, kind, value)
        self.registered.add((key, "/reg:64"))

    def register_uri_recorder(self, recorder, schemes):
        """Makes the recorder the shell's "open" command for each scheme (wine's shell reads the
        machine's classes only), keeping what was there for restore_uri_handlers; returns the
        file it writes to (ZORVIK_URI_RECORD)."""
        shutil.copy(recorder, self.drive_c("uri_recorder.exe"))
        self.saved_uri_handlers = []
        lines = ["REGEDIT4", ""]
        for scheme in schemes:
            key = "HKEY_LOCAL_MACHINE\\Software\\Classes\\" + scheme
            saved = os.path.join(self.folder, f"uri-handler-{scheme}.reg")
            exported = self.wine("reg", "export", key, "Z:" + saved.replace("/", "\\"), "/y")
            self.saved_uri_handlers.append((key, saved if exported.returncode == 0 else None))
            lines += [f"[-{key}]", "", f"[{key}]", f'@="URL:{scheme}"', '"URL Protocol"=""', "",
                      f"[{key}\\shell\\open\\command]",
                      '@="\\"C:\\\\uri_recorder.exe\\" \\"%1\\""', ""]
        self.import_registry(lines, "uri-recorder.reg")
        return os.path.join(self.folder, "uri-record.txt")

    def restore_uri_handlers(self):
        lines = ["REGEDIT4", ""] + [f"[-{key}]" for key, _ in self.saved_uri_handlers]
        self.import_registry(lines, "uri-recorder-removed.reg")
        for _, saved in self.saved_uri_handlers:
            if saved:
                self.wine("reg", "import", "Z:" + saved.replace("/", "\\"))

    def program_log_path(self):
        return self.user_folder("AppData", "Local", "site.quorin.desktop", "logs", "zorvik.log")

    def program_log(self):
        """The lines of the program's log in the prefix, the older file's first."""
        path = self.program_log_path()
        lines = []
        for file in (path[:-len(".log")] + ".1.log", path):
            if os.path.exists(file):
                with open(file, encoding="utf-8", errors="replace") as f:
                    lines += f.read().splitlines()
        return lines

    def forget_program_log(self):
        for file in (self.program_log_path(), self.program_log_path()[:-len(".log")] + ".1.log"):
            if os.path.exists(file):
                os.remove(file)

    def import_registry(self, lines, name):
        reg_file = os.path.join(self.folder, name)
        with open(reg_file, "w", encoding="utf-8") as f:
            f.write("\r\n".join(lines) + "\r\n")
        done = self.wine("reg", "import", "Z:" + reg_file.replace("/", "\\"))
        assert done.returncode == 0, done

    def run_program(self, exe, scenario_lines, extra_env=None, arguments=()):
        """Runs `exe` alone in an empty folder; returns (exit status, stdout, stderr, records)."""
        folder = tempfile.mkdtemp(prefix="run-", dir=self.folder)
        program = os.path.join(folder, "program")
        os.mkdir(program)
        target = os.path.join(program, os.path.basename(exe))
        shutil.copy(exe, target)
        self.last_program_folder = sorted(os.listdir(program))
        self.last_program_path = program
        scenario = os.path.join(folder, "scenario.txt")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write("\n".join(scenario_lines) + "\n")
        record = os.path.join(folder, "record.txt")
        env = dict(self.env)
        env.update(extra_env or {})
        env["ZORVIK_STANDIN_SCENARIO"] = "Z:" + scenario
        env["ZORVIK_STANDIN_RECORD"] = "Z:" + record
        try:
            proc = self.run(["wine", target, *arguments], env=env, cwd=program, timeout=RUN_TIMEOUT)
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
STANDIN = None
PROBE = None
NO_ENTRY_DLL = os.environ.get("ZORVIK_NO_ENTRY_DLL", "")
VERSION = "143.0.3650.58"


def environment(records):
    """The environment creations the stand-in saw: [runtime folder, data folder, apartment, type, check]."""
    return of_kind(records, "environment")

IPC_HEADERS = "Content-Type: application/json\nOrigin: https://quorin.site\nOrvane-Callback: 11\nOrvane-Error: 12\nOrvane-Invoke-Key: {invoke_key}"


class HarnessTest(unittest.TestCase):
    """The backend on its own: a window and the web view with echoing handlers."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        cls.runtime = WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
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
        self.assertEqual(environment(self.records),
                         [[self.runtime, "C:\\harness-data", "sta", "type=0", "check-running"]])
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
        self.assertTrue(scripts[0][1].startswith("if (window === window.top) {\nfirst()"))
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


FAIL_FAST_STATUS = 9  # 0xC0000409 as wine's Unix process reports it


class EscapedExceptionTest(unittest.TestCase):
    """Every way an exception can escape program code ends through fail-fast, with one line."""

    def test_each_escape_ends_through_fail_fast(self):
        boom = r"uncaught exception: boom\n"
        cases = [
            ("main", "main", r"escape_probe\.cpp", boom),
            ("descriptor-thread", "generated orvane context creation", r"named_thread\.cpp",
             r"uncaught exception: std::bad_alloc\n"),
            ("worker", "async runtime worker", r"worker_pool\.cpp", boom),
            ("runtime-callback", "main", r"com_object\.h", boom),
            ("noexcept", "main", r"exception_guard\.cpp", boom),
            ("unguarded-thread", "<unnamed>", r"exception_guard\.cpp", boom),
        ]
        for how, thread, where, message in cases:
            with self.subTest(how):
                status, _, err, _ = WINE.run_program(PROBE, [], arguments=[how])
                self.assertEqual(status, FAIL_FAST_STATUS, err)
                self.assertRegex(err, "^thread '" + thread + "' failed at .*" + where +
                                 r":\d+:\d+: " + message + "$")


def index_of(records, *record):
    return [i for i, r in enumerate(records) if r[:len(record)] == list(record)]


class HarnessOfflinePageReplacedTest(unittest.TestCase):
    """The page still shown navigates before the offline page asked for commits, so the runtime
    ends the offline page's navigation as cancelled: the page that replaced it reaches the
    program and is reported loaded, and no retry of the back-off reloads the start page."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            scenario_line("unreachable", "https://quorin.site"),
            scenario_line("replace-offline-page", "https://id.quorin.site/signed-in"),
            scenario_line("await-offline-page", "1"),
            scenario_line("request", "POST", "http://ipc.localhost/plugin%3Awindow%7Ctitle", IPC_HEADERS, '{"a":1}'),
            # Longer than the back-off's first pause: a retry would navigate meanwhile.
            scenario_line("await-offline-page", "2", "3000"),
            scenario_line("quit"),
        ])

    def test_the_page_that_replaced_it_is_whole(self):
        self.assertEqual(of_kind(self.records, "offline-page-replaced"), [["https://id.quorin.site/signed-in"]])
        self.assertEqual(response(self.records, 0)[2], "200", self.err)
        self.assertEqual(self.out.splitlines().count("page-loaded"), 1, self.out)

    def test_nothing_reloads_it(self):
        self.assertEqual(of_kind(self.records, "navigate"), [["https://quorin.site/vantor/"]])
        self.assertEqual(of_kind(self.records, "offline-page-missing"), [["1"]])
        self.assertNotIn("offline page shown", self.err)
        self.assertEqual(self.status, 0, self.err)


class HarnessTimingTest(unittest.TestCase):
    """What real timing brings: a withheld body, focus, a late drop target, failed processes."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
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
    def setUp(self):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)

    def test_failed_environment_creation_is_tried_once_more_then_gives_the_error_text(self):
        status, out, _, records = WINE.run_program(EXE, ["environment-fails\t80004005"])
        self.assertEqual(status, 1)
        self.assertRegex(out, r"create-failed\tfailed to create webview: WebView2 error: .+ \(0x80004005\)")
        self.assertEqual(len(environment(records)), 2)

    def test_a_creation_failing_once_succeeds_on_the_second_try(self):
        status, out, _, records = WINE.run_program(EXE, ["environment-fails-once\t80004005", "quit"])
        self.assertEqual(status, 0, out)
        self.assertIn("created", out.splitlines())
        self.assertEqual(len(environment(records)), 2)

    def test_older_runtime_gets_the_frame_limited_filters(self):
        # Runtime 120 (SDK 1.0.2210.55): before ICoreWebView2_22 and ICoreWebView2Settings9.
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", "120.0.2210.55", STANDIN)
        status, out, _, records = WINE.run_program(EXE, ["quit"])
        self.assertEqual(status, 0, out)
        self.assertEqual(of_kind(records, "filter"), [["http://orvane.*", "0", "main-frame-only"],
                                                      ["http://ipc.*", "0", "main-frame-only"]])
        settings = [name for name, _ in of_kind(records, "setting")]
        self.assertIn("IsSwipeNavigationEnabled", settings)
        self.assertNotIn("IsNonClientRegionSupportEnabled", settings)

    def test_a_completion_released_uncalled_ends_the_wait(self):
        status, out, _, _ = WINE.run_program(EXE, ["hold\tenvironment", "release-unanswered"])
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"create-failed\tfailed to create webview: WebView2 error: .*0x80004004")

    def test_nothing_registered_means_no_runtime(self):
        WINE.reset_runtimes()
        status, out, _, records = WINE.run_program(EXE, [])
        self.assertEqual(status, 3, out)
        self.assertIn("no-runtime\tWebView2 error: ", out)
        self.assertEqual(records, [])


MAIN_ORIGIN = "https://quorin.site"
APP_HEADERS = ("Content-Type: application/json\nOrigin: " + MAIN_ORIGIN +
               "\nOrvane-Callback: 101\nOrvane-Error: 102\nOrvane-Invoke-Key: {key}")
TITLE_URL = "http://ipc.localhost/plugin%3Awindow%7Ctitle"
REFUSAL = '"Command plugin:window|title not allowed by ACL"'


LOG_TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"


class AppTest(unittest.TestCase):
    """The real executable against the stand-in."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.forget_program_log()
        cls.runtime = WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        message = ('{"cmd":"plugin:window|title","callback":201,"error":202,"payload":{},'
                   '"options":{"customProtocolIpcBlocked":true},"__ORVANE_INVOKE_KEY__":"{invoke_key}"}')
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{invoke_key}"), "{}"),
            scenario_line("request", "OPTIONS", TITLE_URL, "Origin: " + MAIN_ORIGIN, ""),
            scenario_line("request", "POST", TITLE_URL,
                          "Content-Type: application/json\nOrvane-Callback: 1\nOrvane-Error: 2\n"
                          "Orvane-Invoke-Key: {invoke_key}", "{}"),
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{wrong_invoke_key}"), "{}", "1500"),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("message", message),
            scenario_line("message-not-string", "{}"),
            scenario_line("message-lone-surrogate", '"x'),
            scenario_line("drop", "C:\\dropped.txt"),
            scenario_line("close"),
            scenario_line("quit"),
        ])

    def require(self, kind, value, what):
        if not any(r and r[0] == value for r in of_kind(self.records, kind)):
            self.skipTest("the application gives its web view no " + what + " yet")

    def test_runs_alone_on_the_registered_runtime(self):
        self.assertEqual(WINE.last_program_folder, [os.path.basename(EXE)])
        self.assertEqual(self.status, 0, self.err)
        self.assertEqual(environment(self.records)[0][0], self.runtime)

    def test_the_log_opens_with_the_start_up_line(self):
        # Nothing beside the executable: the log is in the user's local application data.
        self.assertEqual(WINE.last_program_folder, [os.path.basename(EXE)])
        lines = WINE.program_log()
        self.assertTrue(lines, "no log at " + WINE.program_log_path())
        self.assertRegex(lines[0], "^" + LOG_TIME + r" \[main\] Zorvik \d+\.\d+\.\d+ started on "
                         r"Windows \d+\.\d+\.\d+(\.\d+)? \(Wine [^)]+\); WebView2 runtime " +
                         re.escape(VERSION + " in " + self.runtime) + "$")
        self.assertNotIn("started on", self.err)
        # What standard error said is in the log too, with its time and thread.
        mismatch = [l for l in self.err.splitlines() if "invoke key mismatch" in l]
        self.assertEqual(len(mismatch), 1, self.err)
        self.assertTrue(any(re.fullmatch(LOG_TIME + r" \[main\] " + re.escape(mismatch[0]), l) for l in lines),
                        lines)

    def test_environment_options(self):
        created = environment(self.records)
        self.assertEqual(len(created), 1, self.err)
        _, data_folder, apartment, runtime_type, check = created[0]
        self.assertTrue(data_folder.endswith("\\AppData\\Local\\site.quorin.desktop"), data_folder)
        self.assertEqual((apartment, runtime_type, check), ("sta", "type=0", "check-running"))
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
        self.assertTrue(all(s.startswith("if (window === window.top) {") for s in scripts))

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

    def test_messages_that_are_not_parsable_texts_get_a_console_error(self):
        scripts = [s[0] for s in of_kind(self.records, "execute-script")]
        self.assertIn('console.error("the posted message is not a string")', scripts)
        # The lone surrogate arrives as U+FFFD and the text is parsed: its error is reported.
        self.assertTrue(any(s.startswith('console.error("[json.exception.parse_error.101]') and
                            "x\ufffd" in s for s in scripts), scripts)

    def test_drop_close_and_exit(self):
        self.assertEqual(of_kind(self.records, "page-saw-drag"), [])
        self.assertEqual(of_kind(self.records, "drag-finished"), [["dropped", "effect=1"]])
        self.assertEqual(of_kind(self.records, "after-close"), [["host=gone", "window=open"]])
        self.assertEqual(self.status, 0, self.err)


class AppTimingTest(unittest.TestCase):
    """The real executable when the user and the engine's processes do things at awkward times."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            scenario_line("refocus"),
            scenario_line("late-drop-target"),
            scenario_line("drop", "C:\\late.txt"),
            scenario_line("process-failed", "0"),
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{invoke_key}"), "{}"),
            scenario_line("process-failed", "1"),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("withheld-request", "POST", TITLE_URL, APP_HEADERS.format(key="{invoke_key}"), "{}"),
            # Processes whose end needs nothing of the program, told as newer runtimes tell them;
            # the renderer's unresponsiveness is raised again while it lasts.
            scenario_line("process-failed", "6", "3", "-1073741819", ""),
            scenario_line("process-failed", "4", "2", "1", "Audio Service"),
            scenario_line("process-failed", "2", "1", "259", ""),
            scenario_line("process-failed", "2", "1", "259", ""),
            scenario_line("quit"),
        ])

    def test_each_process_failure_is_said_with_its_kind_and_reason(self):
        said = [l[len("web view main: "):] for l in self.err.splitlines() if l.startswith("web view main: ")]
        failures = [l for l in said if re.search(r" (failed|ended); | does not respond ", l)]
        self.assertEqual(failures, [
            # An older runtime's browser failure: no reason to tell.
            "the browser process failed; the web view is made again (reason unknown)",
            "the page's renderer failed; the page is reloaded (reason unknown)",
            "the GPU process ended; nothing to recover (reason: crashed, exit code -1073741819)",
            "a utility process ended; nothing to recover (reason: terminated, exit code 1, Audio Service)",
            "the page's renderer does not respond (reason: unresponsive)",
        ], self.err)
        logged = WINE.program_log()
        for line in failures:
            self.assertTrue(any(l.endswith("] web view main: " + line) for l in logged), line)

    def test_reactivation_moves_the_focus_into_the_web_view(self):
        focus = index_of(self.records, "controller", "MoveFocus", "0")
        self.assertEqual(of_kind(self.records, "window-reactivated"), [["yes"]])
        self.assertTrue(any(i > index_of(self.records, "window-reactivated")[0] for i in focus), focus)

    def test_late_drop_target_never_receives_a_drop(self):
        self.assertIn(["AllowExternalDrop", "0"], of_kind(self.records, "controller"))
        self.assertEqual(of_kind(self.records, "page-saw-drag"), [])
        self.assertEqual(of_kind(self.records, "drag-finished"), [["dropped", "effect=1"]])

    def test_failed_processes_bring_the_page_back_in_the_same_window(self):
        environments = environment(self.records)
        self.assertEqual(len(environments), 2, self.err)
        self.assertEqual(environments[0], environments[1])
        parents = of_kind(self.records, "controller-parent")
        self.assertEqual(len(parents), 2)
        self.assertEqual(parents[0], parents[1])
        self.assertEqual(of_kind(self.records, "navigate"), [["https://quorin.site/vantor/"]] * 2)
        scripts = [s[1] for s in of_kind(self.records, "script")]
        self.assertEqual(scripts[len(scripts) // 2:], scripts[:len(scripts) // 2])
        self.assertEqual(response(self.records, 0)[5], REFUSAL)
        self.assertEqual(of_kind(self.records, "reload"), [[]])
        self.assertEqual(response(self.records, 1)[2], "200")
        self.assertIn("the browser process failed", self.err)

    def test_withheld_body_is_never_run_as_an_empty_call(self):
        self.assertEqual(response(self.records, 2)[2:5], ["400", "Bad Request", ""])
        self.assertEqual(self.status, 0, self.err)
        for kind in ("unexpected-call", "call-on-destroyed-host", "wrong-thread", "page-not-back"):
            self.assertEqual(of_kind(self.records, kind), [], kind)


class AppCloseDuringCreationTest(unittest.TestCase):
    def test_closing_the_window_while_the_web_view_is_made_ends_cleanly(self):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        for held, calls in (("environment", []), ("controller", [["Close"]])):
            status, out, err, records = WINE.run_program(EXE, ["hold\t" + held, "close-window", "complete"])
            with self.subTest(held=held):
                self.assertEqual(of_kind(records, "holding"), [[held]])
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")
                self.assertEqual(of_kind(records, "call-on-destroyed-host"), [])
                # A controller that arrives for a closed window is closed unused.
                self.assertEqual(of_kind(records, "controller"), calls)
                self.assertEqual(of_kind(records, "navigate"), [])


class AppFailureTest(unittest.TestCase):
    def test_failed_environment_creation_ends_start_up(self):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        status, _, err, _ = WINE.run_program(EXE, ["environment-fails\t80004005"])
        self.assertEqual(status, FAIL_FAST_STATUS, err)
        self.assertRegex(err, r"Failed to setup app: failed to create webview: WebView2 error: .+\(0x80004005\)")
        # The fail-fast line, the same as on standard error, is the log's last.
        fatal = [l for l in err.splitlines() if l.startswith("thread 'main' failed at ")]
        self.assertEqual(len(fatal), 1, err)
        self.assertRegex(fatal[0], r"^thread 'main' failed at src/app/shell_app\.cpp:\d+:\d+: Failed to setup app: ")
        lines = WINE.program_log()
        self.assertRegex(lines[-1], "^" + LOG_TIME + r" \[main\] " + re.escape(fatal[0]) + "$")
        self.assertRegex(lines[-2], r"\[main\] Zorvik \d+\.\d+\.\d+ started on Windows ")


class AppOfflinePageTest(unittest.TestCase):
    """The maker's host out of reach: the offline page in place of the runtime's error page,
    retried by the back-off and at once when the system reports the network back."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        message = ('{"cmd":"plugin:window|title","callback":201,"error":202,"payload":{},'
                   '"options":{"customProtocolIpcBlocked":true},"__ORVANE_INVOKE_KEY__":"{invoke_key}"}')
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            scenario_line("unreachable", MAIN_ORIGIN),
            scenario_line("await-offline-page", "1"),
            # What the offline page would send, had it a script: nothing reaches the program.
            scenario_line("message", message),
            scenario_line("request", "POST", TITLE_URL, APP_HEADERS.format(key="{invoke_key}"), "{}"),
            scenario_line("await-offline-page", "2"),  # the first retry, after the back-off's pause
            scenario_line("reachable", MAIN_ORIGIN),
            scenario_line("network-back", "await-page"),
            scenario_line("message", message),
            scenario_line("quit"),
        ])

    def test_the_offline_page_takes_the_error_pages_place(self):
        pages = of_kind(self.records, "navigate-to-string")
        self.assertEqual(len(pages), 2, self.err)
        page = pages[0][0]
        self.assertIn("The server at quorin.site cannot be reached right now.", page)
        self.assertIn('<a class="retry" href="https://quorin.site/vantor/">Retry</a>', page)
        self.assertIn("The connection could not be made", page)
        # No script of its own, and a policy that lets none run.
        self.assertNotIn("<script", page)
        self.assertIn("default-src 'none'", page)
        self.assertEqual(of_kind(self.records, "navigation-failed"), [["https://quorin.site/vantor/"]] * 2)

    def test_nothing_of_the_offline_page_reaches_the_bridge(self):
        self.assertEqual(response(self.records, 0)[2:4], ["403", "Forbidden"])
        replies = [s[0] for s in of_kind(self.records, "execute-script")]
        self.assertEqual(replies, ['window.__ORVANE_INTERNALS__.runCallback(202, ' + REFUSAL + ')'])
        kinds = [r[0] for r in self.records]
        # The one reply answers the message sent once the hosted page was back.
        self.assertGreater(kinds.index("execute-script"), kinds.index("network-back"))

    def test_the_network_back_brings_the_hosted_page_at_once(self):
        self.assertEqual(of_kind(self.records, "network-watch")[0], ["NotifyIpInterfaceChange"])
        self.assertEqual(of_kind(self.records, "network-back"), [["told"]])
        navigations = index_of(self.records, "navigate")
        self.assertEqual(len(navigations), 3, self.err)
        back = index_of(self.records, "network-back")[0]
        # Opened again by the notification, not by the next pause (four seconds) of the back-off.
        self.assertEqual([i for i in navigations if i > back], [navigations[-1]])
        self.assertEqual(of_kind(self.records, "page-not-back"), [])
        self.assertIn(["cancelled"], of_kind(self.records, "network-watch"))
        self.assertEqual(of_kind(self.records, "unexpected-call"), [])
        self.assertEqual(self.status, 0, self.err)


class AppResumeTest(unittest.TestCase):
    """A resume from sleep while the offline page shows opens the hosted page at once; on a live
    page it does nothing. The stand-in broadcasts WM_POWERBROADCAST and records it once every
    window has answered, so what the program did about it comes just before."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            scenario_line("unreachable", MAIN_ORIGIN),
            scenario_line("await-offline-page", "1"),
            scenario_line("reachable", MAIN_ORIGIN),
            scenario_line("resume", "await-page"),
            scenario_line("resume"),  # the live page
            scenario_line("quit"),
        ])

    def test_a_resume_retries_at_once_while_the_offline_page_shows(self):
        resumes = index_of(self.records, "resume")
        self.assertEqual([self.records[i] for i in resumes], [["resume", "told"]] * 2, self.err)
        navigations = index_of(self.records, "navigate")
        self.assertEqual(navigations[-1], resumes[0] - 1, self.records)
        self.assertEqual(len(navigations), 2)  # the start, and the resume's
        self.assertEqual(of_kind(self.records, "page-not-back"), [])
        self.assertIn("retrying at once: the system resumed", self.err)
        self.assertIn("web view main: recovered: https://quorin.site/vantor/ reached again", self.err)

    def test_a_live_page_is_left_alone(self):
        resumes = index_of(self.records, "resume")
        self.assertEqual([i for i in index_of(self.records, "navigate") if i > resumes[0]], [])
        self.assertEqual(self.err.count("retrying at once"), 1, self.err)
        self.assertEqual(self.status, 0, self.err)


NEWER_VERSION = "144.0.3700.0"


class AppRuntimeUpdateTest(unittest.TestCase):
    """The runtime changes under the running program: each environment finds it afresh."""

    def setUp(self):
        WINE.reset_runtimes()

    def test_an_update_while_running_brings_the_page_back_on_the_new_version(self):
        old = WINE.install_runtime("machine", "Stable", VERSION, STANDIN)
        new = old.rsplit("\\", 1)[0] + "\\" + NEWER_VERSION
        status, _, err, records = WINE.run_program(EXE, [
            scenario_line("update", NEWER_VERSION, WINE.client_state_key("machine", "Stable")),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("quit"),
        ])
        self.assertEqual(of_kind(records, "installed"), [[new, "copied", "registered"]])
        self.assertEqual(of_kind(records, "runtime-removed"), [[old, "yes"]])
        self.assertFalse(os.path.exists(WINE.unix_path(old)))
        self.assertEqual(of_kind(records, "process-failed"), [["0"]])
        # Loaded from 144's folder; the removed 143 is never asked again.
        self.assertEqual([e[0] for e in environment(records)], [old, new])
        self.assertEqual(of_kind(records, "asked-removed-runtime"), [])
        self.assertEqual(of_kind(records, "navigate"), [["https://quorin.site/vantor/"]] * 2)
        self.assertEqual(response(records, 0)[2], "200")
        self.assertEqual(status, 0, err)

    def test_with_no_runtime_left_recovery_keeps_trying_says_why_once_and_finds_the_next(self):
        key = WINE.client_state_key("user", "Stable")
        old = WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        new = old.rsplit("\\", 1)[0] + "\\" + NEWER_VERSION
        # Tries at once, after 1 s and after 2 s more find nothing; the runtime installed at
        # 2.5 s is found by the next one.
        status, _, err, records = WINE.run_program(EXE, [
            scenario_line("uninstall", key, "2500"),
            scenario_line("install", NEWER_VERSION, key),
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("quit"),
        ])
        self.assertEqual([e[0] for e in environment(records)], [old, new])
        self.assertEqual(of_kind(records, "asked-removed-runtime"), [])
        why = [line for line in err.splitlines() if "could not be made again" in line]
        self.assertEqual(len(why), 1, err)
        self.assertIn("no WebView2 runtime is installed now", why[0])
        self.assertEqual(response(records, 0)[2], "200")
        self.assertEqual(status, 0, err)


class AppRefusedDropTest(unittest.TestCase):
    def test_a_window_that_refuses_our_drop_target_costs_the_page_nothing(self):
        # The page's window belongs to the runtime's browser process, whose drop target ours
        # cannot replace: wine refuses another process's window.
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        status, _, err, records = WINE.run_program(EXE, [
            "browser-process\tpage-window",
            scenario_line("request", "GET", "http://orvane.localhost/logo.svg", "", ""),
            scenario_line("drop", "C:\\dropped.txt"),
            scenario_line("quit"),
        ])
        self.assertEqual(of_kind(records, "browser-window"), [["made"]])
        self.assertEqual(of_kind(records, "browser-drop-target"), [["registered"]])
        self.assertEqual(of_kind(records, "navigate"), [["https://quorin.site/vantor/"]])
        self.assertEqual(response(records, 0)[2], "200")
        # The drop lands on the browser process's window, whose own target the runtime's refusal
        # of external drops turns away.
        self.assertIn(["AllowExternalDrop", "0"], of_kind(records, "controller"))
        self.assertEqual(of_kind(records, "external-drag-refused"), [["enter"]])
        self.assertEqual(of_kind(records, "drag-finished"), [["dropped", "effect=0"]])
        self.assertEqual(of_kind(records, "page-saw-drag"), [])
        self.assertRegex(err, r"^web view main: a window of the web view keeps its own drop target: "
                              r"WebView2 error: [^\n]+ \(0x80040102\)\r?\n$")
        self.assertEqual(status, 0, err)


class RuntimeSearchTest(unittest.TestCase):
    """Which runtime the executable's own loader starts, as the registry and overrides say. Each run
    opens the window and closes it at once; no dialog may appear (it would block until the timeout)."""

    def setUp(self):
        WINE.reset_runtimes()

    def started(self, extra_env=None):
        status, _, err, records = WINE.run_program(EXE, ["quit"], extra_env)
        self.assertEqual(status, 0, err)
        created = environment(records)
        self.assertEqual(len(created), 1, err)
        return created[0]

    def test_installed_runtimes(self):
        cases = [
            ("only a per-machine runtime", [("machine", "Stable")], {}, "machine-Stable"),
            ("only a Beta runtime", [("user", "Beta")], {}, "user-Beta"),
            ("the machine's before the user's", [("user", "Stable"), ("machine", "Stable")], {},
             "machine-Stable"),
            ("least stable first: Canary over Stable", [("machine", "Stable"), ("user", "Canary")],
             {"WEBVIEW2_CHANNEL_SEARCH_KIND": "1"}, "user-Canary"),
            ("least stable first as a REG_DWORD policy", [("machine", "Stable"), ("user", "Canary")],
             {"policy": ("ChannelSearchKind", "1", "REG_DWORD")}, "user-Canary"),
        ]
        for what, runtimes, env, chosen in cases:
            with self.subTest(what):
                WINE.reset_runtimes()
                folders = {scope + "-" + channel: WINE.install_runtime(scope, channel, VERSION, STANDIN)
                           for scope, channel in runtimes}
                env = dict(env)
                if "policy" in env:
                    name, value, kind = env.pop("policy")
                    WINE.set_policy("machine", name, "zorvik.exe", value, kind)
                folder, _, _, runtime_type, _ = self.started(env)
                self.assertEqual((folder, runtime_type), (folders[chosen], "type=0"))

    def test_a_fixed_folder_from_the_variable_or_the_policy(self):
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        fixed = WINE.lay_out_runtime("fixed", "runtime", STANDIN)
        folder, _, _, runtime_type, _ = self.started({"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": fixed})
        self.assertEqual((folder, runtime_type), (fixed, "type=1"))
        WINE.set_policy("user", "BrowserExecutableFolder", "zorvik.exe", fixed)
        folder, _, _, runtime_type, _ = self.started()
        self.assertEqual((folder, runtime_type), (fixed, "type=1"))
        # As administrators often write it: expanded, it is absolute, not the executable's.
        WINE.set_policy("user", "BrowserExecutableFolder", "zorvik.exe",
                        "%ProgramFiles(x86)%" + fixed[len("C:\\Program Files (x86)"):], "REG_EXPAND_SZ")
        folder, _, _, runtime_type, _ = self.started()
        self.assertEqual((folder, runtime_type), (fixed, "type=1"))

    def test_the_data_folder_variable_replaces_the_programs(self):
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        _, data_folder, _, _, _ = self.started({"WEBVIEW2_USER_DATA_FOLDER": "C:\\override-data"})
        self.assertEqual(data_folder, "C:\\override-data")

    def test_a_runtime_without_the_entry_point_is_an_error_not_a_missing_runtime(self):
        WINE.install_runtime("user", "Stable", VERSION, NO_ENTRY_DLL)
        status, _, err, _ = WINE.run_program(EXE, [])
        self.assertNotEqual(status, 0)
        self.assertNotEqual(status, "timeout", "a dialog kept the program waiting")
        self.assertRegex(err, r"Failed to setup app: failed to create webview: WebView2 error: .+\(0x8007007F\)")


# The page's part of each self-check, played by the stand-in: the page the engine asks for, the
# scripts' markers, the bridge's answer, window.open and the header block; then the same again
# once the page is back after its browser process was ended.
SELF_CHECK_PAGE = [
    "browser-process",
    scenario_line("request", "GET", "https://orvane.localhost/self-check.html", "", ""),
    scenario_line("script-order"),
    scenario_line("message", "bridge answer\npong", "0"),
    scenario_line("new-window", "about:blank", "10", "20", "321", "123"),
    scenario_line("request", "GET", "https://orvane.localhost/header-block", "", ""),
    scenario_line("report-headers", "1"),
    scenario_line("after-recovery"),
    scenario_line("script-order"),
    scenario_line("message", "bridge answer\npong", "0"),
]
PAGE_CHECKS = {"https local origin serves the page", "script order", "bridge answers the page",
               "window.open handled (one event, no new window)", "popup width and height in their slots",
               "header block", "page back after the browser process ended (scripts and bridge)"}


class SelfCheckTest(unittest.TestCase):
    """zorvik-selfcheck.exe against the stand-in: every check that needs no page engine passes;
    the page's own checks pass only when the stand-in plays the page's part."""

    def setUp(self):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)

    def self_check(self, scenario):
        status, out, err, records = WINE.run_program(os.path.join(os.path.dirname(EXE), "zorvik-selfcheck.exe"),
                                             scenario)
        checks = {}
        for line in out.splitlines():
            outcome, _, rest = line.partition(" ")
            if outcome in ("PASS", "FAIL", "SILENT", "INFO"):
                name, _, observed = rest.partition(": ")
                checks.setdefault(outcome, []).append((name, observed))
        return status, checks, out, err, records

    def test_without_a_page_engine_every_other_check_passes_and_the_report_is_written(self):
        # The program's log as a user's machine holds it: its last 50 lines go into the report.
        logs = WINE.user_folder("AppData", "Local", "site.quorin.desktop", "logs")
        os.makedirs(logs, exist_ok=True)
        logged = [f"2026-05-04T09:15:{i // 10:02d}.{i % 10}00Z [main] line {i}" for i in range(60)]
        with open(os.path.join(logs, "zorvik.log"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(logged) + "\n")
        if os.path.exists(os.path.join(logs, "zorvik.1.log")):
            os.remove(os.path.join(logs, "zorvik.1.log"))
        status, checks, out, err, records = self.self_check(["browser-process\tpage-window"])
        self.assertEqual(checks.get("FAIL", []), [], out + err)
        self.assertEqual({name for name, _ in checks["SILENT"]}, PAGE_CHECKS)
        passed = {name for name, _ in checks["PASS"]}
        for name in ("runtime found", "default data folder", "web view created", "get_BrowserProcessId",
                     "QueryInterface ICoreWebView2_22", "QueryInterface ICoreWebView2Settings9",
                     "request filter with source kinds ALL", "request filter with source kinds 0",
                     "QueryInterface ICoreWebView2Controller4", "DefaultBackgroundColor read back",
                     "external drops refused", "MoveFocus(programmatic)",
                     "our windows under the host took our drop target",
                     "web view made again after the browser process ended"):
            self.assertIn(name, passed)
        observed = dict(checks["PASS"])
        self.assertTrue(observed["default data folder"].startswith("C:\\"), observed)
        self.assertIn("\\site.quorin.desktop", observed["default data folder"])
        self.assertIn(" in the same host ", observed["web view made again after the browser process ended"])
        info = checks["INFO"]
        self.assertIn(("window under the host", "Orvane WebView2 Host, ours, took our drop target"), info)
        self.assertIn(("window under the host",
                       "StandIn Browser Window, the runtime's browser process, keeps its own drop target"), info)
        start_up = [text for name, text in info if name == "start-up"]
        self.assertEqual(len(start_up), 1, out)
        self.assertRegex(start_up[0], r"^process start to first completed navigation: ours \d+ ms, "
                                      r"bare \d+ ms \(medians of 3\), ratio \d+\.\d\d$")
        self.assertEqual(status, 3)
        # The JSON copy beside the executable holds the same report.
        with open(os.path.join(WINE.last_program_path, "zorvik-selfcheck-report.json"), encoding="utf-8") as f:
            report = json.load(f)
        self.assertEqual(report["runtime"], VERSION)
        self.assertEqual(len(report["checks"]), sum(len(v) for v in checks.values()))
        self.assertEqual({c["outcome"] for c in report["checks"]}, {"pass", "silent", "info"})
        self.assertEqual(len(report["start_up"]["ours_ms"]), 3)
        self.assertGreater(report["start_up"]["ratio"], 0)
        self.assertEqual([w["took_our_drop_target"] for w in report["windows_under_host"]], [True, False])
        log_info = [text for name, text in info if name == "program log"]
        self.assertEqual(len(log_info), 1, out)
        self.assertRegex(log_info[0], r"^C:\\users\\[^\\]+\\AppData\\Local\\site\.quorin\.desktop\\logs\\zorvik\.log "
                                      r"\(its last 50 lines are in the report\)$")
        self.assertEqual(report["program_log"]["last_lines"], logged[10:])
        self.assertTrue(report["program_log"]["path"].endswith("\\logs\\zorvik.log"), report["program_log"])
        with open(os.path.join(WINE.last_program_path, "zorvik-selfcheck-report.txt"), encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(text.splitlines()[-1], report["summary"])
        self.assertIn("\n".join(logged[10:]) + "\n", text)
        self.assertNotIn(logged[9] + "\n", text)
        # Options the self-check leaves unset reach the runtime as nullptr, not as "".
        options = of_kind(records, "option")[:3]
        self.assertEqual(options, [["AdditionalBrowserArguments", "<null>"], ["Language", "<null>"],
                                   ["TargetCompatibleBrowserVersion", VERSION]])

    def test_the_page_checks_pass_when_the_page_answers(self):
        status, checks, out, err, _ = self.self_check(SELF_CHECK_PAGE)
        self.assertEqual(checks.get("FAIL", []) + checks.get("SILENT", []), [], out + err)
        self.assertTrue(PAGE_CHECKS <= {name for name, _ in checks["PASS"]})
        self.assertIn(("window.open returned", "a window proxy"), checks["INFO"])
        self.assertEqual(status, 0)

    def test_names_the_check_a_runtime_answers_wrongly(self):
        cases = [
            ("swapped", "popup width and height in their slots", "123x321 (expected 321x123)"),
            ("opens-anyway", "window.open handled (one event, no new window)",
             "1 event(s), 1 new window(s): StandIn WebView Page (expected 1 event(s), 0 new window(s))"),
        ]
        for variant, name, observed in cases:
            with self.subTest(variant):
                page = [scenario_line("new-window", "about:blank", "10", "20", "321", "123", variant)
                        if line.startswith("new-window") else line for line in SELF_CHECK_PAGE]
                status, checks, out, _, _ = self.self_check(page)
                self.assertEqual(checks.get("FAIL", []), [(name, observed)], out)
                self.assertEqual(status, 1)


RECORD_ORDER = ["closable", "fullscreen", "transparent", "coloured", "protected", "frameless", "overflow",
                "centred", "unfocusable"]
WS_EX_NOACTIVATE = 0x08000000


def numbers(text):
    return [int(v) for v in text.split(",")]


class WindowRecordsTest(unittest.TestCase):
    """Window records read from their JSON form (in window_records.exe), realised by the Win32
    window shell against the stand-in, all in one run."""

    @classmethod
    def setUpClass(cls):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [])
        cls.windows, cls.calls = {}, {label: [] for label in RECORD_ORDER}
        for line in cls.out.splitlines():
            fields = line.split("\t")
            if fields[0] == "window":
                cls.windows[fields[1]] = dict(f.split("=", 1) for f in fields[2:])
            elif fields[0] == "composition":
                cls.calls[fields[1]].append(fields[2:])
        # The stand-in's records, one part per web view, in the order the windows were made.
        cls.settings = []
        for r in cls.records:
            if r[0] == "environment":
                cls.settings.append([])
            elif r[0] == "setting" and cls.settings:
                cls.settings[-1].append(r[1:])

    def window(self, label):
        self.assertIn(label, self.windows, self.out + self.err)
        return self.windows[label]

    def test_every_record_became_a_window_with_its_web_view_and_all_closed(self):
        self.assertEqual(list(self.windows), RECORD_ORDER, self.err)
        self.assertEqual(len(self.settings), len(RECORD_ORDER))
        self.assertEqual(of_kind(self.records, "unexpected-call"), [])
        self.assertIn("exit", self.out.splitlines())
        self.assertEqual(self.status, 0, self.err)

    def test_a_window_that_is_not_closable_has_no_close_item(self):
        self.assertEqual(self.window("closable")["close-item"], "0")
        self.assertEqual(self.window("coloured")["close-item"], "1")

    def test_a_full_screen_window_covers_the_monitor(self):
        w = self.window("fullscreen")
        self.assertEqual(w["rect"], w["monitor"])

    def test_background_colours_reach_the_web_view_first(self):
        by_label = dict(zip(RECORD_ORDER, self.settings))
        # Alpha, red, green, blue; a transparent window's web view gets alpha 0.
        self.assertEqual(by_label["transparent"][0], ["DefaultBackgroundColor", "0,16,32,48"])
        self.assertEqual(by_label["coloured"][0], ["DefaultBackgroundColor", "200,1,2,3"])
        for label in ("closable", "protected", "centred"):
            self.assertNotIn("DefaultBackgroundColor", [s[0] for s in by_label[label]], label)
        self.assertEqual(self.calls["transparent"], [["DwmEnableBlurBehindWindow", "empty-region"],
                                                     ["DwmSetWindowAttribute", "20=0"]])

    def test_compositor_calls_for_protection_theme_and_shadow(self):
        # Capture exclusion, then the older monitor-only affinity when that is refused; dark mode
        # as the record says, and without a theme as the user's app mode says (light: wine has no
        # setting), before the window shows; frame rendering off for no shadow, on for a frameless
        # window's shadow; nothing more for a framed window with its shadow or a full-screen one.
        self.assertEqual(self.calls["protected"], [
            ["SetWindowDisplayAffinity", "17"], ["SetWindowDisplayAffinity", "1"],
            ["DwmSetWindowAttribute", "20=1"], ["DwmSetWindowAttribute", "2=1"]])
        self.assertEqual(self.calls["frameless"], [
            ["DwmSetWindowAttribute", "20=0"], ["DwmSetWindowAttribute", "2=2"]])
        for label in ("closable", "fullscreen", "coloured", "overflow", "centred", "unfocusable"):
            self.assertEqual(self.calls[label], [["DwmSetWindowAttribute", "20=0"]], label)

    def test_prevent_overflow_keeps_a_huge_window_inside_the_work_area_minus_the_margin(self):
        w = self.window("overflow")
        left, top, right, bottom = numbers(w["rect"])
        work_left, work_top, work_right, work_bottom = numbers(w["work"])
        self.assertTrue(work_left <= left and work_top <= top and right <= work_right and bottom <= work_bottom, w)
        self.assertEqual(right - left, work_right - work_left - 100, w)
        self.assertEqual(bottom - top, work_bottom - work_top - 80, w)

    def test_centring_wins_over_a_position(self):
        w = self.window("centred")
        left, top, right, bottom = numbers(w["rect"])
        work_left, work_top, work_right, work_bottom = numbers(w["work"])
        self.assertLessEqual(abs((left - work_left) - (work_right - right)), 1, w)
        self.assertLessEqual(abs((top - work_top) - (work_bottom - bottom)), 1, w)

    def test_a_window_that_is_not_focusable_does_not_take_the_focus(self):
        w = self.window("unfocusable")
        self.assertTrue(int(w["ex-style"]) & WS_EX_NOACTIVATE, w)
        self.assertEqual((w["foreground"], w["foreground-kept"]), ("0", "1"), w)
        self.assertEqual(self.window("centred")["foreground"], "1", "a focusable window takes the focus")


class AppPageRequestTest(unittest.TestCase):
    """The real executable's answers to a page's new-window requests, its frames' navigations and
    the runtime's launches of other schemes, with a recorder registered as the system's handler
    for the schemes (ShellExecute's seam) as "app.exe" "%1"."""

    QUOTED_TEL = 'tel:+49 30 "1" --profile "x'

    @classmethod
    def setUpClass(cls):
        recorder = os.environ.get("ZORVIK_URI_RECORDER", "")
        if not os.path.exists(recorder):
            raise unittest.SkipTest("the URI recorder is not built")
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        cls.uri_record = WINE.register_uri_recorder(recorder, ("http", "https", "mailto", "tel", "ms-msdt"))
        if os.path.exists(cls.uri_record):
            os.remove(cls.uri_record)
        cls.status, cls.out, cls.err, cls.records = WINE.run_program(EXE, [
            # A link to another site, then a sign-in popup with features (left, top, width,
            # height), given time for its web view; a window.open of another site on a timer.
            scenario_line("new-window", "https://help.invalid/guide", "0", "0", "0", "0", "no-features"),
            scenario_line("new-window", "https://id.invalid/authorize", "40", "30", "480", "360", "", "2000"),
            scenario_line("popup-close"),
            # A popup asked for far off screen and larger than any screen.
            scenario_line("new-window", "https://id.invalid/huge", "100000", "100000", "9000", "9000", "", "2000"),
            # A middle-click or Ctrl+click reaches the program as a featureless request too: the
            # app's own site stays in the app.
            scenario_line("new-window", "https://quorin.site/vantor/help", "0", "0", "0", "0", "no-features", "2000"),
            scenario_line("new-window", "https://ads.invalid/timer", "0", "0", "0", "0", "no-features,no-gesture"),
            scenario_line("navigation-starting", "mailto:support@quorin.invalid", "user"),
            scenario_line("navigation-starting", "mailto:again@quorin.invalid"),
            scenario_line("navigation-starting", "ms-msdt:/id PCWDiagnostic", "user"),
            scenario_line("navigation-starting", "https://id.invalid/redirect"),
            scenario_line("navigation-starting", cls.QUOTED_TEL, "user"),
            scenario_line("new-window", "ms-msdt:/id x", "0", "0", "0", "0", "no-features"),
            # An iframe's navigations, and the runtime's launches that no NavigationStarting saw.
            scenario_line("frame-navigation-starting", "ms-msdt:/id frame", "user"),
            scenario_line("frame-navigation-starting", "mailto:frame@quorin.invalid"),
            scenario_line("frame-navigation-starting", "tel:+4930111", "user"),
            scenario_line("frame-navigation-starting", "https://ads.invalid/frame"),
            scenario_line("launch-external", "ms-msdt:/id launch", "user"),
            scenario_line("launch-external", "mailto:launch@quorin.invalid"),
            scenario_line("launch-external", "tel:+4930222", "user"),
            scenario_line("quit"),
        ], extra_env={"ZORVIK_URI_RECORD": "Z:" + cls.uri_record.replace("/", "\\")})
        poll(lambda: len(cls.handed_on()) >= 5, 15, interval=0.2)

    @classmethod
    def tearDownClass(cls):
        WINE.restore_uri_handlers()

    @classmethod
    def handed_on(cls):
        if not os.path.exists(cls.uri_record):
            return []
        with open(cls.uri_record, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_new_windows_go_to_the_browser_into_a_popup_of_ours_or_nowhere(self):
        self.assertEqual(self.status, 0, self.err)
        self.assertEqual(of_kind(self.records, "new-window"), [
            ["https://help.invalid/guide", "handled", "", ""],
            ["https://id.invalid/authorize", "handled", "deferred", "into-web-view"],
            ["https://id.invalid/huge", "handled", "deferred", "into-web-view"],
            ["https://quorin.site/vantor/help", "handled", "deferred", "into-web-view"],
            ["https://ads.invalid/timer", "handled", "", ""],
            ["ms-msdt:/id x", "handled", "", ""],
        ])
        self.assertIn(["Orvane Popup Window", "top-level"], of_kind(self.records, "create-controller"))
        self.assertIn(["Bounds", "480x360"], of_kind(self.records, "popup-controller"))
        self.assertIn(["Bounds", "800x600"], of_kind(self.records, "popup-controller"))
        # The popups' frames and launches obey the policy too.
        self.assertEqual(sorted(set(r[0] for r in of_kind(self.records, "popup-add-handler"))),
                         ["FrameNavigationStarting", "LaunchingExternalUriScheme", "NavigationStarting",
                          "NewWindowRequested", "WindowCloseRequested"])
        self.assertIn("refused a page's request to open https://ads.invalid/timer (no user gesture)", self.err)

    def test_popups_stay_inside_the_work_area_of_the_openers_monitor(self):
        placed = [[numbers(rect) for rect in r] for r in of_kind(self.records, "popup-window")]
        self.assertEqual(len(placed), 3, of_kind(self.records, "popup-window"))
        (sign_in, _), (huge, huge_work), _ = placed
        self.assertEqual(sign_in[:2], [40, 30], "the sign-in popup where it asked to be")
        # Off screen and larger than the screen: the whole work area.
        self.assertEqual(huge, huge_work)
        for rect, work in placed:
            self.assertTrue(work[0] <= rect[0] and work[1] <= rect[1] and rect[2] <= work[2] and rect[3] <= work[3],
                            (rect, work))

    def test_the_popups_window_close_closes_it(self):
        self.assertEqual(of_kind(self.records, "after-popup-close"), [["gone"]])
        self.assertIn(["Close"], of_kind(self.records, "popup-controller"))

    def test_mail_from_a_gesture_goes_to_the_system_other_schemes_are_refused_web_navigations_go_on(self):
        self.assertEqual(of_kind(self.records, "navigation-starting"), [
            ["mailto:support@quorin.invalid", "cancelled"],
            ["mailto:again@quorin.invalid", "cancelled"],
            ["ms-msdt:/id PCWDiagnostic", "cancelled"],
            ["https://id.invalid/redirect", "goes-on"],
            [self.QUOTED_TEL, "cancelled"],
        ])
        # A cancel is no failure to reach the host: the page stays, no offline page comes.
        self.assertEqual(of_kind(self.records, "navigate-to-string"), [])

    def test_iframes_and_the_runtimes_launches_obey_the_same_rule(self):
        self.assertIn(["FrameNavigationStarting"], of_kind(self.records, "add-handler"))
        self.assertIn(["LaunchingExternalUriScheme"], of_kind(self.records, "add-handler"))
        self.assertEqual(of_kind(self.records, "frame-navigation-starting"), [
            ["ms-msdt:/id frame", "cancelled"],
            ["mailto:frame@quorin.invalid", "cancelled"],
            ["tel:+4930111", "cancelled"],
            ["https://ads.invalid/frame", "goes-on"],
        ])
        # Every launch is cancelled: the runtime's prompt never shows, and only what the policy
        # hands over reaches the system.
        self.assertEqual(of_kind(self.records, "launching-external-uri-scheme"), [
            ["ms-msdt:/id launch", "cancelled"],
            ["mailto:launch@quorin.invalid", "cancelled"],
            ["tel:+4930222", "cancelled"],
        ])

    def test_every_refusal_is_one_line_of_what_a_log_may_carry(self):
        # The address as the log shows it: of mail and other schemes, only the scheme.
        lines = [line for line in self.err.splitlines() if line.startswith("refused a page's request")]
        self.assertEqual(sorted(lines), sorted(
            ["refused a page's request to open https://ads.invalid/timer (no user gesture)"]
            + ["refused a page's request to open mailto:\u2026 (no user gesture)"] * 3
            + ["refused a page's request to open ms-msdt:\u2026"] * 4), self.err[-3000:])

    def test_shell_execute_gets_exactly_the_policys_strings_each_as_one_argument(self):
        self.assertEqual(self.handed_on(), [
            "https://help.invalid/guide", "mailto:support@quorin.invalid",
            "tel:+49%2030%20%221%22%20--profile%20%22x", "tel:+4930111", "tel:+4930222",
        ], self.err[-2000:])


class RealisationCasesTest(unittest.TestCase):
    """The realisation cases every window backend passes (tests/support/realisation_cases.h),
    through the Win32 shell against the stand-in (realisation_cases.exe, beside
    window_records.exe)."""

    def test_every_case_passes(self):
        WINE.reset_runtimes()
        WINE.install_runtime("user", "Stable", VERSION, STANDIN)
        status, out, err, records = WINE.run_program(os.path.join(os.path.dirname(EXE), "realisation_cases.exe"), [])
        cases = [line.split("\t") for line in out.splitlines() if line.startswith("case\t")]
        self.assertEqual(len(cases), 5, out + err)
        self.assertEqual([c for c in cases if c[2] != "pass"], [])
        self.assertIn("exit", out.splitlines())
        self.assertEqual(status, 0, err)
        # The failing case's window got no web view; every other window got one.
        self.assertEqual(len(environment(records)), 3)


def main():
    global WINE, EXE, STANDIN, PROBE
    mode, mingw_build, EXE, STANDIN = sys.argv[1:5]
    PROBE = sys.argv[5] if mode == "harness" and len(sys.argv) > 5 else None
    if not os.path.exists(os.path.join(mingw_build, "CMakeCache.txt")):
        print("the Windows build is not set up; skipped")
        return SKIP
    for needed in (EXE, STANDIN) + ((PROBE,) if PROBE else ()):
        if not os.path.exists(needed):
            print("missing " + needed + ": build the mingw preset first")
            return 1
    suites = {"harness": [HarnessTest, HarnessOfflinePageReplacedTest, HarnessTimingTest, HarnessFailureTest,
                          EscapedExceptionTest],
              "app": [AppTest, AppTimingTest, AppCloseDuringCreationTest, AppFailureTest, AppOfflinePageTest,
                      AppResumeTest,
                      AppRuntimeUpdateTest, AppRefusedDropTest, AppPageRequestTest],
              "runtime": [RuntimeSearchTest, SelfCheckTest],
              "records": [WindowRecordsTest, RealisationCasesTest]}
    # ZORVIK_WINE_CLASSES=AppTimingTest,... runs only those classes (while working on them).
    only = [c for c in os.environ.get("ZORVIK_WINE_CLASSES", "").split(",") if c]
    WINE = Wine(tempfile.mkdtemp(prefix="zorvik-wine-"))
    return run_in_session(WINE, [c for c in suites[mode] if not only or c.__name__ in only])


if __name__ == "__main__":
    sys.exit(main())
