# SPDX-License-Identifier: GPL-3.0-or-later
"""The toolbar, the menu bar and the application's commands, used as a user does."""

import subprocess

import pytest

import preferences_window as prefs
from desktop import (MENU_BAR, ROUTE_REPORTER, choose, dialog_buttons, dialog_texts, nodes,
                     open_menu_items, subtitle, wait_for, walk_all)

ROUTES = ROUTE_REPORTER + """
__tarnuReport({type: 'test-log', line: 'ready'});
"""

MENUS = {
    "Tarnu Mail": [("About Tarnu Mail", None), ("Settings\u2026", "Ctrl+,"), ("Preferences\u2026", None),
                   ("Make Tarnu Mail the Default Mail Program", None),
                   ("Sign Out and Clear Data\u2026", None), ("Add Account\u2026", None),
                   ("Hide Tarnu Mail", "Ctrl+H"), ("Hide Others", "Ctrl+Alt+H"), ("Show All", None),
                   ("Quit Tarnu Mail", "Ctrl+Q")],
    "File": [("New Message", "Ctrl+N"), ("Print\u2026", "Ctrl+P"), ("Close Window", "Ctrl+W")],
    "Edit": [("Undo", "Ctrl+Z"), ("Redo", "Shift+Ctrl+Z"), ("Cut", "Ctrl+X"), ("Copy", "Ctrl+C"),
             ("Paste", "Ctrl+V"), ("Select All", "Ctrl+A"), ("Find\u2026", "Ctrl+F"),
             ("Find Next", "Ctrl+G"), ("Find Previous", "Shift+Ctrl+G")],
    "View": [("Reload", "Ctrl+R"), ("Actual Size", "Ctrl+0"), ("Zoom In", "Ctrl++"),
             ("Zoom Out", "Ctrl+-"), ("Open in Browser", "Shift+Ctrl+O"),
             ("Enter Full Screen", "Ctrl+Super+F"), ("Appearance", None)],
    "Window": [("Minimize", "Ctrl+M"), ("Zoom", None)],
    "Help": [("Contact Tarnu Mail Support", "Ctrl+?"), ("Keyboard Shortcuts", None)],
}
# Items the menu shows but that cannot be chosen on this desktop.
INSENSITIVE = {"Hide Others"}
assert list(MENUS) == MENU_BAR


def start(session, script=ROUTES):
    app = session.launch_test(script)
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    return app


def test_menu_bar_as_a_screen_reader_sees_it(session):
    start(session)
    bar = [n for n in nodes(session) if n["role"] == "menu bar"]
    assert [c["name"] for c in bar[0]["children"]] == list(MENUS)
    session.xdotool("key", "F10")
    for index, (menu, expected) in enumerate(MENUS.items()):
        if index:
            session.xdotool("key", "Right")
        wait_for(lambda: [name for name, _ in open_menu_items(session)] == [n for n, _ in expected],
                 message=lambda: f"the {menu} menu, have {open_menu_items(session)}")
        assert open_menu_items(session) == expected
        sensitive = {n["name"]: "sensitive" in n["states"] for n in nodes(session)
                     if n["role"] == "menu item" and "click" in (n.get("actions") or [])}
        assert {name for name, on in sensitive.items() if not on} == INSENSITIVE & set(sensitive)


def test_toolbar_buttons(session):
    start(session)
    buttons = {n["name"]: n for n in nodes(session) if n["role"] == "push button"}
    assert buttons["Back"]["description"] == "Back (Ctrl+[)"
    assert buttons["New message"]["description"] == "New message (Ctrl+N)"
    assert buttons["Reload"]["description"] == "Reload (Ctrl+R)"
    assert "sensitive" not in buttons["Back"]["states"]


def test_reload_button_reloads_the_page(session):
    start(session)
    before = len(session.requests())
    assert session.atspi("press", "push button", "Reload")["done"]
    wait_for(lambda: len(session.requests()) == before + 1, message="the reload request")
    assert session.requests()[-1]["path"] == "/"


def back_enabled(session):
    return "sensitive" in [n for n in nodes(session) if n["role"] == "push button"
                           and n["name"] == "Back"][0]["states"]


def test_back_follows_the_page_history(session):
    app = start(session, ROUTES + "setTimeout(() => { location.hash = '#/settings'; }, 500);")
    app.wait_for_log(f"route {session.server}/#/settings")
    wait_for(lambda: back_enabled(session), message="Back to be enabled")
    assert session.atspi("press", "push button", "Back")["done"]
    app.wait_for_log(f"route {session.server}/#/")
    wait_for(lambda: not back_enabled(session), message="Back to be disabled again")


# Three pages deep, so that going back twice would show.
HISTORY = ROUTES + """
setTimeout(() => { location.hash = '#/sent'; }, 300);
setTimeout(() => { location.hash = '#/drafts'; }, 600);
"""


