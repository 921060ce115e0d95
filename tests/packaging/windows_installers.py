#!/usr/bin/env python3
"""The Windows installers under wine. Each case runs in a wine session of its own (a private Xvfb
and wine prefix, tests/support/wine.py), so cases can run side by side:

  setup_life      the per-user setup: install, upgrade, the downgrade guard, the entry, the program
                  starting, the uninstall from the entry's quiet command keeping the data folder
  setup_language  a language chosen once is not asked for again
  setup_running   an upgrade while the program runs: it is closed and replaced, or, when it ignores
                  the close message, a non-zero status and nothing changed; the end-of-session
                  messages close it as the user would
  uninstall_running  the same for an uninstall
  setup_runtime   no runtime: the bootstrapper from a local server runs only when signed by the
                  expected signer; with the server down the setup installs and says why
  msi             the per-machine MSI: install, upgrade, entry, the runtime step and its opt-out
  exclusive       one installation per machine: each installer refuses beside the other
  signing         a throwaway certificate signs every artefact of a packaging tree; the unsigned
                  build carries no signature

  windows_installers.py --case NAME --source DIR --mingw-build DIR --work DIR --standin DLL
                        --programs DIR

No test reaches the internet: the prefixes' proxy is a closed local port, and every test-built
installer names a local server. Exit status 77 (skipped) when the Windows build is not set up."""
import argparse
import glob
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from poll import wait_for  # noqa: E402
from wine import WineSession, run_in_session  # noqa: E402

SKIP = 77
VERSION = "0.1.0"
LOWER_VERSION = "0.0.9"
IDENTIFIER = "site.quorin.desktop"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
USER_ENTRY = "HKCU\\" + UNINSTALL + "\\" + IDENTIFIER
USER_SETTINGS = r"HKCU\Software\quorin\Zorvik"
MACHINE_SETTINGS = r"HKLM\Software\quorin\Zorvik"
STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENT_STATE = r"Software\Microsoft\EdgeUpdate\ClientState" + "\\" + STABLE
RUNTIME_VERSION = "143.0.3650.58"
BOOTSTRAPPER_RECORD = r"HKCU\Software\ZorvikTest\Bootstrapper"
TEST_SIGNER = "Zorvik Test Publisher"
OTHER_SIGNER = "Someone Else"
MICROSOFT = "Microsoft Corporation"
EXIT_PROGRAM_RUNNING, EXIT_MACHINE_INSTALL, EXIT_NEWER_INSTALLED = 3, 4, 5
ARGS = None


class Wine(WineSession):
    """The case's wine session, with the internet out of reach."""

    def __init__(self, folder):
        super().__init__(folder, (1600, 1200))
        # Anything that is not a local server goes to a closed port: no test reaches the internet.
        settings = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
        for name, kind, data in (("ProxyEnable", "REG_DWORD", "1"), ("ProxyServer", "REG_SZ", "127.0.0.1:9"),
                                 ("ProxyOverride", "REG_SZ", "127.0.0.1;localhost;<local>")):
            self.reg_add(settings, name, kind, data)

    def exit_status(self, program, *arguments, timeout=180):
        """A Windows program to its end; its exit status (the low 8 bits, as wine reports it)."""
        return self.wine(program, *arguments, timeout=timeout).returncode

    def leftover_downloads(self):
        return glob.glob(self.drive_c("users", "*", "**", "zorvik-runtime-*"), recursive=True) + \
            glob.glob(self.drive_c("windows", "temp", "zorvik-runtime-*"))


WINE = None


# ---- what the cases share ----

def makensis(version, out, exe=None, url="http://127.0.0.1:9/bootstrapper", signer=TEST_SIGNER, helper=None):
    """A setup from the product's script, with test settings: a bootstrapper address that is
    never on the internet, the test's signer, and the helper that takes the tests' root for
    Microsoft's (the product's with `helper`)."""
    subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", "-DZORVIK_VERSION=" + version,
                    "-DZORVIK_EXE=" + (exe or ARGS.exe), "-DZORVIK_HELPER=" + (helper or ARGS.test_root_helper),
                    "-DZORVIK_ICON=" + os.path.join(ARGS.source, "icons/icon.ico"),
                    "-DZORVIK_DOWNLOAD_URL=https://example.invalid/webview2",
                    "-DZORVIK_BOOTSTRAPPER_URL=" + url, "-DZORVIK_RUNTIME_SIGNER=" + signer,
                    "-DZORVIK_ABOUT_URL=https://quorin.site/", "-DZORVIK_HELP_URL=https://quorin.site/",
                    "-DZORVIK_OUTFILE=" + out, os.path.join(ARGS.source, "packaging/windows/zorvik.nsi")],
                   check=True, capture_output=True, timeout=300)
    return out


