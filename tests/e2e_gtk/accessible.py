"""Reads the program's widgets the way a screen reader does, over the accessibility bus of the
session bus in DBUS_SESSION_BUS_ADDRESS. Needs Python's GObject bindings with Atspi (Debian's
python3-gi and gir1.2-atspi-2.0).

  accessible.py nodes               # JSON: [[role, name, showing], ...] outside page content
  accessible.py extents ROLE NAME   # JSON: [x, y, width, height] on screen of the first match
"""
import json
import sys

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PAGE = "document web"  # the page's own content, which the tests read from the page itself


def walk(node, depth=0):
    try:
        role, name = node.get_role_name(), node.get_name() or ""
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:  # gone while it was read
        return
    yield node, role, name, showing
    if role == PAGE or depth > 40:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    nodes = list(walk(desktop))
    if sys.argv[1] == "nodes":
        print(json.dumps([[role, name, showing] for _, role, name, showing in nodes]))
    elif sys.argv[1] == "extents":
        for node, role, name, showing in nodes:
            if (role, name) == (sys.argv[2], sys.argv[3]) and showing:
                box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
                print(json.dumps([box.x, box.y, box.width, box.height]))
                return
        print("null")


if __name__ == "__main__":
    main()
