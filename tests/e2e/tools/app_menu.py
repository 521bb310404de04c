"""Chooses an item of the program's menu bar the way a desktop shell's own menu does: it reads the
menu model that the program publishes on the session bus and activates the item's application
action there. This reaches the program with no window open, where no key or click can.

Usage:
  app_menu.py MENU ITEM      activates ITEM of MENU; prints {"action": NAME} once it has run
  app_menu.py list           prints every menu with its items and their actions

Exits 3 when the item is missing, 4 when it runs a window's action rather than the program's.
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_NAME = "app.tarnu.Mail"
OBJECT_PATH = "/app/tarnu/Mail"
MENU_BAR_PATH = OBJECT_PATH + "/menus/menubar"
LOAD_TIMEOUT_MS = 5000


def loaded(model):
    """The model's items. A model read over the bus is empty until its first answer arrives, which
    items-changed announces."""
    if model.get_n_items() == 0:
        context = GLib.MainContext.default()
        changed = []
        handler = model.connect("items-changed", lambda *_: changed.append(True))
        timeout = GLib.timeout_add(LOAD_TIMEOUT_MS, lambda: changed.append(False) or False)
        while not changed:
            context.iteration(True)
        model.disconnect(handler)
        if changed[0]:
            GLib.source_remove(timeout)
    return model


def entries(model):
    """(label, action) of every item of a menu, its sections' items included, in order."""
    model = loaded(model)
    for index in range(model.get_n_items()):
        section = model.get_item_link(index, Gio.MENU_LINK_SECTION)
        if section is not None:
            yield from entries(section)
            continue
        label = model.get_item_attribute_value(index, Gio.MENU_ATTRIBUTE_LABEL, None)
        action = model.get_item_attribute_value(index, Gio.MENU_ATTRIBUTE_ACTION, None)
        yield (label.get_string() if label else "", action.get_string() if action else None,
               model.get_item_link(index, Gio.MENU_LINK_SUBMENU))


def menus(connection):
    bar = Gio.DBusMenuModel.get(connection, BUS_NAME, MENU_BAR_PATH)
    for title, _, submenu in list(entries(bar)):
        yield title, [(label, action) for label, action, _ in entries(submenu)] if submenu else []


def main(arguments):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if arguments == ["list"]:
        print(json.dumps({title: items for title, items in menus(connection)}))
        return 0
    menu, item = arguments
    for title, items in menus(connection):
        for label, action in items if title == menu else []:
            if label != item:
                continue
            if not action or not action.startswith("app."):
                print(f"{menu} > {item} runs {action!r}, not an action of the program",
                      file=sys.stderr)
                return 4
            name = action[len("app."):]
            # The call returns once the program has run the action.
            connection.call_sync(BUS_NAME, OBJECT_PATH, "org.gtk.Actions", "Activate",
                                 GLib.Variant("(sava{sv})", (name, [], {})), None,
                                 Gio.DBusCallFlags.NONE, LOAD_TIMEOUT_MS, None)
            print(json.dumps({"action": name}))
            return 0
    print(f"no item {item!r} in the {menu!r} menu", file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
