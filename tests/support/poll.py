"""Waiting for a condition, the way every driver waits: the condition is asked again and again
until it holds or a deadline passes; never a fixed pause.

  window = wait_for(lambda: find("Zorvik"), 30, "the main window")   # its value, or TimedOut
  window = poll(lambda: find("Zorvik"), 30, give_up=lambda: process.poll() is not None)  # or None
"""
import time


class TimedOut(AssertionError):
    pass


def poll(predicate, timeout, interval=0.1, give_up=None):
    """The first true value `predicate` gives within `timeout` seconds; None once the time is up,
    or as soon as `give_up` (when given) says there is no point in waiting longer."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline or (give_up is not None and give_up()):
            return None
        time.sleep(interval)


def wait_for(predicate, timeout, what, interval=0.1, give_up=None):
    """As poll, but TimedOut (naming `what`) in place of None."""
    value = poll(predicate, timeout, interval, give_up)
    if not value:
        raise TimedOut(f"waited in vain for {what} (at most {timeout} s)")
    return value
