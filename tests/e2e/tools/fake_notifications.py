# SPDX-License-Identifier: GPL-3.0-or-later
"""A notification server for tests: org.freedesktop.Notifications on the session bus.

Records every Notify and CloseNotification call as a JSON line and, through an extra method, emits ActionInvoked as a
notification server does when the user clicks a notification. It advertises body markup, so a
client that sends its text unescaped would have it rendered.

Usage: fake_notifications.py OUTPUT [CAPABILITIES_DELAY_SECONDS]; with a delay, GetCapabilities is
answered that late, as a busy notification server does, while Notify is answered at once.
"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="app.tarnu.TestNotifications">
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"

out = open(sys.argv[1], "a", buffering=1)
capabilities_delay = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
next_id = [1]
CAPABILITIES = ["actions", "body", "body-markup", "body-images", "body-hyperlinks"]


def simple(value):
    try:
        json.dumps(value)
        return value
    except TypeError:
        return repr(value)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        notification_id = next_id[0]
        next_id[0] += 1
        out.write(json.dumps({"id": notification_id, "app_name": app_name, "replaces_id": replaces,
                              "icon": icon, "summary": summary, "body": body, "actions": actions,
                              "hints": {k: simple(v) for k, v in hints.items()},
                              "timeout": timeout, "sender": sender}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
    elif method == "CloseNotification":
        (notification_id,) = parameters.unpack()
        out.write(json.dumps({"closed": notification_id}) + "\n")
        invocation.return_value(None)
    elif method == "GetCapabilities":
        def answer():
            invocation.return_value(GLib.Variant("(as)", (CAPABILITIES,)))
            return GLib.SOURCE_REMOVE
        if capabilities_delay > 0:
            GLib.timeout_add(int(capabilities_delay * 1000), answer)
        else:
            answer()
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "tarnu-tests", "1.0", "1.2")))
    elif method == "Invoke":
        notification_id, action = parameters.unpack()
        connection.emit_signal(None, PATH, "org.freedesktop.Notifications", "ActionInvoked",
                               GLib.Variant("(us)", (notification_id, action)))
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
