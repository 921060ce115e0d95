"""One wine session for a test run: a private Xvfb and a wine prefix of its own, so that runs can go
side by side, and the commands the drivers run in it.

  session = WineSession(folder, screen=(1280, 1024))
  session.wine("reg", "add", key, ...)      # a Windows program, to its end
  process = session.start(program, ...)     # a Windows program left running
  session.close()                           # wine ended, the display and the folder gone

  sys.exit(run_in_session(session, [SomeTest, ...]))   # unittest cases, then close

Booting a prefix costs half a minute of a machine's time, so every session starts from a copy of
one prefix booted once (the template; its folder is $ZORVIK_WINE_TEMPLATE, made by whichever
session first needs it while the others wait). Nothing a session does reaches the template.

wine gives every process an elevated administrator's token, which the programs a Windows user
starts from the desktop do not have (and the program reads only the machine's settings when
elevated). So a program named by its path runs through run_as_user.exe ($ZORVIK_WINE_RUN_AS_USER,
built by the mingw tree from run_as_user.c), with the limited token; wine's own tools named alone
(reg, msiexec, cmd, …) keep the administrator's, as an administrator's script runs them.
"""
import fcntl
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from xvfb import Xvfb

# The runtimes' own settings from the developer's environment must not reach the programs, nor
# must a proxy: no test goes beyond this machine.
DROPPED_VARIABLES = ("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER",
                     "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                     "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY")
WINE_SETTINGS = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"}
LONG_ROOTS = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}
RUN_AS_USER = os.environ.get("ZORVIK_WINE_RUN_AS_USER") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "mingw", "test-programs",
    "run_as_user.exe")


def wine_environment(prefix, **extra):
    env = {k: v for k, v in os.environ.items() if k not in DROPPED_VARIABLES}
    env.update(WINE_SETTINGS, WINEPREFIX=os.path.abspath(prefix), **extra)
    return env


