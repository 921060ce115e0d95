#!/usr/bin/env python3
"""Lays out what a release publishes in one folder: the per-user setup, the MSI, the .deb, their
SHA-256 sums (SHA256SUMS, as sha256sum -c reads it) and winget's manifests for the version, with
one installer entry per installer type: the NSIS setup for one user (silent with /S) and the MSI
for the machine.

  release_folder.py --out DIR --version 0.1.0 --release-date 2026-12-17 --identifier quorin.Zorvik
                    --publisher quorin --name Zorvik --description TEXT --home URL --download-base URL
                    --setup FILE --msi FILE --deb FILE [--screenshot PNG]

Files already in DIR from an earlier run are replaced; nothing else is left there."""
import argparse
import hashlib
import os
import shutil
import sys

MANIFEST_VERSION = "1.6.0"
LOCALE = "en-US"
# The setup's own exit statuses, as winget names them (zorvik.nsi).
SETUP_RETURN_CODES = [(3, "packageInUse"), (4, "alreadyInstalled"), (5, "downgrade")]


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def quoted(text):
    """A YAML double-quoted scalar."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(args, kind):
    return [f"# Manifest for winget {MANIFEST_VERSION}: {kind}",
            f"PackageIdentifier: {args.identifier}",
            f"PackageVersion: {quoted(args.version)}"]


def write_manifests(args, folder, installers):
    """The multi-file manifest winget takes for one version: version, default locale, installer."""
    base = os.path.join(folder, "winget")
    os.makedirs(base, exist_ok=True)
    files = {
        f"{args.identifier}.yaml": header(args, "version") + [
            f"DefaultLocale: {LOCALE}", "ManifestType: version",
            f"ManifestVersion: {MANIFEST_VERSION}"],
        f"{args.identifier}.locale.{LOCALE}.yaml": header(args, "default locale") + [
            f"PackageLocale: {LOCALE}", f"Publisher: {quoted(args.publisher)}",
            f"PublisherUrl: {quoted(args.home)}", f"PackageName: {quoted(args.name)}",
            f"PackageUrl: {quoted(args.home)}", "License: Proprietary",
            f"ShortDescription: {quoted(args.description)}",
            "ManifestType: defaultLocale", f"ManifestVersion: {MANIFEST_VERSION}"],
    }
    lines = header(args, "installer") + [f"ReleaseDate: {args.release_date}", "Installers:"]
    for installer in installers:
        lines += ["- Architecture: x64",
                  f"  InstallerType: {installer['type']}",
                  f"  Scope: {installer['scope']}",
                  f"  InstallerUrl: {quoted(args.download_base.rstrip('/') + '/' + installer['name'])}",
                  f"  InstallerSha256: {installer['sha256'].upper()}",
                  "  UpgradeBehavior: install"]
        if installer["type"] == "nullsoft":
            lines += ["  InstallerSwitches:", "    Silent: /S", "    SilentWithProgress: /S",
                      "  ExpectedReturnCodes:"]
            for code, response in SETUP_RETURN_CODES:
                lines += [f"  - InstallerReturnCode: {code}", f"    ReturnResponse: {response}"]
    lines += ["ManifestType: installer", f"ManifestVersion: {MANIFEST_VERSION}"]
    files[f"{args.identifier}.installer.yaml"] = lines
    for name, content in files.items():
        with open(os.path.join(base, name), "w", encoding="utf-8", newline="\n") as out:
            out.write("\n".join(content) + "\n")
    return [os.path.join("winget", name) for name in files]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--out", "--version", "--release-date", "--identifier", "--publisher", "--name", "--description",
                   "--home", "--download-base", "--setup", "--msi", "--deb"):
        parser.add_argument(option, required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    for path in (args.setup, args.msi, args.deb):
        if not os.path.isfile(path):
            print(f"release_folder.py: {path} is missing: build it first", file=sys.stderr)
            return 1

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    published = []
    installers = []
    for path, kind, scope in ((args.setup, "nullsoft", "user"), (args.msi, "msi", "machine"),
                              (args.deb, None, None)):
        name = os.path.basename(path)
        shutil.copyfile(path, os.path.join(args.out, name))
        published.append(name)
        if kind:
            installers.append({"name": name, "type": kind, "scope": scope,
                               "sha256": sha256(os.path.join(args.out, name))})
    if args.screenshot:
        if os.path.isfile(args.screenshot):
            os.makedirs(os.path.join(args.out, "screenshots"))
            shutil.copyfile(args.screenshot, os.path.join(args.out, "screenshots", "main.png"))
            published.append(os.path.join("screenshots", "main.png"))
        else:
            print(f"release_folder.py: no screenshot at {args.screenshot} (the Linux package test "
                  "captures it); the release has none", file=sys.stderr)
    published += write_manifests(args, args.out, installers)

    with open(os.path.join(args.out, "SHA256SUMS"), "w", encoding="utf-8", newline="\n") as sums:
        for name in sorted(published):
            sums.write(f"{sha256(os.path.join(args.out, name))}  {name.replace(os.sep, '/')}\n")
    print(f"release {args.version}: {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
