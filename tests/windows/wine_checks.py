#!/usr/bin/python3
"""Runs the Windows executable under wine on a private Xvfb, in a wine prefix of its own.

wine has no WebView2 runtime: the executable's own loader searches the registry as on Windows,
so each case stages what it finds there (nothing, or a runtime it must refuse) and the program
shows the missing-runtime dialog.
"""
import os
import shutil
import sys
import tempfile
import unittest

EXE = os.environ.get("ZORVIK_EXE", "")
SOURCE = os.environ.get("ZORVIK_SOURCE_DIR", "")
ARTIFACTS = os.environ.get("ZORVIK_ARTIFACTS", os.path.join(SOURCE, "artifacts"))
sys.path.insert(0, os.path.join(SOURCE, "icons"))
import generate_icons  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from poll import poll, wait_for  # noqa: E402
from wine import WineSession  # noqa: E402

STANDIN_DLL = os.environ.get("ZORVIK_STANDIN_DLL", "")
WINDOW_PROBE = os.environ.get("ZORVIK_WINDOW_PROBE", "")
# Where a per-user Stable runtime registers its version folder (read in the 32-bit view).
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MISSING_RUNTIME_LINE = ("Failed to setup app: runtime error: Could not find the webview runtime, "
                        "make sure it is installed")
FAIL_FAST_STATUS = 9  # 0xC0000409 as wine's Unix process reports it
SCREEN = (2560, 1440)  # room for the window at 125 %


class Session(WineSession):
    """The executable's runs, each with its standard error in a file."""

    def __init__(self):
        super().__init__(tempfile.mkdtemp(prefix="zorvik-wine-"), SCREEN)
        self.probe = WINDOW_PROBE

    def start_program(self, *arguments, extra_env=None):
        with open(os.path.join(self.folder, "stderr.txt"), "wb") as out:
            return self.start(EXE, *arguments, extra_env=extra_env, stderr=out)

    def stderr_of_last_run(self):
        with open(os.path.join(self.folder, "stderr.txt"), "rb") as err:
            return err.read().decode("utf-8", "replace")

    def probe_window(self):
        """What the probe reads of the main window from inside wine (it then shrinks it)."""
        return key_values(self.wine(self.probe).stdout.decode())

    def dismiss_dialog(self, dialog):
        # Without a window manager the focus follows the pointer, and reaches the dialog a moment
        # after the pointer does: the key goes again until the dialog is gone.
        self.x("xdotool", "mousemove", "--window", dialog, "20", "20")

        def pressed():
            self.x("xdotool", "key", "--window", dialog, "Return")
            return poll(lambda: dialog not in self.windows_named("Error"), 2)
        wait_for(pressed, 30, "the dialog to close")