@pytest.mark.parametrize("how", ["alt+Left", "ctrl+bracketleft", "mouse"])
def test_back_keys_and_the_mouse_back_button_go_back_once(session, how):
    app = start(session, HISTORY)
    app.wait_for_log(f"route {session.server}/#/drafts")
    wait_for(lambda: back_enabled(session), message="Back to be enabled")
    window = session.window_ids()[0]
    if how == "mouse":
        session.xdotool("mousemove", "--window", window, "600", "400")
        session.xdotool("click", "8")
    else:
        session.xdotool("key", how)
    app.wait_for_log(f"route {session.server}/#/sent")
    # New Message after it moves the page to the compose route. Keys and clicks are handled in
    # order, so a second step back would have come first.
    compose = f"route {session.server}/#/?mailto=mailto%3A"
    session.xdotool("key", "ctrl+n")
    app.wait_for_log(compose)
    routes = [line for line in app.stderr().splitlines() if line.startswith("route ")]
    assert routes[-2:] == [f"route {session.server}/#/sent", compose]


def test_f5_reloads_the_page(session):
    start(session)
    before = len(session.requests())
    session.xdotool("key", "F5")
    wait_for(lambda: len(session.requests()) == before + 1, message="the reload request")
    assert session.requests()[-1]["path"] == "/"


def shortcut_rows(window):
    """The shortcuts window's rows as (keys, title): GTK draws each key of a shortcut as a label of
    its own ("Ctrl", "+", "F"), beside the shortcut's title."""
    rows = []
    for node in walk_all(window):
        children = node.get("children", [])
        keys = [c for c in children if c["name"] == "GtkShortcutLabel"]
        titles = [t.get("text", t["name"]) for c in children if c["role"] == "panel"
                  for t in c.get("children", []) if t["role"] == "label"]
        if keys and titles:
            rows.append(("".join(k.get("text", k["name"]) for k in keys[0].get("children", [])),
                         titles[0]))
    return rows


def test_keyboard_shortcuts_lists_every_key_from_the_menu(session):
    start(session)
    choose(session, "Help", "Keyboard Shortcuts")
    [window] = wait_for(lambda: [n for a in session.atspi("dump") for n in a.get("children", [])
                                 if n["name"] == "Keyboard Shortcuts"],
                        message="the shortcuts window")
    rows = shortcut_rows(window)
    assert ("Ctrl+F", "Find\u2026") in rows
    assert ("Ctrl+[/Alt+\u2190", "Back") in rows
    assert ("Ctrl+R/F5", "Reload") in rows
    # Contact Support keeps Ctrl+?, and every key the menus show is listed.
    assert ("Ctrl+?", "Contact Tarnu Mail Support") in rows
    for items in MENUS.values():
        for title, key in items:
            if key:
                assert any(row[1] == title and row[0].startswith(key) for row in rows), title


@pytest.mark.parametrize("how", ["button", "menu", "keys"])
def test_new_message_opens_compose_in_the_active_window(session, how):
    app = start(session)
    if how == "button":
        assert session.atspi("press", "push button", "New message")["done"]
    elif how == "menu":
        choose(session, "File", "New Message")
    else:
        session.xdotool("key", "ctrl+n")
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3A")
    wait_for(lambda: subtitle(session) == "New message", message="the compose screen")


def layout_widths(app):
    """The latest layout width each window reported."""
    widths = {}
    for line in app.stderr().splitlines():
        if line.startswith("width "):
            _, who, width = line.split()
            widths[who] = int(width)
    return widths


# Allocates a few million objects, enough for the page's garbage collector to run, then calls
# `then`: the page's reports after it must still arrive, as in a page that has been open a while.
COLLECT_GARBAGE = """
  function collectGarbage(then, round = 0) {
    let junk = [];
    for (let i = 0; i < 1000000; i++) junk.push({i});
    junk = null;
    setTimeout(() => round < 3 ? collectGarbage(then, round + 1) : then(), 0);
  }
"""


