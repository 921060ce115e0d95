"""A stand-in for the desktop's notification service on the session bus: it records each
notification it is asked to show and clicks it at once (ActionInvoked "default").

  notification_server.py RECORD
"""
import json
import sys

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>
"""
record = sys.argv[1]
next_id = [0]


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "zorvik", "1", "1.2")))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "Notify":
        next_id[0] += 1
        nid = next_id[0]
        app, _, _, summary, body, actions, _, _ = parameters.unpack()
        with open(record, "a") as f:
            f.write(json.dumps({"id": nid, "app": app, "summary": summary, "body": body,
                                "actions": actions}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (nid,)))

        def click():
            connection.emit_signal(sender, path, interface, "ActionInvoked",
                                   GLib.Variant("(us)", (nid, "default")))
            return False
        GLib.idle_add(click)


def acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)


def got_name(connection, name):
    with open(record, "a") as f:
        f.write("ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 acquired, got_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