def wixl(version, out, url="http://127.0.0.1:9/bootstrapper", signer=TEST_SIGNER, helper=None):
    stage = tempfile.mkdtemp(prefix="msi-", dir=ARGS.work)
    shutil.copy(ARGS.exe, os.path.join(stage, "zorvik.exe"))
    shutil.copy(helper or ARGS.test_root_helper, os.path.join(stage, "zorvik-setup-helper.dll"))
    shutil.copy(os.path.join(ARGS.source, "icons/icon.ico"), os.path.join(stage, "icon.ico"))
    subprocess.run(["wixl", "-a", "x64", "-D", "Version=" + version, "-D", "Exe=zorvik.exe",
                    "-D", "Helper=zorvik-setup-helper.dll", "-D", "Icon=icon.ico", "-D", "BootstrapperUrl=" + url,
                    "-D", "RuntimeSigner=" + signer, "-D", "AboutUrl=https://quorin.site/",
                    "-D", "HelpUrl=https://quorin.site/", "-o", out,
                    os.path.join(ARGS.source, "packaging/windows/zorvik.wxs")],
                   cwd=stage, check=True, capture_output=True, timeout=300)
    return out


def program_with_marker(marker):
    """zorvik.exe with bytes appended (it still runs), so an older install tells apart from ours."""
    path = os.path.join(ARGS.work, f"zorvik-{marker}.exe")
    with open(ARGS.exe, "rb") as source, open(path, "wb") as out:
        out.write(source.read() + marker.encode())
    return path


def same_bytes(a, b):
    with open(a, "rb") as first, open(b, "rb") as second:
        return first.read() == second.read()


def install_folder():
    return WINE.user_folder("AppData", "Local", "Programs", "Zorvik")


def installed_program():
    return os.path.join(install_folder(), "zorvik.exe")


def install_log():
    path = os.path.join(install_folder(), "install.log")
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("utf-16")


def start_menu_shortcut():
    return WINE.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Zorvik.lnk")


def user_entries():
    return [k for k in WINE.subkeys("HKCU\\" + UNINSTALL) if WINE.reg_value(k, "DisplayName") == "Zorvik"]


def machine_entries():
    return [(k, WINE.reg_value(k, "DisplayVersion")) for k in WINE.subkeys("HKLM\\" + UNINSTALL)
            if WINE.reg_value(k, "DisplayName") == "Zorvik"]


def quiet_uninstall():
    """Runs the entry's quiet uninstall command as Windows would; its exit status."""
    quiet = WINE.reg_value(USER_ENTRY, "QuietUninstallString")
    assert quiet and quiet.startswith('"'), quiet
    program, arguments = quiet[1:].split('"', 1)
    return WINE.exit_status(program, *arguments.split())


def register_runtime():
    """The stand-in runtime, laid out and registered for the user as the real one is."""
    folder = ("Program Files (x86)", "Microsoft", "EdgeWebView", "Application", RUNTIME_VERSION)
    dll = WINE.drive_c(*folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll")
    os.makedirs(os.path.dirname(dll), exist_ok=True)
    shutil.copy(ARGS.standin, dll)
    WINE.reg_add("HKCU\\" + CLIENT_STATE, "EBWebView", "REG_SZ", "C:\\" + "\\".join(folder), "/reg:32")


def clear_runtimes():
    for root in ("HKCU", "HKLM"):
        WINE.reg("delete", root + "\\" + CLIENT_STATE, "/f", "/reg:32")
    for folder in (WINE.user_folder("AppData", "Local", "Microsoft", "EdgeWebView"),
                   WINE.drive_c("Program Files (x86)", "Microsoft", "EdgeWebView")):
        shutil.rmtree(folder, ignore_errors=True)


def runtime_registered():
    return any(WINE.reg_value(root + "\\" + CLIENT_STATE, "EBWebView", "/reg:32") for root in ("HKCU", "HKLM"))


def remove_user_install():
    if WINE.reg_value(USER_ENTRY, "QuietUninstallString"):
        quiet_uninstall()
    shutil.rmtree(install_folder(), ignore_errors=True)
    WINE.reg("delete", USER_ENTRY, "/f")
    WINE.reg("delete", USER_SETTINGS, "/f")
    if os.path.exists(start_menu_shortcut()):
        os.remove(start_menu_shortcut())


def remove_machine_install():
    for key, _ in machine_entries():
        WINE.exit_status("msiexec", "/x", key.rsplit("\\", 1)[1], "/qn", timeout=300)


def start_program(exe=None, scenario=None):
    """The installed program, started by its Windows path as the Start menu does, until its
    window shows; the stand-in runtime replays `scenario` (lines) when given."""
    extra = {}
    if scenario is not None:
        path = os.path.join(ARGS.work, "scenario.txt")
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in scenario))
        extra["ZORVIK_STANDIN_SCENARIO"] = WINE.windows_path(path)
    process = WINE.start(WINE.windows_path(exe or installed_program()), extra_env=extra)
    try:
        wait_for(lambda: WINE.windows_named("Zorvik", visible_only=True), 90, "the program's window")
    except AssertionError:
        process.kill()
        raise
    return process


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait(30)


