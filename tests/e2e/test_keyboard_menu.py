# SPDX-License-Identifier: GPL-3.0-or-later
"""The page's context menu from the keyboard: Shift+F10 and the Menu key open it at the focused
element, or in the middle of the page, with the items the focused element calls for."""

import json
import subprocess
import time

import pytest

from desktop import nodes, walk_all, wait_for

MENU = "Context Menu"

# A row of things to focus at a known place of the page; the one named by the test has the focus.
# The page logs its route changes, its field's value and every contextmenu event it hears.
FOCUS_PAGE = """
const log = (line) => __tarnuReport({type: 'test-log', line});
addEventListener('hashchange', () => log('route ' + location.href));
const row = document.createElement('div');
row.style.cssText = 'position:fixed;left:40px;top:40px;z-index:99;padding:4px;background:#fff';
row.innerHTML = '<a id="here" href="#/sent">Sent</a> <a id="away" href="https://example.org/away">' +
    'Away</a> <a id="mail" href="mailto:ada@example.org">Ada</a> <input id="field" value="draft">';
document.body.append(row);
const field = document.getElementById('field');
field.addEventListener('input', () => log('value [' + field.value + ']'));
addEventListener('contextmenu', (event) => {
  log('contextmenu');
  if (%(take)s) event.preventDefault();
});
const focused = document.getElementById(%(focus)s);
if (focused) focused.focus();
log('ready');
"""


def start(session, focus=None, take=False):
    app = session.launch_test(FOCUS_PAGE % {"focus": json.dumps(focus), "take": json.dumps(take)})
    app.wait_for_log("ready")
    [window] = session.window_ids()
    session.xdotool("windowactivate", "--sync", window)
    wait_for(lambda: session.active_window() == window, message="the window in front")
    return app, window


def menu_items(session):
    """The items of the open keyboard menu, as a screen reader lists them, with whether each can
    be chosen."""
    menus = [n for n in nodes(session) if n["role"] == "menu" and n["name"] == MENU]
    return [(n["name"], "sensitive" in n["states"]) for m in menus[:1] for n in walk_all(m)
            if n["role"] == "menu item"]


def open_menu(session, key="shift+F10"):
    session.xdotool("key", key)
    return wait_for(lambda: menu_items(session), message="the keyboard context menu")


def choose(session, item):
    assert session.atspi("press-under", "menu", MENU, "menu item", item)["done"]


def geometry(session, window):
    text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=session.env,
                          capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in text.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def menu_window(session, window):
    """The menu's own X window: the program's visible window that is not the mail window."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tarnu-mail"],
                           env=session.env, capture_output=True, text=True).stdout.split()
    others = [w for w in found if w != window]
    return others[0] if len(others) == 1 else None


@pytest.mark.parametrize("key", ["shift+F10", "Menu"])
def test_without_a_focused_element_the_page_menu_opens_in_the_middle(session, key):
    app, window = start(session)
    assert open_menu(session, key) == [("Back", False), ("Reload", True),
                                       ("Open in Browser", True)]
    # The page heard the request first, as a web client with a menu of its own would.
    app.wait_for_log("contextmenu")
    x, y, width, height = geometry(session, window)
    menu = wait_for(lambda: menu_window(session, window), message="the menu's window")
    menu_x, menu_y, _, _ = geometry(session, menu)
    assert abs(menu_x - (x + width / 2)) < 60 and abs(menu_y - (y + height / 2)) < 120
    # Escape closes it and leaves the keyboard in the page.
    session.xdotool("key", "Escape")
    wait_for(lambda: not menu_items(session), message="the menu to close")
    assert any(n["role"] == "filler" and "focused" in n["states"] for n in nodes(session))
    app.stop()


def test_the_menu_points_at_the_focused_element_and_edits_its_text(session):
    app, window = start(session, focus="field")
    items = [name for name, _ in open_menu(session)]
    assert items == ["Cut", "Copy", "Paste", "Select All", "Back", "Reload", "Open in Browser"]
    # At the field, near the window's top left corner, not in the middle.
    x, y, _, _ = geometry(session, window)
    menu = wait_for(lambda: menu_window(session, window), message="the menu's window")
    menu_x, menu_y, _, _ = geometry(session, menu)
    assert 0 <= menu_x - x < 400 and 0 <= menu_y - y < 300
    choose(session, "Select All")
    wait_for(lambda: not menu_items(session), message="the menu to close")
    open_menu(session)
    choose(session, "Cut")
    app.wait_for_log("value []")
    app.stop()


def test_a_link_on_the_server_opens_here_from_the_keyboard_alone(session):
    app, _ = start(session, focus="here")
    items = [name for name, _ in open_menu(session)]
    assert items == ["Open Link", "Copy Link Address", "Back", "Reload", "Open in Browser"]
    # The first item has the keyboard: Enter chooses it.
    wait_for(lambda: any(n["role"] == "menu item" and n["name"] == "Open Link"
                         and "focused" in n["states"] for n in nodes(session)),
             message="Open Link with the keyboard")
    session.xdotool("key", "Return")
    app.wait_for_log(f"route {session.server}/#/sent")
    assert session.opened_urls() == []
    app.stop()


def test_a_link_elsewhere_goes_to_the_browser(session):
    app, window = start(session, focus="away")
    open_menu(session)
    before = len(session.requests())
    choose(session, "Open Link")
    wait_for(lambda: session.opened_urls() == ["https://example.org/away"], 5,
             message="the hand-off")
    time.sleep(1)
    assert session.window_ids() == [window] and len(session.requests()) == before
    app.stop()


def test_a_mail_link_composes(session):
    app, _ = start(session, focus="mail")
    assert [name for name, _ in open_menu(session)][:2] == ["Compose Message", "Copy Link Address"]
    choose(session, "Compose Message")
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3Aada%40example%2Eorg")
    assert session.opened_urls() == []
    app.stop()


def test_a_page_that_takes_the_request_shows_its_own_menu_only(session):
    app, _ = start(session, take=True)
    session.xdotool("key", "shift+F10")
    app.wait_for_log("contextmenu")
    # The page answered before the program decides; nothing can show that it decided nothing.
    time.sleep(1)
    assert menu_items(session) == []
    app.stop()


def test_copy_link_address_puts_the_address_on_the_clipboard(session):
    app, _ = start(session, focus="away")
    open_menu(session)
    choose(session, "Copy Link Address")
    wait_for(lambda: not menu_items(session), message="the menu to close")
    # From the link to the field, past the mail link, and paste there.
    session.xdotool("key", "Tab", "Tab", "ctrl+a", "ctrl+v")
    app.wait_for_log("value [https://example.org/away]")
    app.stop()
