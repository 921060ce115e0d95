#!/usr/bin/python3
"""The release folder's layout from stand-in installers: each file copied, SHA256SUMS as
sha256sum -c reads it, and winget's three manifests, read back with a YAML parser.

  release_folder_test.py --script packaging/release_folder.py"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

import yaml

SCRIPT = None


class ReleaseFolder(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="zorvik-release-")
        self.inputs = {}
        for name, content in (("zorvik-7.31.5-setup.exe", b"setup"), ("zorvik-7.31.5.msi", b"msi"),
                              ("zorvik-desktop_7.31.5_amd64.deb", b"deb"), ("screenshot.png", b"png")):
            path = os.path.join(self.work.name, name)
            with open(path, "wb") as f:
                f.write(content)
            self.inputs[name] = path
        self.out = os.path.join(self.work.name, "release", "7.31.5")

    def tearDown(self):
        self.work.cleanup()

    def lay_out(self, screenshot):
        command = [sys.executable, SCRIPT, "--out", self.out, "--version", "7.31.5", "--release-date", "2031-04-05",
                   "--identifier", "quorin.Zorvik", "--publisher", "quorin", "--name", "Zorvik",
                   "--description", 'The "Zorvik" client', "--home", "https://quorin.site/",
                   "--download-base", "https://quorin.site/desktop/releases/7.31.5/",
                   "--setup", self.inputs["zorvik-7.31.5-setup.exe"],
                   "--msi", self.inputs["zorvik-7.31.5.msi"],
                   "--deb", self.inputs["zorvik-desktop_7.31.5_amd64.deb"], "--screenshot", screenshot]
        return subprocess.run(command, capture_output=True, text=True, timeout=60)

    def manifest(self, name):
        with open(os.path.join(self.out, "winget", name), encoding="utf-8") as f:
            return yaml.safe_load(f)

    def test_files_sums_and_manifests(self):
        # Left over from an earlier run: gone.
        os.makedirs(self.out)
        open(os.path.join(self.out, "stale.txt"), "w").close()
        result = self.lay_out(self.inputs["screenshot.png"])
        self.assertEqual(result.returncode, 0, result.stderr)

        listed = sorted(os.path.relpath(os.path.join(root, f), self.out)
                        for root, _, files in os.walk(self.out) for f in files)
        manifests = ["winget/quorin.Zorvik.installer.yaml", "winget/quorin.Zorvik.locale.en-US.yaml",
                     "winget/quorin.Zorvik.yaml"]
        self.assertEqual(listed, sorted(["SHA256SUMS", "screenshots/main.png", "zorvik-7.31.5-setup.exe",
                                         "zorvik-7.31.5.msi", "zorvik-desktop_7.31.5_amd64.deb"] + manifests))
        check = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.out,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(len(check.stdout.splitlines()), len(listed) - 1)

        common = {"PackageIdentifier": "quorin.Zorvik", "PackageVersion": "7.31.5", "ManifestVersion": "1.6.0"}
        version = self.manifest("quorin.Zorvik.yaml")
        self.assertEqual(version, dict(common, DefaultLocale="en-US", ManifestType="version"))
        locale = self.manifest("quorin.Zorvik.locale.en-US.yaml")
        self.assertEqual(locale["ShortDescription"], 'The "Zorvik" client')
        self.assertEqual((locale["Publisher"], locale["PackageName"], locale["ManifestType"]),
                         ("quorin", "Zorvik", "defaultLocale"))
        installer = self.manifest("quorin.Zorvik.installer.yaml")
        self.assertEqual({k: installer[k] for k in common}, common)
        self.assertEqual(installer["ManifestType"], "installer")
        self.assertEqual(str(installer["ReleaseDate"]), "2031-04-05")
        by_type = {i["InstallerType"]: i for i in installer["Installers"]}
        self.assertEqual(sorted(by_type), ["msi", "nullsoft"])
        for kind, name, scope in (("nullsoft", "zorvik-7.31.5-setup.exe", "user"),
                                  ("msi", "zorvik-7.31.5.msi", "machine")):
            with self.subTest(kind):
                entry = by_type[kind]
                self.assertEqual(entry["Scope"], scope)
                self.assertEqual(entry["Architecture"], "x64")
                self.assertEqual(entry["InstallerUrl"], "https://quorin.site/desktop/releases/7.31.5/" + name)
                self.assertEqual(entry["InstallerSha256"],
                                 hashlib.sha256(open(self.inputs[name], "rb").read()).hexdigest().upper())
        self.assertEqual(by_type["nullsoft"]["InstallerSwitches"], {"Silent": "/S", "SilentWithProgress": "/S"})
        self.assertEqual({c["InstallerReturnCode"]: c["ReturnResponse"] for c in by_type["nullsoft"]["ExpectedReturnCodes"]},
                         {3: "packageInUse", 4: "alreadyInstalled", 5: "downgrade"})

    def test_a_missing_installer_fails_and_a_missing_screenshot_is_said(self):
        result = self.lay_out(os.path.join(self.work.name, "absent.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("no screenshot", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "screenshots")))
        os.remove(self.inputs["zorvik-7.31.5.msi"])
        result = self.lay_out(self.inputs["screenshot.png"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("zorvik-7.31.5.msi is missing", result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    args, rest = parser.parse_known_args()
    SCRIPT = args.script
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