class RevocationList:
    """The tests' root's revocation list, served on 127.0.0.1 for the whole run (each run makes
    its certificates afresh, naming this server's port)."""

    def __init__(self):
        self.der = b""
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/pkix-crl")
                self.send_header("Content-Length", str(len(owner.der)))
                self.end_headers()
                self.wfile.write(owner.der)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/root.crl"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


REVOCATION_LIST = None
SIGNERS = (("publisher", TEST_SIGNER), ("other", OTHER_SIGNER), ("microsoft", MICROSOFT),
           ("revoked", TEST_SIGNER), ("unreachable", TEST_SIGNER))


def make_certificates(folder):
    """The tests' root (made by the Windows build, which builds a setup helper that takes it for
    Microsoft's) and the code-signing certificates it issued: the expected signer's, someone
    else's, one that calls itself Microsoft Corporation, the expected signer's once revoked and
    once naming a revocation list nobody serves. Every other names the root's list, served here.
    Paths by name."""
    global REVOCATION_LIST
    paths = {"root.crt": os.path.join(folder, "root.crt"), "root.key": os.path.join(folder, "root.key")}
    for name, _ in SIGNERS:
        for suffix in (".crt", ".key", ".p12"):
            paths[name + suffix] = os.path.join(folder, name + suffix)
    if REVOCATION_LIST:
        return paths
    REVOCATION_LIST = RevocationList()
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True, cwd=folder, timeout=60)

    def write(name, text):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    for name in ("root.crt", "root.key"):
        shutil.copy(os.path.join(ARGS.programs, "test_root", name), paths[name])
    leaf = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
    write("served.ext", leaf + f"crlDistributionPoints=URI:{REVOCATION_LIST.url}\n")
    write("unreachable.ext", leaf + "crlDistributionPoints=URI:http://127.0.0.1:9/root.crl\n")
    for name, subject in SIGNERS:
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", f"/CN={subject}/O={subject}")
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "root.crt", "-CAkey", "root.key",
                "-CAcreateserial", "-out", name + ".crt", "-days", "3650",
                "-extfile", "unreachable.ext" if name == "unreachable" else "served.ext")
        openssl("pkcs12", "-export", "-out", name + ".p12", "-inkey", name + ".key", "-in", name + ".crt",
                "-certfile", "root.crt", "-passout", "pass:throwaway")
    write("ca.cnf", "[ca]\ndefault_ca = root\n[root]\ndatabase = index.txt\ncrlnumber = crlnumber\n"
          "default_md = sha256\ndefault_crl_days = 3650\ncertificate = root.crt\nprivate_key = root.key\n")
    write("index.txt", "")
    write("crlnumber", "01\n")
    openssl("ca", "-config", "ca.cnf", "-revoke", "revoked.crt")
    openssl("ca", "-config", "ca.cnf", "-gencrl", "-out", "root.crl.pem")
    openssl("crl", "-in", "root.crl.pem", "-outform", "DER", "-out", "root.crl")
    with open(os.path.join(folder, "root.crl"), "rb") as f:
        REVOCATION_LIST.der = f.read()
    return paths


def osslsign(source, out, certificates, who):
    if os.path.exists(out):
        os.remove(out)  # osslsigncode writes no file over another
    # The root goes with the signature, as a CA's chain does, so the chain ends in it.
    subprocess.run(["osslsigncode", "sign", "-certs", certificates[who + ".crt"], "-key", certificates[who + ".key"],
                    "-ac", certificates["root.crt"],
                    "-h", "sha256", "-in", source, "-out", out], check=True, capture_output=True, timeout=120)
    return out


class BootstrapperServer:
    """A local web server that answers every GET with `payload` (None: 404) and counts them."""

    def __init__(self):
        self.payload = None
        self.requests = 0
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests += 1
                if owner.payload is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(owner.payload)))
                self.end_headers()
                self.wfile.write(owner.payload)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/MicrosoftEdgeWebview2Setup.exe"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        if self.thread:
            self.server.shutdown()
            self.server.server_close()
            self.thread = None


