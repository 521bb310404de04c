# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop portal for tests: org.freedesktop.portal.Desktop on the session bus.

    fake_portal.py RECORD_FILE ANSWER [SETTINGS]

With ANSWER "grant" or "refuse" it offers the Background portal: it records every
RequestBackground call as a JSON line, then answers it as the portal does, with a Response signal on
the request's own object path granting the background and the login start that were asked for (or
refusing both). With ANSWER "none" it offers no Background portal.

With SETTINGS, a JSON object {namespace: {key: value}} whose values are GVariant texts
("uint32 1"), it offers the Settings portal too, answering Read, ReadOne and ReadAll with them. A
test changes one through app.tarnu.TestPortal.ChangeSetting(namespace, key, value) on the same
object, which stores it and emits SettingChanged as the portal does when the desktop changes.
"""

import json
import sys

from gi.repository import Gio, GLib

BACKGROUND = """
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
SETTINGS = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="app.tarnu.TestPortal">
    <method name="ChangeSetting">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"

out = open(sys.argv[1], "a", buffering=1)
answer = sys.argv[2] if len(sys.argv) > 2 else "grant"
settings = None
if len(sys.argv) > 3:
    settings = {namespace: {key: GLib.Variant.parse(None, text, None, None)
                            for key, text in keys.items()}
                for namespace, keys in json.loads(sys.argv[3]).items()}


def on_background_call(connection, sender, path, interface, method, parameters, invocation):
    parent, options = parameters.unpack()
    out.write(json.dumps({"sender": sender, "parent": parent, "options": options}) + "\n")
    token = options.get("handle_token", "t")
    handle = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if answer == "refuse":
        response, results = 1, {}
    else:
        response = 0
        results = {"background": GLib.Variant("b", True),
                   "autostart": GLib.Variant("b", bool(options.get("autostart", False)))}
    connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (response, results)))


def not_found(invocation):
    invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                 "Requested setting not found")


def on_settings_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "ReadAll":
        [wanted] = parameters.unpack()
        found = {namespace: keys for namespace, keys in settings.items()
                 if not wanted or namespace in wanted}
        invocation.return_value(GLib.Variant("(a{sa{sv}})", (found,)))
    elif method in ("Read", "ReadOne"):
        namespace, key = parameters.unpack()
        value = settings.get(namespace, {}).get(key)
        if value is None:
            return not_found(invocation)
        # Read, the older method, wraps the value in one more variant.
        if method == "Read":
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))
    elif method == "ChangeSetting":
        namespace, key = parameters.get_child_value(0).get_string(), \
            parameters.get_child_value(1).get_string()
        value = parameters.get_child_value(2).get_variant()
        settings.setdefault(namespace, {})[key] = value
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", (namespace, key, value)))
        invocation.return_value(None)


def on_get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 2 if interface == "org.freedesktop.portal.Settings" else 1)


def on_bus(connection, name):
    if answer != "none":
        node = Gio.DBusNodeInfo.new_for_xml(BACKGROUND)
        connection.register_object(PATH, node.interfaces[0], on_background_call, on_get_property,
                                   None)
    if settings is not None:
        node = Gio.DBusNodeInfo.new_for_xml(SETTINGS)
        for interface in node.interfaces:
            connection.register_object(PATH, interface, on_settings_call, on_get_property, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()
