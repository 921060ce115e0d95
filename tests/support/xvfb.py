"""A private X server for one test run.

  server = Xvfb(1280, 1024)   # started and reachable
  env = dict(os.environ, DISPLAY=server.name)
  ...
  server.stop()
"""
import ctypes
import os
import subprocess

from poll import poll


class Xvfb:
    """Xvfb on the first free display; raises RuntimeError when it cannot be had."""

    def __init__(self, width, height, timeout=20):
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves, as the check below
        # does, and refuses whoever connects meanwhile (a program under test, one time in ten).
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode()
        # Named is not yet reachable: a server of an earlier run that is still going away can hold
        # the display's abstract socket for a moment, and clients try that one first.
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = poll(lambda: x11.XOpenDisplay(self.name.encode()), timeout)
        if not connection:
            self.stop()
            raise RuntimeError(f"Xvfb on {self.name} cannot be reached")
        x11.XCloseDisplay(connection)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
