# SPDX-License-Identifier: GPL-3.0-or-later
"""The Preferences window as a screen reader sees and uses it, for the tests of its settings."""

from desktop import choose, wait_for, walk_all

TITLE = "Preferences"
GROUPS = ["Appearance", "Sites", "Spelling", "Notifications", "Background",
          "Default Mail Program", "Web Client"]
ALLOWED_SITES = "Also keep these sites in the window, for example your sign-in page"


def window(session):
    """The Preferences window's accessible tree, or None while it is not open."""
    for app in session.atspi("dump") or []:
        for frame in app.get("children", []):
            if frame["role"] == "frame" and frame["name"] == TITLE:
                return frame
    return None


def controls(session, role):
    """The window's nodes of `role` by name, with their states (and value, where they have one)."""
    frame = window(session)
    return {n["name"]: n for n in walk_all(frame) if n["role"] == role} if frame else {}


def groups(session):
    """The names of the window's groups, in order: the panels side by side that hold its rows."""
    frame = window(session)
    for node in walk_all(frame) if frame else []:
        named = [c["name"] for c in node.get("children", []) if c["role"] == "panel"]
        if named and named[0] == GROUPS[0]:
            return named
    return []


def switches(session):
    """Each on/off switch by name, with its states: "checked" when on, "sensitive" when offered."""
    return {name: node["states"] for name, node in controls(session, "check box").items()}


def open_from_menu(session, window_id=None):
    """Chooses Tarnu Mail > Preferences… in a mail window and waits for the window."""
    session.xdotool("windowactivate", "--sync", window_id or session.window_ids()[0])
    choose(session, "Tarnu Mail", "Preferences\u2026")
    return wait_for(lambda: window(session), message="the Preferences window")


def flip(session, name):
    """Turns the switch `name` over, as a screen reader's toggle does, and waits until it shows
    its new state."""
    before = "checked" in switches(session)[name]
    assert session.atspi("press-under", "frame", TITLE, "check box", name)["done"]
    wait_for(lambda: ("checked" in switches(session)[name]) != before,
             message=f"{name} turned {'off' if before else 'on'}")


def press(session, name):
    assert session.atspi("press-under", "frame", TITLE, "push button", name)["done"]


def close(session):
    press(session, "Close")
    wait_for(lambda: window(session) is None, message="the Preferences window to close")


def focused(session):
    frame = window(session)
    return next(((n["role"], n["name"]) for n in walk_all(frame) if "focused" in n["states"]),
                None) if frame else None


def focus(session, role, name):
    """Moves the keyboard focus to the control `name` of `role` with Tab, as a user does."""
    session.xdotool("windowactivate", "--sync", session.window_ids(f"^{TITLE}$")[0])
    for _ in range(40):
        if focused(session) == (role, name):
            return
        before = focused(session)
        session.xdotool("key", "Tab")
        wait_for(lambda: focused(session) != before, message=f"the focus to move on from {before}")
    assert focused(session) == (role, name)


def tick(session, name):
    """Ticks or unticks the check box `name` from the keyboard, as a user does, and waits until
    the box shows its new state."""
    focus(session, "check box", name)
    before = "checked" in switches(session)[name]
    session.xdotool("key", "space")
    wait_for(lambda: ("checked" in switches(session)[name]) != before, message=f"{name} ticked")
