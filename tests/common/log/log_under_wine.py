#!/usr/bin/env python3
"""The log on Windows, under wine: the same bound, rotation, threads and fail-fast line as the Linux
tests check (log_test.cpp), through the Windows file handles.

  log_under_wine.py <log_probe.exe>

Exit status 77 (skipped) when the probe has not been built."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wine import WineSession, run_in_session  # noqa: E402

SKIP = 77
FAIL_FAST_STATUS = 9  # 0xC0000409 as wine's Unix process reports it
FILE_BYTES = 1024 * 1024
LINE_BYTES = 4096
TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"
WINE = None
PROBE = None


def lines_of(path):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        text = f.read()
    assert text.endswith("\n"), "the file does not end with a whole line"
    return text[:-1].split("\n")


class LogUnderWineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WINE.drive_c())
        self.path = os.path.join(self.folder, "logs", "zorvik.log")
        self.older = os.path.join(self.folder, "logs", "zorvik.1.log")

    def probe(self, mode, path=None):
        return WINE.run(["wine", PROBE, mode, WINE.windows_path(path or self.path)], timeout=300)

    def test_two_threads_never_mix_within_a_line_through_two_rotations(self):
        done = self.probe("threads")
        self.assertEqual((done.returncode, done.stdout.strip()), (0, b"alive"), done.stderr)
        self.assertLessEqual(os.path.getsize(self.path), FILE_BYTES - LINE_BYTES)
        self.assertLessEqual(os.path.getsize(self.older), FILE_BYTES)
        self.assertGreater(os.path.getsize(self.older), FILE_BYTES - LINE_BYTES - 200, "rotated early")
        line = re.compile(TIME + r" \[writer ([ab])\] \1{150} (\d+)")
        following = {}
        for text in lines_of(self.older) + lines_of(self.path):
            found = line.fullmatch(text)
            self.assertTrue(found, text[:200])
            mark, number = found.group(1), int(found.group(2))
            if mark in following:
                self.assertEqual(number, following[mark], text[:200])
            following[mark] = number + 1
        self.assertEqual(following, {"a": 6000, "b": 6000})

    def test_fail_fast_line_fits_the_room_kept_for_it(self):
        done = self.probe("fail-fast")
        self.assertEqual(done.returncode, FAIL_FAST_STATUS, done.stderr)
        self.assertFalse(os.path.exists(self.older))
        size = os.path.getsize(self.path)
        self.assertLessEqual(size, FILE_BYTES)
        self.assertGreater(size, FILE_BYTES - LINE_BYTES)
        last = lines_of(self.path)[-1]
        self.assertRegex(last, "^" + TIME + r" \[main\] thread 'main' failed at .*log_probe\.cpp:\d+:\d+: z+$")
        fatal = done.stderr.decode("utf-8", "replace").splitlines()[-1]
        self.assertTrue(fatal.startswith(last[len("2026-01-01T00:00:00.000Z [main] "):]), fatal[:200])

    def test_unusable_folder_costs_one_line(self):
        blocker = os.path.join(self.folder, "a file")
        with open(blocker, "w") as f:
            f.write("not a folder")
        path = os.path.join(blocker, "logs", "zorvik.log")
        done = self.probe("unusable", path)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, b"alive"), done.stderr)
        said = done.stderr.decode("utf-8", "replace").splitlines()
        self.assertEqual(len(said), 2, said)
        self.assertRegex(said[0], "^no log file at " + re.escape(WINE.windows_path(path)) + r": .+\(os error \d+\)$")
        self.assertEqual(said[1], "still said")


def main():
    global WINE, PROBE
    PROBE = sys.argv[1]
    if not os.path.exists(PROBE):
        print("missing " + PROBE + ": build the mingw preset first")
        return SKIP
    WINE = WineSession(tempfile.mkdtemp(prefix="zorvik-wine-log-"))
    return run_in_session(WINE, [LogUnderWineTest])


if __name__ == "__main__":
    sys.exit(main())
