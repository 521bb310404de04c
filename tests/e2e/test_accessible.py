# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window as a screen reader reads it: every control has a name it can say, and the find
bar is listed only while it is open."""

import re

import pytest

from desktop import frames, labels, walk_all, wait_for

# Roles a user acts on or reads, each of which a screen reader announces by its name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "entry", "text",
    "password text", "spin button", "slider", "combo box", "menu bar", "menu", "menu item",
    "check menu item", "radio menu item", "link", "label", "page tab", "filler",
}
# What GTK and the engine fall back on for a widget without a name: its class name.
CLASS_NAME = re.compile(r"^(Gtk|Gdk|Adw|WebKit)[A-Z]\w*$")

FOCUS_REPORTER = """
addEventListener('focus', () => __tarnuReport({type: 'test-log', line: 'page focused'}));
__tarnuReport({type: 'test-log', line: 'ready'});
"""


def start(session):
    app = session.launch_test(FOCUS_REPORTER)
    app.wait_for_log("ready")
    window = session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    return app


def main_window(session):
    [frame] = frames(session)
    return list(walk_all(frame))


def find_field(session):
    return [n for n in main_window(session) if n["role"] == "entry" and n["name"] == "Find in page"]


def open_find_bar(session, text):
    session.xdotool("key", "ctrl+f")
    wait_for(lambda: any("focused" in f["states"] for f in find_field(session)),
             message="the find field with the keyboard")
    session.xdotool("type", "--delay", "100", text)


@pytest.mark.parametrize("find_bar", ["closed", "open"])
def test_every_control_of_the_main_window_has_a_name(session, find_bar):
    app = start(session)
    if find_bar == "open":
        # The test web client's inbox shows "ing" five times.
        open_find_bar(session, "ing")
        wait_for(lambda: "1 of 5" in labels(session), message="the match count")
    tree = main_window(session)
    unnamed = [n["role"] for n in tree if n["role"] in CONTROL_ROLES and not n["name"].strip()]
    class_named = [(n["role"], n["name"]) for n in tree if CLASS_NAME.match(n["name"])]
    assert unnamed == [] and class_named == []
    names = {(n["role"], n["name"]) for n in tree}
    find_bar_controls = {("entry", "Find in page"), ("push button", "Previous Match"),
                         ("push button", "Next Match"), ("push button", "Close"),
                         ("label", "1 of 5")}
    if find_bar == "open":
        assert find_bar_controls <= names
    else:
        # A closed find bar is not in the tree at all; the window's own Close button is.
        assert not find_bar_controls - {("push button", "Close")} & names
    app.stop()


def test_find_bar_buttons_step_through_the_matches_and_close_it(session):
    app = start(session)
    open_find_bar(session, "ing")
    wait_for(lambda: "1 of 5" in labels(session), message="the match count")
    for button, count in (("Next Match", "2 of 5"), ("Next Match", "3 of 5"),
                          ("Previous Match", "2 of 5")):
        assert session.atspi("press", "push button", button)["done"]
        wait_for(lambda: count in labels(session), message=f"{count} after {button}")
    # The buttons leave the keyboard in the field, so that typing goes on searching.
    assert any("focused" in f["states"] for f in find_field(session))
    session.xdotool("type", "zz")
    wait_for(lambda: "No matches" in labels(session), message="No matches")
    # The find bar's Close is the first "Close" of the tree: it stands above the header bar's.
    assert session.atspi("press", "push button", "Close")["done"]
    app.wait_for_log("page focused")
    wait_for(lambda: not find_field(session), message="the closed find bar to leave the tree")
    assert "No matches" not in labels(session)
    assert len(session.window_ids()) == 1
    app.stop()
