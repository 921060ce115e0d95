#!/usr/bin/python3
"""Runs the Windows executable under wine on a private Xvfb, in a wine prefix of its own.

wine has no WebView2 runtime: the executable's own loader searches the registry as on Windows,
so each case stages what it finds there (nothing, or a runtime it must refuse) and the program
shows the missing-runtime dialog.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

EXE = os.environ.get("ZORVIK_EXE", "")
SOURCE = os.environ.get("ZORVIK_SOURCE_DIR", "")
ARTIFACTS = os.environ.get("ZORVIK_ARTIFACTS", os.path.join(SOURCE, "artifacts"))
sys.path.insert(0, os.path.join(SOURCE, "icons"))
import generate_icons  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb import Xvfb, wait_for  # noqa: E402

STANDIN_DLL = os.environ.get("ZORVIK_STANDIN_DLL", "")
# Where a per-user Stable runtime registers its version folder (read in the 32-bit view).
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MISSING_RUNTIME_LINE = ("Failed to setup app: runtime error: Could not find the webview runtime, "
                        "make sure it is installed")
FAIL_FAST_STATUS = 9  # 0xC0000409 as wine's Unix process reports it
SCREEN = (2560, 1440)  # room for the window at 125 %


class WineSession:
    """Xvfb, a fresh wine prefix, and helpers to run programs in it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="zorvik-wine-")
        self.xvfb = Xvfb(*SCREEN)
        self.env = dict(os.environ, DISPLAY=self.xvfb.name, WINEPREFIX=os.path.join(self.folder, "prefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        self.env.pop("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", None)
        self.wine(["wineboot", "-i"], timeout=240)
        self.reg_add(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0")
        probe = os.path.join(self.folder, "window_probe.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc", "-O1", "-o", probe,
                        os.path.join(SOURCE, "tests", "windows", "window_probe.c")], check=True,
                       timeout=120)
        self.probe = probe

    def wine(self, command, timeout=60, check=True):
        return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, check=check)

    def reg_add(self, key, name, kind, data, *view):
        self.wine(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f", *view])

    def drive_c(self, *parts):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def x(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True,
                              timeout=30)

    def windows_named(self, name):
        found = self.x("xdotool", "search", "--name", f"^{name}$")
        return found.stdout.split()

    def start(self, *arguments, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        out = open(os.path.join(self.folder, "stderr.txt"), "wb")
        # wineserver inherits open descriptors: the program's stdio goes to files only.
        process = subprocess.Popen(["wine", EXE, *arguments], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=out)
        out.close()
        return process

    def stderr_of_last_run(self):
        with open(os.path.join(self.folder, "stderr.txt"), "rb") as err:
            return err.read().decode("utf-8", "replace")

    def dismiss_dialog(self, dialog):
        # Without a window manager focus follows the pointer.
        self.x("xdotool", "mousemove", "--window", dialog, "20", "20")
        time.sleep(0.3)
        self.x("xdotool", "key", "--window", dialog, "Return")

    def close(self):
        try:
            self.wine(["wineserver", "-k"], timeout=30, check=False)
        except subprocess.TimeoutExpired:
            pass
        self.xvfb.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def key_values(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = WineSession()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.session.wine(["wine", "reg", "delete", RUNTIME_KEY, "/f", "/reg:32"], check=False)

    def run_expecting_dialog(self, *arguments, extra_env=None, inspect=None):
        s = self.session
        process = s.start(*arguments, extra_env=extra_env)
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
        process = s.start(*arguments, extra_env=extra_env)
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
            seen["probe"] = key_values(s.wine(["wine", s.probe], check=False).stdout.decode())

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
        s.wine(["wineserver", "-k"], check=False)  # the scale is read when wine starts
        seen = {}
        try:
            status, stderr = self.run_expecting_dialog(inspect=lambda: seen.update(key_values(
                s.wine(["wine", s.probe], check=False).stdout.decode())))
        finally:
            s.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", "96")
            s.wine(["wineserver", "-k"], check=False)
        self.assertEqual(status, FAIL_FAST_STATUS, stderr)
        self.assertEqual(seen["client"].split(",")[2:], ["1600", "1075"])
        self.assertEqual(seen["shrunk"], "1125,750")

if __name__ == "__main__":
    if not os.path.isfile(EXE):
        print(f"skipped: the Windows executable was not built ({EXE}); "
              "run: cmake --preset mingw && cmake --build --preset mingw")
        sys.exit(77)
    unittest.main(verbosity=2)