def bootstrappers(certificates):
    """The test bootstrapper as served: signed by the expected signer, unsigned, signed by
    someone else, altered after signing, signed by "Microsoft Corporation" of the tests' root, and
    by the expected signer's revoked certificate and the one whose revocation list is out of
    reach."""
    import pefile
    folder = os.path.join(ARGS.work, "bootstrappers")
    os.makedirs(folder, exist_ok=True)
    signed = osslsign(ARGS.bootstrapper, os.path.join(folder, "signed.exe"), certificates, "publisher")
    other = osslsign(ARGS.bootstrapper, os.path.join(folder, "other.exe"), certificates, "other")
    microsoft = osslsign(ARGS.bootstrapper, os.path.join(folder, "microsoft.exe"), certificates, "microsoft")
    unreachable = osslsign(ARGS.bootstrapper, os.path.join(folder, "unreachable.exe"), certificates, "unreachable")
    revoked = osslsign(ARGS.bootstrapper, os.path.join(folder, "revoked.exe"), certificates, "revoked")
    with open(signed, "rb") as f:
        altered = bytearray(f.read())
    code = pefile.PE(data=bytes(altered)).sections[0].PointerToRawData
    altered[code + 16] ^= 0xFF
    with open(ARGS.bootstrapper, "rb") as f:
        unsigned = f.read()
    return {"signed": open(signed, "rb").read(), "unsigned": unsigned, "other": open(other, "rb").read(),
            "microsoft": open(microsoft, "rb").read(), "unreachable": open(unreachable, "rb").read(),
            "revoked": open(revoked, "rb").read(),
            "altered": bytes(altered)}


def bootstrapper_arguments():
    return WINE.reg_value(BOOTSTRAPPER_RECORD, "Arguments")


# ---- the cases ----

class SetupLife(unittest.TestCase):
    def setUp(self):
        remove_user_install()
        shutil.rmtree(WINE.user_folder("AppData", "Local", IDENTIFIER), ignore_errors=True)
        clear_runtimes()
        register_runtime()  # found: the product's setup never looks for its bootstrapper online

    def test_install_upgrade_downgrade_start_and_uninstall(self):
        lower = makensis(LOWER_VERSION, os.path.join(ARGS.work, "lower-setup.exe"))
        self.assertEqual(WINE.exit_status(lower, "/S"), 0)
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), LOWER_VERSION)

        # The product's setup over the lower version: replaced in place.
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), 0)
        folder = install_folder()
        self.assertEqual(sorted(os.listdir(folder)), ["install.log", "uninstall.exe", "zorvik.exe"])
        self.assertTrue(same_bytes(installed_program(), ARGS.exe))
        self.assertTrue(os.path.isfile(start_menu_shortcut()))
        self.assertFalse(os.path.exists(WINE.user_folder("Desktop", "Zorvik.lnk")), "desktop shortcut is optional")
        self.assertEqual(user_entries(), [USER_ENTRY])
        here = WINE.windows_path(folder)
        expected = {
            "DisplayName": "Zorvik", "DisplayVersion": VERSION, "Publisher": "quorin",
            "DisplayIcon": here + "\\zorvik.exe,0", "InstallLocation": here,
            "URLInfoAbout": "https://quorin.site/", "HelpLink": "https://quorin.site/",
            "UninstallString": '"' + here + '\\uninstall.exe" _?=' + here,
            "QuietUninstallString": '"' + here + '\\uninstall.exe" /S _?=' + here,
            "NoModify": "0x1", "NoRepair": "0x1",
        }
        for name, value in expected.items():
            with self.subTest(value=name):
                self.assertEqual(WINE.reg_value(USER_ENTRY, name), value)
        self.assertGreater(int(WINE.reg_value(USER_ENTRY, "EstimatedSize"), 16), 100)
        log = install_log()
        self.assertIn(f"Zorvik {VERSION} setup: installed in {here}", log)
        self.assertIn(f"Zorvik {VERSION} setup: the WebView2 runtime is installed: {RUNTIME_VERSION}", log)

        # An older setup refuses to replace a newer version, unless asked to.
        self.assertEqual(WINE.exit_status(lower, "/S"), EXIT_NEWER_INSTALLED)
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), VERSION)
        self.assertEqual(WINE.exit_status(lower, "/S", "/ALLOWDOWNGRADE"), 0)
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), LOWER_VERSION)
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), 0)

        # The installed program starts and shows its window; it creates the data folder.
        program = start_program(scenario=['message\t"installed"\t8000', "quit"])
        self.assertEqual(program.wait(60), 0)
        data = WINE.user_folder("AppData", "Local", IDENTIFIER)
        self.assertTrue(os.path.isdir(data))
        with open(os.path.join(data, "kept.txt"), "w") as f:
            f.write("cookies and storage")

        # What users run from the installed-programs list; the uninstaller's own file goes last.
        self.assertEqual(quiet_uninstall(), 0)
        wait_for(lambda: not os.path.exists(folder), 60, "the program folder to go")
        self.assertFalse(os.path.exists(start_menu_shortcut()))
        self.assertEqual(user_entries(), [])
        self.assertIsNone(WINE.reg_value(USER_SETTINGS, "Installer Language"))
        with open(os.path.join(data, "kept.txt")) as f:
            self.assertEqual(f.read(), "cookies and storage")


