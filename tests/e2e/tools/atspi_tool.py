# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads and drives the program's user interface as a screen reader does, through AT-SPI.

Usage:
  atspi_tool.py dump [APP]                        the accessible tree of APP (default tarnu-mail)
  atspi_tool.py press ROLE NAME [APP]             performs the first action of the first match
  atspi_tool.py set-text ROLE NAME TEXT [APP]     replaces an editable text's contents
  atspi_tool.py set-value ROLE NAME VALUE [APP]   sets a value (a spin button's, a slider's)
  atspi_tool.py press-in INDEX ROLE NAME [APP]    press, inside the INDEX-th top-level window
  atspi_tool.py press-under CROLE CNAME ROLE NAME [APP]
                                                  press, inside the first CROLE named CNAME

ROLE is an AT-SPI role name such as "push button", "text" or "label"; NAME is the accessible name,
or "*" for any. Prints JSON. Exits 3 when nothing matches.
"""

import json
import sys
import warnings

import gi

# The per-interface getters used here print deprecation warnings on this AT-SPI version.
warnings.filterwarnings("ignore", category=DeprecationWarning)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40


def applications(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and (name == "*" or app.get_name() == name):
                yield app
        except Exception:
            continue


def children(node):
    """The node's children that can still be read: a window that closes while it is read loses
    its children under the reader's hands."""
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            yield child


def describe(node, depth=0):
    try:
        role = node.get_role_name()
        states = [Atspi.StateType(s).value_nick for s in node.get_state_set().get_states()]
        entry = {"role": role, "name": node.get_name() or "", "states": states}
    except Exception:
        return None
    try:
        description = node.get_description()
        if description:
            entry["description"] = description
    except Exception:
        pass
    text = node.get_text_iface() if hasattr(node, "get_text_iface") else None
    if text is not None:
        try:
            entry["text"] = text.get_text(0, text.get_character_count())
        except Exception:
            pass
    if role in ("frame", "dialog", "alert", "file chooser"):
        component = node.get_component_iface()
        if component is not None:
            try:
                box = component.get_extents(Atspi.CoordType.WINDOW)
                entry["size"] = [box.width, box.height]
            except Exception:
                pass
    value = node.get_value_iface() if hasattr(node, "get_value_iface") else None
    if value is not None:
        try:
            entry["value"] = value.get_current_value()
        except Exception:
            pass
    action = node.get_action_iface() if hasattr(node, "get_action_iface") else None
    if action is not None:
        try:
            entry["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
        except Exception:
            pass
    if depth < MAX_DEPTH:
        described = [d for d in (describe(c, depth + 1) for c in children(node)) if d is not None]
        if described:
            entry["children"] = described
    return entry


def name_matches(actual, wanted):
    # GTK 4.8 names a labelled button of its own dialogs by its label twice ("Save Save"), the
    # first time with its mnemonic mark where it has one ("_Cancel Cancel").
    return wanted == "*" or actual in (wanted, f"{wanted} {wanted}", f"_{wanted} {wanted}")


def find(node, role, name, depth=0):
    try:
        if node.get_role_name() == role and name_matches(node.get_name() or "", name):
            return node
    except Exception:
        return None
    if depth >= MAX_DEPTH:
        return None
    for child in children(node):
        found = find(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def find_in_apps(role, name, app_name):
    for app in applications(app_name):
        found = find(app, role, name)
        if found is not None:
            return found
    return None


def act(node, do):
    """Runs do(node) on a found node and prints whether it worked; 3 when nothing matched."""
    if node is None:
        return 3
    print(json.dumps({"done": bool(do(node))}))
    return 0


def main(argv):
    command = argv[1]
    if command == "dump":
        app_name = argv[2] if len(argv) > 2 else "tarnu-mail"
        described = (describe(app) for app in applications(app_name))
        print(json.dumps([entry for entry in described if entry is not None]))
        return 0
    if command == "press-in":
        index, role, name = int(argv[2]), argv[3], argv[4]
        app_name = argv[5] if len(argv) > 5 else "tarnu-mail"
        windows = [app.get_child_at_index(i) for app in applications(app_name)
                   for i in range(app.get_child_count())]
        node = find(windows[index], role, name) if index < len(windows) else None
        return act(node, lambda n: n.get_action_iface().do_action(0))
    if command == "press-under":
        container = find_in_apps(argv[2], argv[3], argv[6] if len(argv) > 6 else "tarnu-mail")
        node = find(container, argv[4], argv[5]) if container is not None else None
        return act(node, lambda n: n.get_action_iface().do_action(0))
    role, name = argv[2], argv[3]
    if command == "press":
        node = find_in_apps(role, name, argv[4] if len(argv) > 4 else "tarnu-mail")
        return act(node, lambda n: n.get_action_iface().do_action(0))
    if command == "set-text":
        node = find_in_apps(role, name, argv[5] if len(argv) > 5 else "tarnu-mail")
        return act(node, lambda n: n.get_editable_text_iface().set_text_contents(argv[4]))
    if command == "set-value":
        node = find_in_apps(role, name, argv[5] if len(argv) > 5 else "tarnu-mail")
        return act(node, lambda n: n.get_value_iface().set_current_value(float(argv[4])))
    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
