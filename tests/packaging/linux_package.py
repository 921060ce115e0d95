#!/usr/bin/env python3
"""The .deb as a release makes it: a tree of the release preset (Release, Debian's hardening
flags) built with a test version and release date, packaged with cpack, and checked the way Debian
does (lintian --pedantic, desktop-file-validate, appstreamcli --pedantic). Every version and date
follows the one setting. The package is installed with dpkg, /usr/bin/zorvik runs under Xvfb with
no network until its window shows the offline page, which becomes the AppStream screenshot
(artifacts/linux/screenshot.png), and the package is removed again.

  linux_package.py --source DIR --work DIR --identifier ID --artifacts DIR

Installing needs root (CI runs as root); elsewhere the test is skipped (77).
"""
import argparse
import configparser
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e_gtk"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import e2e  # noqa: E402  (the display, session and window helpers)
from poll import poll  # noqa: E402

SKIP = 77
PACKAGE = "zorvik-desktop"
PROGRAM = "/usr/bin/zorvik"
# Nothing of the real release: what the package says comes from these two settings alone.
TEST_VERSION = "7.31.5"
TEST_DATE = "2031-04-05"
TEST_DATE_FORMS = {"rfc2822": "Sat, 05 Apr 2031 00:00:00 +0000", "month_year": "April 2031"}
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def run(*command, timeout=300, check=True, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise e2e.Failure(f"{' '.join(command)} failed ({result.returncode}):\n"
                          f"{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return result


def installed_files():
    listed = run("dpkg-query", "-L", PACKAGE, check=False).stdout.split()
    return [f for f in listed if os.path.isfile(f)]


def build_package(source, work):
    """The release preset in a tree of its own, with the test version and date. It compiles with
    the main tree's flags, so ccache gives it the main tree's objects: only what the version
    changes is compiled again."""
    tree = os.path.join(work, "tree")
    run("cmake", "-S", source, "--preset", "release", "-B", tree,
        "-DZORVIK_VERSION=" + TEST_VERSION, "-DZORVIK_RELEASE_DATE=" + TEST_DATE, timeout=600)
    run("cmake", "--build", tree, "-j", str(os.cpu_count() or 2), timeout=1800)
    out = os.path.join(work, "out")
    run("cpack", "-G", "DEB", "--config", os.path.join(tree, "CPackConfig.cmake"), "-B", out, timeout=600)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    architecture = run("dpkg", "--print-architecture").stdout.strip()
    e2e.check(debs == [f"{PACKAGE}_{TEST_VERSION}_{architecture}.deb"], f"cpack made {debs}")
    return os.path.join(out, debs[0]), architecture


def check_contents(deb, architecture, identifier, tree):
    fields = run("dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Recommends",
                 "Depends").stdout
    for line in (f"Package: {PACKAGE}", f"Version: {TEST_VERSION}", f"Architecture: {architecture}",
                 "Recommends: hunspell-en-us | hunspell-dictionary"):  # for page spell-checking
        e2e.check(line + "\n" in fields, f"{line!r} not in the control fields:\n{fields}")
    depends = fields.split("Depends:", 1)[1]
    # dpkg-shlibdeps found the libraries the program links.
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6", "libstdc++6"):
        e2e.check(library in depends, f"Depends lacks {library}: {depends}")
    run("dpkg-deb", "-x", deb, tree)
    expected = [PROGRAM, f"/usr/share/applications/{identifier}.desktop",
                f"/usr/share/metainfo/{identifier}.metainfo.xml", "/usr/share/man/man1/zorvik.1.gz",
                f"/usr/share/doc/{PACKAGE}/copyright", f"/usr/share/doc/{PACKAGE}/changelog.gz",
                f"/usr/share/icons/hicolor/scalable/apps/{identifier}.svg"]
    expected += [f"/usr/share/icons/hicolor/{s}x{s}/apps/{identifier}.png" for s in ICON_SIZES]
    for path in expected:
        e2e.check(os.path.isfile(tree + path), f"the package lacks {path}")
    for size in ICON_SIZES:
        geometry = run("identify", "-format", "%wx%h",
                       tree + f"/usr/share/icons/hicolor/{size}x{size}/apps/{identifier}.png").stdout
        e2e.check(geometry == f"{size}x{size}", f"the {size} pixel icon is {geometry}")
    e2e.check("not stripped" not in run("file", tree + PROGRAM).stdout, "the program is not stripped")


def check_versions(identifier, tree):
    """Every version and date in the package comes from the one setting."""
    with gzip.open(tree + f"/usr/share/doc/{PACKAGE}/changelog.gz", "rt", encoding="utf-8") as f:
        changelog = f.read()
    e2e.check(changelog.startswith(f"{PACKAGE} ({TEST_VERSION}) "), f"changelog:\n{changelog}")
    e2e.check(f"  {TEST_DATE_FORMS['rfc2822']}\n" in changelog, f"changelog date:\n{changelog}")
    with gzip.open(tree + "/usr/share/man/man1/zorvik.1.gz", "rt", encoding="utf-8") as f:
        title = f.readline().strip()
    e2e.check(title == f'.TH ZORVIK 1 "{TEST_DATE_FORMS["month_year"]}" "Zorvik {TEST_VERSION}" "User Commands"',
              f"manual page title {title!r}")
    metainfo = ElementTree.parse(tree + f"/usr/share/metainfo/{identifier}.metainfo.xml").getroot()
    releases = [(r.get("version"), r.get("date")) for r in metainfo.iter("release")]
    e2e.check(releases == [(TEST_VERSION, TEST_DATE)], f"metainfo releases {releases}")
    with open(tree + PROGRAM, "rb") as f:
        e2e.check(TEST_VERSION.encode() + b"\0" in f.read(), "the program's descriptor lacks the version")
    return metainfo


def check_like_debian(deb, identifier, tree):
    lintian = run("lintian", "--pedantic", "--allow-root", "--tag-display-limit", "0", deb, check=False,
                  timeout=900)
    tags = [line for line in lintian.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
    e2e.check(lintian.returncode == 0 and not tags, "lintian --pedantic:\n" + lintian.stdout + lintian.stderr)
    run("desktop-file-validate", tree + f"/usr/share/applications/{identifier}.desktop")
    appstream = run("appstreamcli", "validate", "--no-net", "--pedantic",
                    tree + f"/usr/share/metainfo/{identifier}.metainfo.xml", check=False)
    e2e.check(appstream.returncode == 0 and "Validation was successful" in appstream.stdout,
              "appstreamcli validate --pedantic:\n" + appstream.stdout + appstream.stderr)


def desktop_entry(identifier):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(f"/usr/share/applications/{identifier}.desktop", encoding="utf-8")
    return parser["Desktop Entry"]


def offline():
    """Runs a command in a network namespace of its own: the maker's host is out of reach."""
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True, timeout=30)
    return ["unshare", "--net"] if probe.returncode == 0 else []


def start_installed_program(identifier, artifacts, metainfo):
    entry = desktop_entry(identifier)
    e2e.check(entry["Exec"] == PROGRAM, f"Exec line {entry['Exec']!r}")
    e2e.check(entry["Icon"] == identifier, f"Icon {entry['Icon']!r}")
    e2e.check(os.access(PROGRAM, os.X_OK), f"{PROGRAM} is not executable")
    display = e2e.Display()
    home = tempfile.mkdtemp(prefix="zorvik-deb-home-")
    session = None
    try:
        session = e2e.Session(display.name, home, offline() + [entry["Exec"]])
        wid = e2e.find_window(session.env, entry["StartupWMClass"], 60, session.proc)
        e2e.check(wid is not None, f"no window of class {entry['StartupWMClass']!r}; output:\n"
                  + session.stderr()[-2000:])
        title = e2e.x_run(session.env, "xdotool", "getwindowname", wid).stdout.strip()
        e2e.check(title == "Zorvik", f"title {title!r}")

        # The store's screenshot: the window once the offline page shows.
        os.makedirs(artifacts, exist_ok=True)
        shot = os.path.join(artifacts, "screenshot.png")
        geometry, count = [], 0

        def offline_page_shown():
            nonlocal geometry, count
            e2e.x_run(session.env, "import", "-window", wid, shot, timeout=30)
            geometry = run("identify", "-format", "%w %h", shot, check=False).stdout.split()
            if len(geometry) == 2:
                box = (0, 0, int(geometry[0]), int(geometry[1]))
                count = e2e.colour_count(shot, box, e2e.RETRY_BUTTON)
            return count > 2000
        poll(offline_page_shown, 60, interval=0.5)
        e2e.check(count > 2000, f"the offline page never showed ({count} pixels of its Retry button)")
        image = next(metainfo.iter("image"))
        declared = [image.get("width"), image.get("height")]
        e2e.check(geometry == declared, f"the screenshot is {geometry}, the metainfo says {declared}")
        e2e.expect_clean_exit(session, display.name, wid)
    finally:
        if session and session.proc.poll() is None:
            session.kill()
        display.stop()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--source", "--work", "--identifier", "--artifacts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("installing a package needs root; skipped")
        return SKIP
    for tool in ("cpack", "dpkg-shlibdeps", "dpkg-buildflags", "lintian", "desktop-file-validate",
                 "appstreamcli", "identify"):
        if not shutil.which(tool):
            print(f"missing tool {tool}: run scripts/install-deps.sh", file=sys.stderr)
            return 1
    if run("dpkg-query", "-W", PACKAGE, check=False).returncode == 0:
        print(f"{PACKAGE} is installed already: not touching this machine's copy; skipped")
        return SKIP
    os.makedirs(args.work, exist_ok=True)
    installed = False
    extracted = tempfile.mkdtemp(prefix="zorvik-deb-", dir=args.work)
    try:
        deb, architecture = build_package(args.source, args.work)
        tree = os.path.join(extracted, "tree")
        check_contents(deb, architecture, args.identifier, tree)
        metainfo = check_versions(args.identifier, tree)
        check_like_debian(deb, args.identifier, tree)
        run("dpkg", "-i", deb)
        installed = True
        start_installed_program(args.identifier, args.artifacts, metainfo)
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
        shutil.rmtree(extracted, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