class SetupLanguage(unittest.TestCase):
    def setUp(self):
        remove_user_install()
        register_runtime()

    def wizard(self, *names):
        """Starts the setup as a user would; the first of `names` whose window shows."""
        process = WINE.start(WINE.windows_path(ARGS.setup))
        try:
            return wait_for(lambda: next((n for n in names if WINE.windows_named(n, visible_only=True)), None), 90,
                            "a setup window")
        finally:
            stop(process)
            wait_for(lambda: not any(WINE.windows_named(n, visible_only=True) for n in names), 30,
                     "the setup's windows to go")

    def test_the_chosen_language_is_not_asked_again(self):
        self.assertEqual(self.wizard("Installer Language", "Zorvik Setup"), "Installer Language")
        WINE.reg_add(USER_SETTINGS, "Installer Language", "REG_SZ", "2052")
        self.assertEqual(self.wizard("Installer Language", "Zorvik Setup", "Zorvik 安装"), "Zorvik 安装")


class ProgramRunning:
    """An install with its program running, as a user leaves it while updating."""

    def setUp(self):
        remove_user_install()
        clear_runtimes()
        register_runtime()
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            stop(process)

    def install_running(self, exe, version=LOWER_VERSION):
        setup = makensis(version, os.path.join(ARGS.work, f"running-{os.path.basename(exe)}-setup.exe"), exe=exe)
        self.assertEqual(WINE.exit_status(setup, "/S"), 0)
        process = start_program()
        self.processes.append(process)
        return process


class SetupRunning(ProgramRunning, unittest.TestCase):
    def test_upgrade_closes_the_program_or_fails_and_changes_nothing(self):
        older = program_with_marker("0.0.9")
        program = self.install_running(older)
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), 0)
        self.assertEqual(program.wait(30), 0, "closed as by the user")
        self.assertTrue(same_bytes(installed_program(), ARGS.exe))
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), VERSION)
        self.assertIn("the running program closed (1 process)", install_log())

        remove_user_install()
        stubborn = self.install_running(ARGS.stubborn)
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), EXIT_PROGRAM_RUNNING)
        self.assertIsNone(stubborn.poll())
        self.assertTrue(same_bytes(installed_program(), ARGS.stubborn))
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), LOWER_VERSION)
        self.assertIn(f"Zorvik {VERSION} setup: the program is still running after 15 seconds", install_log())
        self.assertIn("nothing was changed", install_log())

    def test_end_of_session_closes_the_program_as_the_user_would(self):
        # What the Restart Manager sends to free the files of a program in use.
        program = self.install_running(ARGS.exe, VERSION)
        probe = WINE.run(["wine", ARGS.end_session_probe], timeout=60)
        self.assertEqual(probe.stdout.decode().split(), ["query-end-session=1", "end-session-sent"])
        self.assertEqual(program.wait(30), 0)


class UninstallRunning(ProgramRunning, unittest.TestCase):
    def test_uninstall_closes_the_program_or_fails_and_changes_nothing(self):
        program = self.install_running(program_with_marker("0.0.9"))
        self.assertEqual(quiet_uninstall(), 0)
        self.assertEqual(program.wait(30), 0, "closed as by the user")
        wait_for(lambda: not os.path.exists(install_folder()), 60, "the program folder to go")
        self.assertEqual(user_entries(), [])

        stubborn = self.install_running(ARGS.stubborn)
        self.assertEqual(quiet_uninstall(), EXIT_PROGRAM_RUNNING)
        self.assertIsNone(stubborn.poll())
        self.assertTrue(same_bytes(installed_program(), ARGS.stubborn))
        self.assertEqual(WINE.reg_value(USER_ENTRY, "DisplayVersion"), LOWER_VERSION)
        self.assertTrue(os.path.isfile(start_menu_shortcut()))


