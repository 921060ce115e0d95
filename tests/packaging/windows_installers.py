#!/usr/bin/env python3
"""The Windows installers under wine on a private Xvfb: the per-user NSIS setup (silent install,
files, shortcut, installed-programs entry, the installed program starting, an upgrade over a lower
version, the WebView2 runtime check, the silent uninstall that keeps the data folder) and the
per-machine MSI (msiexec /qn install, upgrade and uninstall).

  windows_installers.py --source DIR --mingw-build DIR --work DIR --standin DLL

Exit status 77 (skipped) when the Windows build is not set up at all."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb import Xvfb, wait_for  # noqa: E402

SKIP = 77
VERSION = "0.1.0"
LOWER_VERSION = "0.0.9"
IDENTIFIER = "site.quorin.desktop"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
USER_ENTRY = "HKCU\\" + UNINSTALL + "\\" + IDENTIFIER
EDGE_STATE = r"Software\Microsoft\EdgeUpdate\ClientState"
STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
BETA = "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"
ARGS = None


class Wine:
    """One Xvfb and one wine prefix (kept between runs, so starting is quick)."""

    def __init__(self, prefix):
        self.xvfb = Xvfb(1600, 1200)
        self.env = dict(os.environ, DISPLAY=self.xvfb.name, WINEPREFIX=os.path.abspath(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        # wine's daemons start here, with no pipe of ours to hold open, and stay for every run.
        subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=False)
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=60, check=False)
        self.reg(["add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"])

    def close(self):
        self.run(["wineserver", "-k"], timeout=60)
        self.xvfb.stop()

    def run(self, command, timeout=120):
        return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def reg(self, args):
        return self.run(["wine", "reg"] + args, timeout=60)

    def value(self, key, name, view=None):
        extra = ["/reg:" + view] if view else []
        out = self.reg(["query", key, "/v", name] + extra).stdout.decode("utf-8", "replace")
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def subkeys(self, key):
        """Subkeys of key, named with the short root ("HKCU\\...") as given."""
        root, rest = key.split("\\", 1)
        long_root = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}[root]
        out = self.reg(["query", key]).stdout.decode("utf-8", "replace")
        prefix = (long_root + "\\" + rest + "\\").upper()
        return [root + "\\" + rest + l.strip()[len(prefix) - 1:] for l in out.splitlines()
                if l.strip().upper().startswith(prefix)]

    def drive_c(self, *parts):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def user_folder(self, *parts):
        users = [u for u in glob.glob(self.drive_c("users", "*")) if os.path.basename(u) != "Public"]
        return os.path.join(users[0], *parts)

    def windows_named(self, name):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        return out.split()


WINE = None


def makensis(version, out, *defines):
    channels = os.path.join(ARGS.work, "runtime_channels.nsh")
    subprocess.run(["cmake", "-DDEF=" + os.path.join(ARGS.source, "src/platform/win32/webview2/runtime_channels.def"),
                    "-DOUT=" + channels, "-P", os.path.join(ARGS.source, "packaging/windows/runtime_channels_nsh.cmake")],
                   check=True, capture_output=True, timeout=60)
    subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", "-DZORVIK_VERSION=" + version,
                    "-DZORVIK_EXE=" + ARGS.exe, "-DZORVIK_ICON=" + os.path.join(ARGS.source, "icons/icon.ico"),
                    "-DZORVIK_CHANNELS=" + channels, "-DZORVIK_DOWNLOAD_URL=https://example.invalid/webview2",
                    "-DZORVIK_OUTFILE=" + out] + list(defines) + [os.path.join(ARGS.source, "packaging/windows/zorvik.nsi")],
                   check=True, capture_output=True, timeout=120)
    return out


def start_installed_program(exe):
    """Starts the installed program against the stand-in runtime until its window shows. The
    stand-in is laid out and registered as a per-user installed runtime, as its installer would."""
    parts = ("Program Files (x86)", "Microsoft", "EdgeWebView", "Application", "143.0.3650.58")
    dll = WINE.drive_c(*parts, "EBWebView", "x64", "EmbeddedBrowserWebView.dll")
    os.makedirs(os.path.dirname(dll), exist_ok=True)
    shutil.copy(ARGS.standin, dll)
    scenario = os.path.join(ARGS.work, "scenario.txt")
    with open(scenario, "w") as f:
        f.write('message\t"installed"\t8000\nquit\n')
    env = dict(WINE.env, ZORVIK_STANDIN_SCENARIO="Z:" + scenario,
               ZORVIK_STANDIN_RECORD="Z:" + os.path.join(ARGS.work, "record.txt"))
    key = "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\" + STABLE
    WINE.reg(["add", key, "/v", "EBWebView", "/t", "REG_SZ", "/d", "C:\\" + "\\".join(parts), "/f", "/reg:32"])
    proc = subprocess.Popen(["wine", exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        seen = wait_for(lambda: WINE.windows_named("Zorvik"), 60, "the installed program's window")
        status = proc.wait(60)
    finally:
        if proc.poll() is None:
            proc.kill()
        # The runtime-check cases that follow start from a machine without a registered runtime.
        WINE.reg(["delete", key, "/f", "/reg:32"])
    return seen, status, proc.stderr.read().decode("utf-8", "replace")


class NsisInstallerTest(unittest.TestCase):
    """One pass through the per-user installer's life, step by step."""

    def setUp(self):
        # The prefix is kept between runs: start from a machine without the program.
        shutil.rmtree(self.install_dir(), ignore_errors=True)
        shutil.rmtree(WINE.user_folder("AppData", "Local", IDENTIFIER), ignore_errors=True)
        if os.path.exists(self.start_menu()):
            os.remove(self.start_menu())
        WINE.reg(["delete", USER_ENTRY, "/f"])

    def install_dir(self):
        return WINE.user_folder("AppData", "Local", "Programs", "Zorvik")

    def start_menu(self):
        return WINE.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Zorvik.lnk")

    def entries_named_zorvik(self):
        return [k for k in WINE.subkeys("HKCU\\" + UNINSTALL) if WINE.value(k, "DisplayName") == "Zorvik"]

    def test_install_upgrade_start_and_uninstall(self):
        lower = makensis(LOWER_VERSION, os.path.join(ARGS.work, "lower-setup.exe"))
        self.assertEqual(WINE.run(["wine", lower, "/S"]).returncode, 0)
        self.assertEqual(WINE.value(USER_ENTRY, "DisplayVersion"), LOWER_VERSION)

        # The product's own installer over the lower version: the program is replaced in place.
        self.assertEqual(WINE.run(["wine", ARGS.setup, "/S"]).returncode, 0)
        folder = self.install_dir()
        exe = os.path.join(folder, "zorvik.exe")
        self.assertEqual(sorted(os.listdir(folder)), ["uninstall.exe", "zorvik.exe"])
        with open(exe, "rb") as a, open(ARGS.exe, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertTrue(os.path.isfile(self.start_menu()))
        self.assertFalse(os.path.exists(WINE.user_folder("Desktop", "Zorvik.lnk")), "desktop shortcut is optional")
        self.assertEqual(self.entries_named_zorvik(), [USER_ENTRY])
        windows_folder = "C:\\users\\" + os.path.basename(WINE.user_folder()) + "\\AppData\\Local\\Programs\\Zorvik"
        expected = {
            "DisplayName": "Zorvik", "DisplayVersion": VERSION, "Publisher": "quorin",
            "DisplayIcon": windows_folder + "\\zorvik.exe,0", "InstallLocation": windows_folder,
            "UninstallString": '"' + windows_folder + '\\uninstall.exe"',
            "QuietUninstallString": '"' + windows_folder + '\\uninstall.exe" /S',
            "NoModify": "0x1", "NoRepair": "0x1",
        }
        for name, value in expected.items():
            with self.subTest(value=name):
                self.assertEqual(WINE.value(USER_ENTRY, name), value)
        self.assertGreater(int(WINE.value(USER_ENTRY, "EstimatedSize"), 16), 100)

        # The installed program starts and shows its window; it creates the data folder.
        seen, status, err = start_installed_program(exe)
        self.assertTrue(seen)
        self.assertEqual(status, 0, err)
        data = WINE.user_folder("AppData", "Local", IDENTIFIER)
        self.assertTrue(os.path.isdir(data))
        with open(os.path.join(data, "kept.txt"), "w") as f:
            f.write("cookies and storage")

        # What users run from the installed-programs list; the uninstaller finishes on its own.
        quiet = WINE.value(USER_ENTRY, "QuietUninstallString")
        self.assertTrue(quiet.startswith('"'), quiet)
        program, arguments = quiet[1:].split('"', 1)
        uninstaller = WINE.run(["wine", program] + arguments.split())
        self.assertEqual(uninstaller.returncode, 0)
        wait_for(lambda: not os.path.exists(folder), 60, "the program folder to go")
        self.assertFalse(os.path.exists(self.start_menu()))
        self.assertIsNone(WINE.value(USER_ENTRY, "DisplayName"))
        self.assertEqual(self.entries_named_zorvik(), [])
        with open(os.path.join(data, "kept.txt")) as f:
            self.assertEqual(f.read(), "cookies and storage")

    def test_runtime_check_follows_the_programs_facts(self):
        report = os.path.join(ARGS.work, "runtime-report.txt")
        setup = makensis(VERSION, os.path.join(ARGS.work, "report-setup.exe"), "-DZORVIK_RUNTIME_REPORT=Z:" + report.replace("/", "\\"))

        def runtime_folder(version, with_dll=True):
            folder = WINE.drive_c("EdgeWebView", version)
            dll = os.path.join(folder, "EBWebView", "x64")
            os.makedirs(dll, exist_ok=True)
            if with_dll:
                open(os.path.join(dll, "EmbeddedBrowserWebView.dll"), "wb").close()
            return "C:\\EdgeWebView\\" + version

        rows = [
            ("nothing registered", [], False),
            ("user's stable runtime", [("HKCU", STABLE, runtime_folder("143.0.3650.58"), "32")], True),
            ("machine's beta runtime, 32-bit view", [("HKLM", BETA, runtime_folder("144.0.3700.0"), "32")], True),
            ("machine's runtime in the 64-bit view only", [("HKLM", STABLE, runtime_folder("143.0.3650.58"), "64")], False),
            ("too old", [("HKCU", STABLE, runtime_folder("85.0.564.0"), "32")], False),
            ("folder without the client DLL", [("HKCU", STABLE, runtime_folder("120.0.1.0", False), "32")], False),
        ]
        for name, values, found in rows:
            with self.subTest(name):
                for root, client, folder, view in values:
                    WINE.reg(["add", root + "\\" + EDGE_STATE + "\\" + client, "/v", "EBWebView", "/t", "REG_SZ",
                              "/d", folder, "/f", "/reg:" + view])
                try:
                    if os.path.exists(report):
                        os.remove(report)
                    # The check never fails the install.
                    self.assertEqual(WINE.run(["wine", setup, "/S"]).returncode, 0)
                    with open(report, encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    expected = "runtime=" + (values[0][2] if found else "")
                    self.assertEqual(text, expected)
                finally:
                    for root, client, _, view in values:
                        WINE.reg(["delete", root + "\\" + EDGE_STATE + "\\" + client, "/f", "/reg:" + view])
        uninstaller = os.path.join(self.install_dir(), "uninstall.exe")
        WINE.run(["wine", uninstaller, "/S"])
        wait_for(lambda: not os.path.exists(self.install_dir()), 60, "the program folder to go")


def wixl(version, out):
    stage = tempfile.mkdtemp(prefix="msi-", dir=ARGS.work)
    shutil.copy(ARGS.exe, os.path.join(stage, "zorvik.exe"))
    shutil.copy(os.path.join(ARGS.source, "icons/icon.ico"), os.path.join(stage, "icon.ico"))
    subprocess.run(["wixl", "-a", "x64", "-D", "Version=" + version, "-D", "Exe=zorvik.exe", "-D", "Icon=icon.ico",
                    "-o", out, os.path.join(ARGS.source, "packaging/windows/zorvik.wxs")],
                   cwd=stage, check=True, capture_output=True, timeout=120)
    return out


class MsiTest(unittest.TestCase):
    """The per-machine package through msiexec, as an administrator's script would run it."""

    MACHINE_UNINSTALL = "HKLM\\" + UNINSTALL

    def setUp(self):
        # The prefix is kept between runs: remove what an earlier run may have left installed.
        for key, _ in self.entries():
            self.msiexec("/x", key.rsplit("\\", 1)[1], "/qn")

    def entries(self):
        return [(k, WINE.value(k, "DisplayVersion")) for k in WINE.subkeys(self.MACHINE_UNINSTALL)
                if WINE.value(k, "DisplayName") == "Zorvik"]

    def shortcuts(self):
        # Windows puts it among every user's programs; wine's msiexec among the installing user's.
        return [p for p in (WINE.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Zorvik.lnk"),
                            WINE.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                             "Zorvik.lnk"))
                if os.path.isfile(p)]

    def msiexec(self, *args):
        return WINE.run(["wine", "msiexec"] + list(args), timeout=300).returncode

    def test_install_upgrade_and_uninstall(self):
        lower = wixl(LOWER_VERSION, os.path.join(ARGS.work, "lower.msi"))
        msi_path = "Z:" + ARGS.msi.replace("/", "\\")
        self.assertEqual(self.msiexec("/i", "Z:" + lower.replace("/", "\\"), "/qn"), 0)
        self.assertEqual([v for _, v in self.entries()], [LOWER_VERSION])

        self.assertEqual(self.msiexec("/i", msi_path, "/qn"), 0)
        program = WINE.drive_c("Program Files", "Zorvik", "zorvik.exe")
        with open(program, "rb") as a, open(ARGS.exe, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual([v for _, v in self.entries()], [VERSION])
        self.assertEqual(len(self.shortcuts()), 1)
        key = self.entries()[0][0]
        self.assertEqual(WINE.value(key, "Publisher"), "quorin")

        self.assertEqual(self.msiexec("/x", msi_path, "/qn"), 0)
        self.assertFalse(os.path.exists(os.path.dirname(program)))
        self.assertEqual(self.entries(), [])
        self.assertEqual(self.shortcuts(), [])


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    for option in ("--source", "--mingw-build", "--work", "--standin"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = os.path.join(ARGS.mingw_build, "zorvik.exe")
    ARGS.setup = os.path.join(ARGS.mingw_build, f"zorvik-{VERSION}-setup.exe")
    ARGS.msi = os.path.join(ARGS.mingw_build, f"zorvik-{VERSION}.msi")
    if not os.path.exists(os.path.join(ARGS.mingw_build, "build.ninja")):
        print("the Windows build is not set up; skipped")
        return SKIP
    for needed in (ARGS.exe, ARGS.setup, ARGS.msi, ARGS.standin):
        if not os.path.exists(needed):
            print(f"missing {needed}: build the mingw preset (and this tree) first")
            return 1
    os.makedirs(ARGS.work, exist_ok=True)
    WINE = Wine(os.path.join(ARGS.work, "wineprefix"))
    try:
        loader = unittest.TestLoader()
        suite = unittest.TestSuite(loader.loadTestsFromTestCase(c) for c in (NsisInstallerTest, MsiTest))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    finally:
        WINE.close()


if __name__ == "__main__":
    sys.exit(main())