def key_values(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.session.reg("delete", RUNTIME_KEY, "/f", "/reg:32")

    def run_expecting_dialog(self, *arguments, extra_env=None, inspect=None):
        s = self.session
        process = s.start_program(*arguments, extra_env=extra_env)
        try:
            dialog = wait_for(lambda: s.windows_named("Error"), 60, 'the dialog "Error"')[0]
            if inspect:
                inspect()
            s.dismiss_dialog(dialog)
            status = process.wait(timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
        return status, s.stderr_of_last_run()

    def run_expecting_no_dialog(self, *arguments, extra_env=None):
        s = self.session
        process = s.start_program(*arguments, extra_env=extra_env)
        try:
            status = process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
        return status, s.stderr_of_last_run()

    def test_missing_runtime_shows_the_window_then_the_dialog_then_fails_fast(self):
        s = self.session
        seen = {}

        def inspect():
            os.makedirs(ARTIFACTS, exist_ok=True)
            s.x("import", "-window", "root", os.path.join(ARTIFACTS, "missing-runtime-dialog.png"))
            main = s.windows_named("Zorvik")
            seen["x_geometry"] = s.x("xdotool", "getwindowgeometry", "--shell", main[0]).stdout
            seen["x_icon"] = s.x("xprop", "-id", main[0], "-notype", "32c", "_NET_WM_ICON").stdout
            # The probe reads the window from inside wine, then shrinks it.
            seen["probe"] = s.probe_window()

        # Arguments change nothing.
        status, stderr = self.run_expecting_dialog("--ignored", "argument", inspect=inspect)

        probe = seen["probe"]
        self.assertEqual(probe.get("found"), "1", probe)
        self.assertEqual((probe["class"], probe["title"]), ("Orvane Window", "Zorvik"))
        x, y, width, height = map(int, probe["client"].split(","))
        self.assertEqual((width, height), (1280, 860))
        left, top, outer_width, outer_height = map(int, probe["outer"].split(","))
        work = list(map(int, probe["work"].split(",")))
        self.assertEqual(left - work[0], (work[2] - work[0] - outer_width) // 2)
        self.assertEqual(top - work[1], (work[3] - work[1] - outer_height) // 2)
        self.assertEqual(probe["shrunk"], "900,600", "the minimum inner size holds")
        # X itself sees the client area where the program put it.
        geometry = key_values(seen["x_geometry"])
        self.assertEqual((int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]),
                          int(geometry["HEIGHT"])), (x, y, 1280, 860))
        # The window icon reached the window system: the 32 x 32 pixels, ARGB.
        with open(os.path.join(SOURCE, "icons", "32x32.png"), "rb") as png:
            _, _, rgba = generate_icons.decode_png(png.read())
        expected = [32, 32] + [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8)
                               | rgba[i + 2] for i in range(0, len(rgba), 4)]
        icon = [int(v) for v in seen["x_icon"].split("=", 1)[1].replace(",", " ").split()]
        self.assertEqual(icon[:len(expected)], expected)

        self.assertEqual(status, FAIL_FAST_STATUS, stderr)
        diagnostic = [line for line in stderr.splitlines() if line.startswith("thread 'main'")]
        self.assertEqual(len(diagnostic), 1, stderr)
        self.assertTrue(diagnostic[0].endswith(": " + MISSING_RUNTIME_LINE), diagnostic[0])
        self.assertFalse(s.windows_named("Zorvik"), "no window remains")
        # The log says which runtime there was (none) and ends with the same fail-fast line.
        with open(s.user_folder("AppData", "Local", "site.quorin.desktop", "logs", "zorvik.log"),
                  encoding="utf-8") as log:
            last = log.read().splitlines()[-2:]
        self.assertRegex(last[0], r"\] Zorvik \d+\.\d+\.\d+ started on Windows .*; WebView2 runtime: none found$")
        self.assertTrue(last[1].endswith("] " + diagnostic[0]), last)

    def test_a_registered_runtime_the_loader_refuses_is_a_missing_runtime(self):
        s = self.session
        cases = [("a version below 86.0.616.0", "86.0.615.0", True),
                 ("a version folder without the client DLL", "143.0.3650.58", False)]
        for what, version, with_dll in cases:
            with self.subTest(what):
                parts = ("Program Files (x86)", "Microsoft", "EdgeWebView", "Application", version)
                dll = s.drive_c(*parts, "EBWebView", "x64", "EmbeddedBrowserWebView.dll")
                os.makedirs(os.path.dirname(dll), exist_ok=True)
                if with_dll:
                    shutil.copy(STANDIN_DLL, dll)
                elif os.path.exists(dll):
                    os.remove(dll)
                s.reg_add(RUNTIME_KEY, "EBWebView", "REG_SZ", "C:\\" + "\\".join(parts), "/reg:32")
                status, stderr = self.run_expecting_dialog()
                self.assertEqual(status, FAIL_FAST_STATUS, stderr)
                self.assertIn(MISSING_RUNTIME_LINE, stderr)

    def test_scale_125_percent_multiplies_sizes_and_limits(self):
        s = self.session
        s.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", "120")
        s.restart_wine()  # the scale is read when wine starts
        seen = {}
        try:
            status, stderr = self.run_expecting_dialog(inspect=lambda: seen.update(s.probe_window()))
        finally:
            s.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", "96")
            s.restart_wine()
        self.assertEqual(status, FAIL_FAST_STATUS, stderr)
        self.assertEqual(seen["client"].split(",")[2:], ["1600", "1075"])
        self.assertEqual(seen["shrunk"], "1125,750")

if __name__ == "__main__":
    if not os.path.isfile(EXE):
        print(f"skipped: the Windows executable was not built ({EXE}); "
              "run: cmake --preset mingw && cmake --build --preset mingw")
        sys.exit(77)
    unittest.main(verbosity=2)