class SetupRuntime(unittest.TestCase):
    """No runtime on the machine: the setup provides it, or says why it could not."""

    @classmethod
    def setUpClass(cls):
        cls.certificates = make_certificates(os.path.join(ARGS.work, "certificates"))
        cls.payloads = bootstrappers(cls.certificates)
        cls.server = BootstrapperServer()
        cls.setup = makensis(VERSION, os.path.join(ARGS.work, "runtime-setup.exe"), url=cls.server.url)
        # The product's helper, expecting Microsoft's name, as the released setup does.
        cls.product_setup = makensis(VERSION, os.path.join(ARGS.work, "product-runtime-setup.exe"),
                                     url=cls.server.url, signer=MICROSOFT, helper=ARGS.helper)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        remove_user_install()
        clear_runtimes()
        WINE.reg("delete", BOOTSTRAPPER_RECORD, "/f")

    def test_only_the_expected_signers_bootstrapper_runs(self):
        refused = "the downloaded WebView2 runtime installer was deleted without running: "
        rows = [
            ("signed by the expected signer", "signed", self.setup, True,
             f"the WebView2 runtime was installed: {RUNTIME_VERSION}"),
            ("unsigned", "unsigned", self.setup, False, refused + "it is not signed"),
            ("signed by someone else", "other", self.setup, False,
             refused + f'it is signed by "{OTHER_SIGNER}", not by "{TEST_SIGNER}"'),
            ("altered after signing", "altered", self.setup, False,
             refused + "it was altered after it was signed"),
            # What any root the machine trusts can mint; only Microsoft's roots count.
            ("a test certificate named Microsoft Corporation, to the product's helper", "microsoft",
             self.product_setup, False,
             refused + f'it is signed by "{MICROSOFT}" under a root certificate that is not one of Microsoft\'s'),
            ("its certificate revoked", "revoked", self.setup, False,
             refused + "a certificate of its signature was revoked"),
            ("its revocation list out of reach, as offline", "unreachable", self.setup, False,
             refused + "whether the certificates of its signature were revoked could not be checked"),
        ]
        for name, payload, setup, runs, line in rows:
            with self.subTest(name):
                self.setUp()
                self.server.payload = self.payloads[payload]
                requests = self.server.requests
                self.assertEqual(WINE.exit_status(setup, "/S", timeout=300), 0)
                self.assertEqual(self.server.requests, requests + 1)
                self.assertEqual(bootstrapper_arguments(), "/silent /install" if runs else None)
                self.assertEqual(runtime_registered(), runs)
                self.assertIn(f"Zorvik {VERSION} setup: {line}", install_log())
                self.assertEqual(WINE.leftover_downloads(), [])
                if runs:
                    # The installed program finds what the bootstrapper installed.
                    program = start_program(scenario=['message\t"installed"\t8000', "quit"])
                    self.assertEqual(program.wait(60), 0)

    def test_a_found_runtime_is_not_downloaded_again(self):
        register_runtime()
        requests = self.server.requests
        self.assertEqual(WINE.exit_status(self.setup, "/S"), 0)
        self.assertEqual(self.server.requests, requests)
        self.assertIsNone(bootstrapper_arguments())
        self.assertIn(f"the WebView2 runtime is installed: {RUNTIME_VERSION}", install_log())

    def test_offline_the_setup_installs_and_says_why(self):
        down = BootstrapperServer()
        url = down.url
        down.stop()
        setup = makensis(VERSION, os.path.join(ARGS.work, "offline-setup.exe"), url=url)
        self.assertEqual(WINE.exit_status(setup, "/S"), 0)
        self.assertTrue(same_bytes(installed_program(), ARGS.exe))
        self.assertEqual(user_entries(), [USER_ENTRY])
        self.assertIn(f"Zorvik {VERSION} setup: the WebView2 runtime is missing, and its installer could not "
                      f"be downloaded from {url}: ", install_log())
        self.assertFalse(runtime_registered())


class Msi(unittest.TestCase):
    """The per-machine package through msiexec, as an administrator's script runs it."""

    def setUp(self):
        remove_machine_install()
        remove_user_install()
        clear_runtimes()
        WINE.reg("delete", BOOTSTRAPPER_RECORD, "/f")

    def shortcuts(self):
        # Windows puts it among every user's programs; wine's msiexec among the installing user's.
        return [p for p in (WINE.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Zorvik.lnk"),
                            start_menu_shortcut()) if os.path.isfile(p)]

    @staticmethod
    def log_text(path):
        """An msiexec log (UTF-16 or UTF-8 as wine writes it) as text; empty when there is none."""
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            raw = f.read()
        return raw.decode("utf-16" if raw.startswith(b"\xff\xfe") else "utf-8", "replace")

    def msiexec(self, *args):
        """msiexec's exit status; its log goes to standard error when that is not 0."""
        log = os.path.join(ARGS.work, "msiexec.log")
        if os.path.exists(log):
            os.remove(log)
        logged = () if "/l*v" in args else ("/l*v", WINE.windows_path(log))
        done = WINE.wine("msiexec", *args, *logged, timeout=300)
        if done.returncode != 0:
            sys.stderr.write(f"msiexec {' '.join(args)}: {done.returncode}\n"
                             f"{done.stderr.decode('utf-8', 'replace')}{self.log_text(log)[-6000:]}\n")
        return done.returncode

    def test_install_upgrade_and_uninstall(self):
        register_runtime()
        lower = wixl(LOWER_VERSION, os.path.join(ARGS.work, "lower.msi"))
        product = WINE.windows_path(ARGS.msi)
        self.assertEqual(self.msiexec("/i", WINE.windows_path(lower), "/qn"), 0)
        self.assertEqual([v for _, v in machine_entries()], [LOWER_VERSION])

        self.assertEqual(self.msiexec("/i", product, "/qn"), 0)
        program = WINE.drive_c("Program Files", "Zorvik", "zorvik.exe")
        self.assertTrue(same_bytes(program, ARGS.exe))
        self.assertEqual([v for _, v in machine_entries()], [VERSION])
        self.assertEqual(len(self.shortcuts()), 1)
        key = machine_entries()[0][0]
        for name, value in (("Publisher", "quorin"), ("URLInfoAbout", "https://quorin.site/"),
                            ("HelpLink", "https://quorin.site/"),
                            ("InstallLocation", "C:\\Program Files\\Zorvik\\")):
            with self.subTest(value=name):
                self.assertEqual(WINE.reg_value(key, name), value)
        self.assertEqual(WINE.reg_value(MACHINE_SETTINGS, "InstallLocation"), "C:\\Program Files\\Zorvik\\")

        self.assertEqual(self.msiexec("/x", product, "/qn"), 0)
        self.assertFalse(os.path.exists(os.path.dirname(program)))
        self.assertEqual(machine_entries(), [])
        self.assertEqual(self.shortcuts(), [])
        self.assertIsNone(WINE.reg_value(MACHINE_SETTINGS, "InstallLocation"))

    def test_the_runtime_step_and_its_opt_out(self):
        certificates = make_certificates(os.path.join(ARGS.work, "certificates"))
        server = BootstrapperServer()
        try:
            server.payload = bootstrappers(certificates)["signed"]
            msi = WINE.windows_path(wixl(VERSION, os.path.join(ARGS.work, "runtime.msi"), url=server.url))
            log = os.path.join(ARGS.work, "msi.log")

            # Machines that get the runtime by other means say so.
            self.assertEqual(self.msiexec("/i", msi, "/qn", "SKIPWEBVIEW2RUNTIME=1"), 0)
            self.assertEqual(server.requests, 0)
            self.assertFalse(runtime_registered())
            self.assertEqual(self.msiexec("/x", msi, "/qn"), 0)

            self.assertEqual(self.msiexec("/i", msi, "/qn", "/l*v", WINE.windows_path(log)), 0)
            self.assertEqual(server.requests, 1)
            self.assertEqual(bootstrapper_arguments(), "/silent /install")
            self.assertTrue(runtime_registered())
            self.assertEqual(WINE.leftover_downloads(), [])
            self.assertIn(f"Zorvik: the WebView2 runtime was installed: {RUNTIME_VERSION}", self.log_text(log))
            self.assertEqual(self.msiexec("/x", msi, "/qn"), 0)
        finally:
            server.stop()