@pytest.mark.parametrize("collect", [False, True], ids=["at_once", "after_garbage_collection"])
def test_zoom_in_applies_to_every_window_and_is_stored(session, collect):
    app = start(session, COLLECT_GARBAGE + """
      const popup = window.open('/#/popup-target', '_blank');
      const report = (w, who) =>
        __tarnuReport({type: 'test-log', line: 'width ' + who + ' ' + w.innerWidth});
      const ready = () => __tarnuReport({type: 'test-log', line: 'ready'});
      popup.addEventListener('load', () => {
        report(window, 'first'); report(popup, 'popup');
        addEventListener('resize', () => report(window, 'first'));
        popup.addEventListener('resize', () => report(popup, 'popup'));
        %s;
      });
    """ % ("collectGarbage(ready)" if collect else "ready()"))
    # The pop-up's page can load before its window has a size, and reports a width of 0 then; the
    # width it reports once the window is laid out is the one zoom changes.
    def laid_out():
        widths = layout_widths(app)
        return widths.keys() == {"first", "popup"} and all(widths.values()) and widths
    before = wait_for(laid_out, message=lambda: f"both widths, have {layout_widths(app)}")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    choose(session, "View", "Zoom In")
    wait_for(lambda: session.settings()["settings"].get("zoom") == "1.1000000000000001",
             message=lambda: f"the stored zoom, have {session.settings()['settings'].get('zoom')}")
    expected = {who: pytest.approx(width / 1.1, abs=2) for who, width in before.items()}
    wait_for(lambda: layout_widths(app) == expected,
             message=lambda: f"both windows zoomed: {layout_widths(app)} from {before}")
    choose(session, "View", "Actual Size")
    wait_for(lambda: session.settings()["settings"].get("zoom") == "1", message="Actual Size")


def test_contact_support_hands_over_the_support_address(session):
    start(session)
    choose(session, "Help", "Contact Tarnu Mail Support")
    wait_for(lambda: session.opened_urls() ==
             ["mailto:support@tarnu.app?subject=Tarnu%20Mail%20for%20Linux"], 5,
             message="the hand-off")


def test_open_in_browser_hands_over_the_page(session):
    start(session)
    session.xdotool("key", "shift+ctrl+o")
    wait_for(lambda: session.opened_urls() == [session.server + "/#/"], 5, message="the hand-off")


def test_open_in_browser_on_the_offline_page_hands_over_nothing(session):
    session.write_settings(server="http://127.0.0.1:59999")
    start(session, "__tarnuReport({type: 'test-log', line: 'ready'});")
    session.xdotool("key", "shift+ctrl+o")
    # Contact Support after it hands its address over the same way: once that is there, the page
    # would have been too.
    choose(session, "Help", "Contact Tarnu Mail Support")
    wait_for(lambda: session.opened_urls() != [], 5, message="the support hand-off")
    assert session.opened_urls() == ["mailto:support@tarnu.app?subject=Tarnu%20Mail%20for%20Linux"]


def test_quit_ends_the_program(session):
    app = start(session)
    choose(session, "Tarnu Mail", "Quit Tarnu Mail")
    assert app.wait(10) == 0


def test_commands_with_no_window_open(session):
    app = start(session)
    session.xdotool("key", "ctrl+w")
    wait_for(lambda: not session.window_ids(), message="the window to close")
    before = len(session.requests())
    # No key reaches the program with no window open, but the menu it publishes does. New Message
    # finds no window to act on; the zoom is stored all the same, and Contact Support needs no
    # window. (Reload and Open in Browser are a window's own commands: with no window there is
    # none to run them.)
    for menu, item in [("File", "New Message"), ("View", "Zoom In"),
                       ("Help", "Contact Tarnu Mail Support")]:
        session.choose_from_published_menu(menu, item)
    assert session.settings()["settings"].get("zoom") == "1.1000000000000001"
    wait_for(lambda: session.opened_urls() != [], 5, message="the support hand-off")
    # A page handed over after the commands opens its window after any they had opened.
    session.open_page_window("After the commands")
    assert app.running() and len(session.window_ids()) == 1
    assert [r["path"] for r in session.requests()[before:]] == ["/page"]
    assert session.opened_urls() == ["mailto:support@tarnu.app?subject=Tarnu%20Mail%20for%20Linux"]


def window_state(session, window):
    """The window manager's state of an X window: FULLSCREEN, MAXIMIZED_HORZ, HIDDEN..."""
    return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=session.env,
                          capture_output=True, text=True).stdout


def test_window_commands_act_on_the_active_window(session):
    start(session)
    [window] = session.window_ids()
    session.xdotool("key", "F11")
    wait_for(lambda: "FULLSCREEN" in window_state(session, window), message="full screen")
    session.xdotool("key", "F11")
    wait_for(lambda: "FULLSCREEN" not in window_state(session, window), message="full screen ended")
    choose(session, "Window", "Zoom")
    wait_for(lambda: "MAXIMIZED_HORZ" in window_state(session, window), message="maximised")
    session.xdotool("key", "ctrl+m")
    wait_for(lambda: "HIDDEN" in window_state(session, window), message="minimised")


