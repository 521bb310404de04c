# SPDX-License-Identifier: GPL-3.0-or-later
"""Records every com.canonical.Unity.LauncherEntry signal on the session bus, one JSON line each."""

import json
import sys

from gi.repository import Gio, GLib

out = open(sys.argv[1], "a", buffering=1)


def on_signal(connection, sender, path, interface, member, parameters):
    app_uri, properties = parameters.unpack()
    out.write(json.dumps({"member": member, "app_uri": app_uri, "properties": properties}) + "\n")


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", None, None, None,
                     Gio.DBusSignalFlags.NONE, on_signal)
out.flush()
GLib.MainLoop().run()