class Exclusive(unittest.TestCase):
    """One installation per machine, whichever came first."""

    def setUp(self):
        remove_machine_install()
        remove_user_install()
        register_runtime()

    def test_each_installer_refuses_beside_the_other(self):
        product = WINE.windows_path(ARGS.msi)
        self.assertEqual(WINE.exit_status("msiexec", "/i", product, "/qn", timeout=300), 0)
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), EXIT_MACHINE_INSTALL)
        self.assertEqual(len(machine_entries()), 1)
        self.assertEqual(user_entries(), [])
        self.assertFalse(os.path.exists(install_folder()))
        self.assertEqual(WINE.exit_status("msiexec", "/x", product, "/qn", timeout=300), 0)

        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), 0)
        self.assertNotEqual(WINE.exit_status("msiexec", "/i", product, "/qn", timeout=300), 0)
        self.assertEqual(machine_entries(), [])
        self.assertEqual(user_entries(), [USER_ENTRY])
        self.assertFalse(os.path.exists(WINE.drive_c("Program Files", "Zorvik")))


class TimestampServer:
    """An RFC 3161 time-stamping authority on a local port, answering through openssl ts."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.certificate = os.path.join(folder, "tsa.crt")
        if not os.path.exists(self.certificate):
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key",
                            "-out", "tsa.crt", "-days", "3650", "-subj", "/CN=Zorvik Test Timestamps",
                            "-addext", "extendedKeyUsage=critical,timeStamping",
                            "-addext", "keyUsage=critical,digitalSignature"],
                           check=True, capture_output=True, cwd=folder, timeout=60)
        with open(os.path.join(folder, "tsa.cnf"), "w") as f:
            f.write("[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\nserial = ./serial\nsigner_digest = sha256\n"
                    "default_policy = 1.2.3.4.1\ndigests = sha256\naccuracy = secs:1\ness_cert_id_alg = sha256\n")
        with open(os.path.join(folder, "serial"), "w") as f:
            f.write("01\n")
        owner = self
        serial = threading.Lock()  # openssl ts counts its replies in one file

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with serial, tempfile.TemporaryDirectory() as work:
                    with open(os.path.join(work, "query"), "wb") as f:
                        f.write(query)
                    subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile",
                                    os.path.join(work, "query"), "-signer", "tsa.crt", "-inkey", "tsa.key",
                                    "-out", os.path.join(work, "reply")],
                                   check=True, capture_output=True, cwd=owner.folder, timeout=60)
                    with open(os.path.join(work, "reply"), "rb") as f:
                        reply = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def verify(path, certificates, timestamps=None):
    command = ["osslsigncode", "verify", "-CAfile", certificates["root.crt"]]
    if timestamps:
        command += ["-TSA-CAfile", timestamps]
    return subprocess.run(command + ["-in", path], capture_output=True, text=True, timeout=120)


class Signing(unittest.TestCase):
    """The release step: a tree that packages this build's binaries with a certificate."""

    def test_every_artefact_is_signed_with_a_certificate_and_none_without(self):
        certificates = make_certificates(os.path.join(ARGS.work, "certificates"))
        timestamps = TimestampServer(os.path.join(ARGS.work, "timestamps"))
        tree = os.path.join(ARGS.work, "signed-tree")
        shutil.rmtree(tree, ignore_errors=True)
        env = dict(os.environ, ZORVIK_SIGN_PKCS12=certificates["publisher.p12"],
                   ZORVIK_SIGN_TIMESTAMP_URL=timestamps.url)
        env.pop("ZORVIK_SIGN_PASSWORD", None)
        try:
            subprocess.run(["cmake", "-S", ARGS.source, "-B", tree, "-G", "Ninja",
                            "--toolchain", os.path.join(ARGS.source, "cmake", "mingw-w64-x86_64.cmake"),
                            "-DCMAKE_BUILD_TYPE=Release", "-DZORVIK_PREBUILT_DIR=" + ARGS.mingw_build],
                           env=env, check=True, capture_output=True, timeout=300)
            # The password reaches the build alone, through the environment.
            env = dict(os.environ, ZORVIK_SIGN_PASSWORD="throwaway")
            build = subprocess.run(["cmake", "--build", tree], env=env, capture_output=True, text=True, timeout=900)
            self.assertEqual(build.returncode, 0, build.stdout[-4000:] + build.stderr[-4000:])
        finally:
            timestamps.stop()
        self.assertNotIn("throwaway", open(os.path.join(tree, "CMakeCache.txt")).read())

        setup = os.path.join(tree, f"zorvik-{VERSION}-setup.exe")
        signed = [os.path.join(tree, "signed", name)
                  for name in ("zorvik.exe", "zorvik-selfcheck.exe", "zorvik-setup-helper.dll")]
        signed += [setup, os.path.join(tree, f"zorvik-{VERSION}.msi")]
        register_runtime()
        remove_user_install()
        self.assertEqual(WINE.exit_status(setup, "/S"), 0)
        signed += [os.path.join(install_folder(), "uninstall.exe"), installed_program()]
        for path in signed:
            with self.subTest(os.path.basename(path)):
                result = verify(path, certificates, timestamps.certificate)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("Timestamp Server Signature verification: ok", result.stdout)
                self.assertIn(TEST_SIGNER, result.stdout)
        self.assertTrue(same_bytes(installed_program(), signed[0]))
        remove_user_install()

        # The unsigned build: nothing carries a signature.
        self.assertEqual(WINE.exit_status(ARGS.setup, "/S"), 0)
        unsigned = [ARGS.exe, os.path.join(ARGS.mingw_build, "zorvik-selfcheck.exe"), ARGS.helper, ARGS.setup,
                    ARGS.msi, os.path.join(install_folder(), "uninstall.exe")]
        for path in unsigned:
            with self.subTest(unsigned=os.path.basename(path)):
                result = verify(path, certificates)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotIn("Signature verification: ok", result.stdout)
        remove_user_install()


