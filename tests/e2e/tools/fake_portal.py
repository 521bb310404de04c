# SPDX-License-Identifier: GPL-3.0-or-later
"""A Background portal for tests: org.freedesktop.portal.Desktop on the session bus.

Records every RequestBackground call as a JSON line, then answers it as the portal does: a
Response signal on the request's own object path, granting the background and the login start
that were asked for (or refusing both when started with "refuse").
"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Background">
    <method name="RequestBackground">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"

out = open(sys.argv[1], "a", buffering=1)
refuse = len(sys.argv) > 2 and sys.argv[2] == "refuse"


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, options = parameters.unpack()
    out.write(json.dumps({"sender": sender, "parent": parent, "options": options}) + "\n")
    token = options.get("handle_token", "t")
    handle = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if refuse:
        response, results = 1, {}
    else:
        response = 0
        results = {"background": GLib.Variant("b", True),
                   "autostart": GLib.Variant("b", bool(options.get("autostart", False)))}
    connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (response, results)))


def on_get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, node.interfaces[0], on_call, on_get_property, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
