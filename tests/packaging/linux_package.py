#!/usr/bin/env python3
"""Builds the .deb from the build tree with cpack, checks it the way Debian does (lintian,
desktop-file-validate, appstreamcli), installs it with dpkg, starts /usr/bin/zorvik under Xvfb until
its window appears, and removes it again.

  linux_package.py --build DIR --identifier ID --artifacts DIR

Installing needs root (CI runs as root); elsewhere the test is skipped (77).
"""
import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e_gtk"))
import e2e  # noqa: E402  (the display, session and window helpers)

SKIP = 77
PACKAGE = "zorvik-desktop"
PROGRAM = "/usr/bin/zorvik"


def run(*command, timeout=300, check=True):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise e2e.Failure(f"{' '.join(command)} failed ({result.returncode}):\n"
                          f"{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return result


def installed_files():
    listed = run("dpkg-query", "-L", PACKAGE, check=False).stdout.split()
    return [f for f in listed if os.path.isfile(f)]


def build_package(build, out):
    run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out,
        timeout=600)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    if len(debs) != 1:
        raise e2e.Failure(f"cpack made {debs}")
    return os.path.join(out, debs[0])


def check_contents(deb, identifier, tree):
    fields = run("dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends").stdout
    e2e.check(f"Package: {PACKAGE}\n" in fields and "Version: 0.1.0\n" in fields, fields)
    depends = fields.split("Depends:", 1)[1]
    # dpkg-shlibdeps found the libraries the program links.
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6", "libstdc++6"):
        e2e.check(library in depends, f"Depends lacks {library}: {depends}")
    run("dpkg-deb", "-x", deb, tree)
    expected = [PROGRAM, f"/usr/share/applications/{identifier}.desktop",
                f"/usr/share/metainfo/{identifier}.metainfo.xml",
                f"/usr/share/doc/{PACKAGE}/copyright", f"/usr/share/doc/{PACKAGE}/changelog.gz"]
    expected += [f"/usr/share/icons/hicolor/{s}/apps/{identifier}.png"
                 for s in ("32x32", "128x128", "256x256")]
    for path in expected:
        e2e.check(os.path.isfile(tree + path), f"the package lacks {path}")
    e2e.check("not stripped" not in run("file", tree + PROGRAM).stdout, "the program is not stripped")


def check_like_debian(deb, identifier, tree):
    lintian = run("lintian", "--fail-on", "error", "--allow-root", deb, check=False, timeout=600)
    e2e.check(lintian.returncode == 0, "lintian:\n" + lintian.stdout + lintian.stderr)
    print("lintian:\n" + (lintian.stdout.strip() or "(nothing)"))
    run("desktop-file-validate", tree + f"/usr/share/applications/{identifier}.desktop")
    run("appstreamcli", "validate", "--no-net", "--pedantic",
        tree + f"/usr/share/metainfo/{identifier}.metainfo.xml")


def desktop_entry(identifier):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(f"/usr/share/applications/{identifier}.desktop", encoding="utf-8")
    return parser["Desktop Entry"]


def start_installed_program(identifier, artifacts):
    entry = desktop_entry(identifier)
    e2e.check(entry["Exec"] == PROGRAM, f"Exec line {entry['Exec']!r}")
    e2e.check(entry["Icon"] == identifier, f"Icon {entry['Icon']!r}")
    e2e.check(os.access(PROGRAM, os.X_OK), f"{PROGRAM} is not executable")
    display = e2e.Display()
    home = tempfile.mkdtemp(prefix="zorvik-deb-home-")
    session = None
    try:
        session = e2e.Session(display.name, home, [entry["Exec"]])
        wid = e2e.find_window(session.env, entry["StartupWMClass"], 60, session.proc)
        e2e.check(wid is not None, f"no window of class {entry['StartupWMClass']!r}; output:\n"
                  + session.stderr()[-2000:])
        title = e2e.x_run(session.env, "xdotool", "getwindowname", wid).stdout.strip()
        e2e.check(title == "Zorvik", f"title {title!r}")
        try:
            e2e.screenshot(session.env, artifacts, "installed-zorvik")
        except e2e.Failure as failure:  # an artifact only, not a finding
            print(f"no screenshot: {failure}", file=sys.stderr)
        e2e.expect_clean_exit(session, display.name, wid)
    finally:
        if session and session.proc.poll() is None:
            session.kill()
        display.stop()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--identifier", "--artifacts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("installing a package needs root; skipped")
        return SKIP
    for tool in ("cpack", "dpkg-shlibdeps", "lintian", "desktop-file-validate", "appstreamcli"):
        if not shutil.which(tool):
            print(f"missing tool {tool}: run scripts/install-deps.sh", file=sys.stderr)
            return 1
    if run("dpkg-query", "-W", PACKAGE, check=False).returncode == 0:
        print(f"{PACKAGE} is installed already: not touching this machine's copy; skipped")
        return SKIP
    work = tempfile.mkdtemp(prefix="zorvik-deb-")
    installed = False
    try:
        deb = build_package(args.build, os.path.join(work, "out"))
        tree = os.path.join(work, "tree")
        check_contents(deb, args.identifier, tree)
        check_like_debian(deb, args.identifier, tree)
        run("dpkg", "-i", deb)
        installed = True
        start_installed_program(args.identifier, args.artifacts)
        files = installed_files()
        run("dpkg", "-r", PACKAGE)
        installed = False
        left = [f for f in files if os.path.exists(f)]
        e2e.check(not left, f"left behind by dpkg -r: {left}")
    except e2e.Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        if installed:
            run("dpkg", "-r", PACKAGE, check=False)
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