CASES = {"setup_life": SetupLife, "setup_language": SetupLanguage, "setup_running": SetupRunning,
         "uninstall_running": UninstallRunning, "setup_runtime": SetupRuntime, "msi": Msi,
         "exclusive": Exclusive, "signing": Signing}


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    for option in ("--source", "--mingw-build", "--work", "--standin", "--programs"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = os.path.join(ARGS.mingw_build, "zorvik.exe")
    ARGS.helper = os.path.join(ARGS.mingw_build, "zorvik-setup-helper.dll")
    ARGS.setup = os.path.join(ARGS.mingw_build, f"zorvik-{VERSION}-setup.exe")
    ARGS.msi = os.path.join(ARGS.mingw_build, f"zorvik-{VERSION}.msi")
    ARGS.stubborn = os.path.join(ARGS.programs, "stubborn_program.exe")
    ARGS.end_session_probe = os.path.join(ARGS.programs, "end_session_probe.exe")
    ARGS.bootstrapper = os.path.join(ARGS.programs, "test_bootstrapper.exe")
    ARGS.test_root_helper = os.path.join(ARGS.programs, "test_root", "zorvik-setup-helper.dll")
    if not os.path.exists(os.path.join(ARGS.mingw_build, "build.ninja")):
        print("the Windows build is not set up; skipped")
        return SKIP
    for needed in (ARGS.exe, ARGS.helper, ARGS.setup, ARGS.msi, ARGS.standin, ARGS.stubborn,
                   ARGS.end_session_probe, ARGS.bootstrapper, ARGS.test_root_helper):
        if not os.path.exists(needed):
            print(f"missing {needed}: build the mingw preset (and this tree) first")
            return 1
    os.makedirs(ARGS.work, exist_ok=True)
    WINE = Wine(os.path.join(ARGS.work, "wine"))
    return run_in_session(WINE, [CASES[ARGS.case]])


if __name__ == "__main__":
    sys.exit(main())