def template_prefix():
    """The booted prefix every session copies, made on first use; its path."""
    folder = os.environ.get("ZORVIK_WINE_TEMPLATE") or os.path.join(
        tempfile.gettempdir(), f"zorvik-wine-template-{os.getuid()}")
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    version = subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=60).stdout
    stamp = os.path.join(folder, "zorvik-wine-version")
    with open(folder + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp) and open(stamp).read() == version:
            return folder
        shutil.rmtree(folder, ignore_errors=True)
        booting = folder + ".booting"
        shutil.rmtree(booting, ignore_errors=True)
        os.makedirs(booting)
        env = wine_environment(os.path.join(booting, "prefix"))
        env.pop("DISPLAY", None)
        for command in (["wineboot", "-i"],
                        ["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                         "/t", "REG_DWORD", "/d", "0", "/f"]):
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300, check=True)
        # The registry is on disk once the server has gone.
        subprocess.run(["wineserver", "-w"], env=env, timeout=120, check=True)
        with open(os.path.join(booting, "zorvik-wine-version"), "w") as f:
            f.write(version)
        os.rename(booting, folder)
    return folder


def copy_prefix(template, prefix):
    """The template's prefix at `prefix`. The system folder's DLLs, which nothing rewrites, are
    linked rather than copied: a copy is then a fraction of a second."""
    system = os.path.join(template, "drive_c", "windows", "system32") + os.sep

    def copy(source, target):
        if source.startswith(system) and source.lower().endswith((".dll", ".exe", ".drv", ".sys")):
            os.link(source, target)
        else:
            shutil.copy2(source, target)
    shutil.copytree(template, prefix, symlinks=True, copy_function=copy)


class WineSession:
    """A display and a prefix of their own in `folder` (created, and removed by close)."""

    def __init__(self, folder, screen=(1280, 1024)):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        prefix = os.path.join(folder, "prefix")
        shutil.rmtree(prefix, ignore_errors=True)
        copy_prefix(os.path.join(template_prefix(), "prefix"), prefix)
        self.xvfb = Xvfb(*screen)
        self.env = wine_environment(prefix, DISPLAY=self.xvfb.name)
        try:
            self.start_server()
        except BaseException:
            self.close()
            raise

    def start_server(self):
        """One wine server for the whole session, and wine's own services, so each program starts
        quickly. They stay, and with them whatever they inherit: no pipe of ours."""
        quiet = {"capture_output": False, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        self.run(["wineserver", "-p"], timeout=60, **quiet)
        self.run(["wine", "wineboot"], timeout=180, **quiet)

    def close(self):
        try:
            self.run(["wineserver", "-k"], timeout=60)
        except subprocess.TimeoutExpired:
            pass
        self.xvfb.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def restart_wine(self):
        """Ends every wine process: settings wine reads when it starts take effect."""
        self.run(["wineserver", "-k"], timeout=60)
        self.start_server()

    def as_user(self, command):
        """`command` ("wine", program, arguments…) with a program named by its path run without the
        administrator's elevated token."""
        if len(command) < 2 or command[0] != "wine" or not re.search(r"[/\\]", command[1]):
            return list(command)
        if not os.path.exists(RUN_AS_USER):
            raise RuntimeError(f"missing {RUN_AS_USER}: build the mingw preset first")
        program = self.windows_path(command[1]) if command[1].startswith("/") else command[1]
        return ["wine", RUN_AS_USER, program, *command[2:]]

    def run(self, command, timeout=180, **kwargs):
        """A command in the session's environment, to its end; its output captured."""
        kwargs.setdefault("capture_output", True)
        return subprocess.run(self.as_user(command), env=kwargs.pop("env", self.env),
                              stdin=subprocess.DEVNULL, timeout=timeout, **kwargs)

    def wine(self, *command, timeout=180):
        return self.run(["wine", *command], timeout=timeout)

    def start(self, *command, extra_env=None, cwd=None, stdout=None, stderr=None):
        """A Windows program left running. wine's server inherits open descriptors, so the
        program's output goes to files or nowhere, never to a pipe of ours."""
        return subprocess.Popen(self.as_user(["wine", *command]), env=dict(self.env, **(extra_env or {})), cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=stdout or subprocess.DEVNULL,
                                stderr=stderr or subprocess.DEVNULL)

    # ---- the registry ----

    def reg(self, *arguments, timeout=60):
        return self.wine("reg", *arguments, timeout=timeout)

    def reg_add(self, key, name, kind, data, *view):
        done = self.reg("add", key, "/v", name, "/t", kind, "/d", data, "/f", *view)
        assert done.returncode == 0, done
        return done

    def reg_value(self, key, name, *view):
        """The data of a value as reg prints it, or None."""
        out = self.reg("query", key, "/v", name, *view).stdout.decode("utf-8", "replace")
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def subkeys(self, key):
        """Subkeys of key, named with the short root ("HKCU\\...") as given."""
        root, rest = key.split("\\", 1)
        out = self.reg("query", key).stdout.decode("utf-8", "replace")
        prefix = (LONG_ROOTS[root] + "\\" + rest + "\\").upper()
        return [root + "\\" + rest + line.strip()[len(prefix) - 1:] for line in out.splitlines()
                if line.strip().upper().startswith(prefix)]

    # ---- files ----

    def drive_c(self, *parts):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def user_folder(self, *parts):
        users = [u for u in glob.glob(self.drive_c("users", "*")) if os.path.basename(u) != "Public"]
        return os.path.join(users[0], *parts)

    def windows_path(self, path):
        """The path as a Windows program names it: C: for the prefix's drive, Z: for the rest."""
        path = os.path.abspath(path)
        drive = self.drive_c()
        if path == drive or path.startswith(drive + os.sep):
            return "C:\\" + os.path.relpath(path, drive).replace("/", "\\").lstrip(".")
        return "Z:" + path.replace("/", "\\")

    def unix_path(self, windows_path):
        """Where a C: path of the prefix lies on this machine."""
        return self.drive_c(*windows_path[3:].split("\\"))

    # ---- the display ----

    def x(self, *command):
        """An X client (xdotool, xprop, import) on the session's display; its text output."""
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=30)

    def windows_named(self, name, visible_only=False):
        found = self.x("xdotool", "search", *(["--onlyvisible"] if visible_only else []), "--name",
                       f"^{name}$")
        return found.stdout.split()


def run_in_session(session, cases):
    """Runs the unittest cases (classes) while `session` is open, then closes it; the exit status."""
    try:
        suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(c) for c in cases)
        return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1
    finally:
        session.close()