def test_hide_minimises_every_window_and_show_all_brings_them_back(session):
    app = start(session, ROUTES + "window.open('/#/popup-target', '_blank');")
    wait_for(lambda: len(session.window_ids()) == 2, message="two windows")
    windows = session.window_ids()
    session.xdotool("key", "ctrl+h")
    wait_for(lambda: all("HIDDEN" in window_state(session, w) for w in windows), message="all hidden")
    # With every window minimised the menu is out of reach; a second start reopens as the launcher
    # would, and Show All is then on the menu again.
    second = session.launch(name="second")
    assert second.wait(20) == 0
    wait_for(lambda: "HIDDEN" not in window_state(session, windows[0]), message="the first window back")
    session.xdotool("windowactivate", "--sync", windows[0])
    choose(session, "Tarnu Mail", "Show All")
    wait_for(lambda: not any("HIDDEN" in window_state(session, w) for w in windows), message="all shown")
    app.stop()


def test_edit_commands_act_on_the_focused_page(session):
    app = start(session, ROUTES + """
      const field = document.createElement('input');
      field.value = 'draft text';
      document.body.prepend(field);
      field.focus();
      field.addEventListener('input', () =>
        __tarnuReport({type: 'test-log', line: 'value [' + field.value + ']'}));
    """)
    choose(session, "Edit", "Select All")
    choose(session, "Edit", "Cut")
    app.wait_for_log("value []")
    choose(session, "Edit", "Paste")
    app.wait_for_log("value [draft text]")
    choose(session, "Edit", "Undo")
    app.wait_for_log("value []")


def test_about_shows_the_version_and_new_message_then_uses_the_first_window(session):
    app = start(session)
    choose(session, "Tarnu Mail", "About Tarnu Mail")
    wait_for(lambda: any(n["role"] == "label" and n.get("text") == "1.0.0" for n in nodes(session)),
             message="the about dialog with the version")
    # The about dialog is the active window now, not a mail window.
    session.xdotool("key", "ctrl+n")
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3A")


def test_settings_item_opens_the_server_dialog_with_the_address_alone(session):
    start(session)
    choose(session, "Tarnu Mail", "Settings\u2026")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the server dialog")
    # Its texts, its one field, Save and Cancel; every other setting is in Preferences.
    assert dialog_texts(session) == [
        "Server address",
        "Your Tarnu Mail server. Hosted customers keep the default; if your server moves, enter "
        "the new address.", "Cancel", "Save"]
    dialog = [n for n in nodes(session) if "modal" in n["states"]]
    fields = [n for n in walk_all(dialog[0]) if n["role"] in (
        "text", "entry", "check box", "radio button", "spin button", "toggle button")]
    assert [(n["role"], n["name"], n.get("text")) for n in fields] == [
        ("text", "Server address", session.server)]
    assert dialog_buttons(session) == ["Cancel", "Save"]


def test_make_default_mail_program_command(session):
    session.install_desktop_entry()
    assert session.default_application("x-scheme-handler/mailto") == "recorder.desktop"
    start(session)
    choose(session, "Tarnu Mail", "Make Tarnu Mail the Default Mail Program")
    wait_for(lambda: session.default_application("x-scheme-handler/mailto")
             == "app.tarnu.Mail.desktop", message="Tarnu Mail as the mailto: handler")
    # The user's own file says so, and the other handlers stay known.
    mimeapps = (session.config / "mimeapps.list").read_text()
    assert "x-scheme-handler/mailto=app.tarnu.Mail.desktop" in mimeapps
    assert "x-scheme-handler/https=recorder.desktop" in mimeapps


def preferences_texts(session):
    return [n.get("text", n["name"]) for n in walk_all(prefs.window(session)) if n["role"] == "label"]


def test_preferences_show_whether_it_is_the_default_mail_program(session):
    session.install_desktop_entry()
    start(session)
    prefs.open_from_menu(session)
    assert "Tarnu Mail is not your default mail program." in preferences_texts(session)
    prefs.press(session, "Make Tarnu Mail the Default Mail Program")
    wait_for(lambda: "Tarnu Mail is your default mail program." in preferences_texts(session),
             message="the new status")
    assert "Make Tarnu Mail the Default Mail Program" not in prefs.controls(session, "push button")
    assert session.default_application("x-scheme-handler/mailto") == "app.tarnu.Mail.desktop"
    prefs.close(session)
    # Opened again, the window says so from the start and offers nothing.
    prefs.open_from_menu(session)
    assert "Tarnu Mail is your default mail program." in preferences_texts(session)
    assert "Make Tarnu Mail the Default Mail Program" not in prefs.controls(session, "push button")


def test_without_its_desktop_entry_it_cannot_be_the_default(session):
    start(session)
    choose(session, "Tarnu Mail", "Make Tarnu Mail the Default Mail Program")
    # The command cannot do its work, so the Preferences window says why.
    wait_for(lambda: prefs.window(session) and any(
        t.startswith("Tarnu Mail cannot be your default mail program")
        for t in preferences_texts(session)), message="the reason")
    assert "Make Tarnu Mail the Default Mail Program" not in prefs.controls(session, "push button")
    assert session.default_application("x-scheme-handler/mailto") == "recorder.desktop"
