"""The toolbar, the menu bar and the application's commands, used as a user does."""

import subprocess
import time

import pytest

from harness import wait_for
from test_foundation import REPORT_PAGE, subtitle
from test_navigation import walk_all

ROUTES = """
addEventListener('hashchange', () =>
  __tarnuReport({type: 'test-log', line: 'route ' + location.href}));
__tarnuReport({type: 'test-log', line: 'ready'});
"""

MENUS = {
    "Tarnu Mail": [("About Tarnu Mail", None), ("Settings\u2026", "Ctrl+,"),
                   ("Hide Tarnu Mail", "Ctrl+H"), ("Hide Others", "Ctrl+Alt+H"), ("Show All", None),
                   ("Quit Tarnu Mail", "Ctrl+Q")],
    "File": [("New Message", "Ctrl+N"), ("Close Window", "Ctrl+W")],
    "Edit": [("Undo", "Ctrl+Z"), ("Redo", "Shift+Ctrl+Z"), ("Cut", "Ctrl+X"), ("Copy", "Ctrl+C"),
             ("Paste", "Ctrl+V"), ("Select All", "Ctrl+A")],
    "View": [("Reload", "Ctrl+R"), ("Actual Size", "Ctrl+0"), ("Zoom In", "Ctrl++"),
             ("Zoom Out", "Ctrl+-"), ("Open in Browser", "Shift+Ctrl+O"),
             ("Enter Full Screen", "Ctrl+Super+F")],
    "Window": [("Minimize", "Ctrl+M"), ("Zoom", None)],
    "Help": [("Contact Tarnu Mail Support", "Ctrl+?")],
}


def nodes(session):
    return [n for a in session.atspi("dump") for n in walk_all(a)]


def open_menu_items(session):
    """The items of the open menu, with the shortcut each shows."""
    items = []
    for node in nodes(session):
        if node["role"] == "menu item" and "click" in (node.get("actions") or []):
            labels = [c.get("text", "") for c in node.get("children", []) if c["role"] == "label"]
            items.append((node["name"], labels[1] if len(labels) > 1 else None))
    return items


def start(session, script=ROUTES):
    app = session.launch_test(script)
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    return app


def expanded_menu(session):
    for node in nodes(session):
        if node["role"] == "menu item" and "expanded" in node["states"]:
            return node["name"]
    return None


def choose(session, menu, item):
    """Opens `menu` from the keyboard, as a user does, and chooses `item`."""
    session.xdotool("key", "F10")
    wait_for(lambda: expanded_menu(session) == "Tarnu Mail", message="the menu bar")
    for name in list(MENUS)[1:list(MENUS).index(menu) + 1]:
        session.xdotool("key", "Right")
        wait_for(lambda: expanded_menu(session) == name, message=f"the {name} menu")
    wait_for(lambda: item in [name for name, _ in open_menu_items(session)],
             message=f"{item} in the {menu} menu")
    assert session.atspi("press", "menu item", item)["done"]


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


def test_toolbar_buttons(session):
    start(session)
    buttons = {n["name"]: n for n in nodes(session) if n["role"] == "push button"}
    assert buttons["Back"]["description"] == "Back (\u2318[)"
    assert buttons["New message"]["description"] == "New message (\u2318N)"
    assert buttons["Reload"]["description"] == "Reload (\u2318R)"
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


# Allocates until the engine has dropped the handler object that the page's posts went through so
# far (it makes a new one for the next post), as it does in any page that has been open a while,
# then calls `then`.
COLLECT_GARBAGE = """
  const usedHandler = new WeakRef(window.webkit.messageHandlers.TarnuNative);
  function collectGarbage(then, round = 0) {
    let junk = [];
    for (let i = 0; i < 1000000; i++) junk.push({i});
    junk = null;
    // A weak reference keeps its object until the running task ends, so the next task checks.
    setTimeout(() => {
      if (!usedHandler.deref()) then();
      else if (round < 50) collectGarbage(then, round + 1);
      else __tarnuReport({type: 'test-log', line: 'the handler object was never collected'});
    }, 0);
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
             ["mailto:support@tarnu.app?subject=Tarnu%20Mail%20for%20Mac"], 5, message="the hand-off")


def test_open_in_browser_hands_over_the_page(session):
    start(session)
    session.xdotool("key", "shift+ctrl+o")
    wait_for(lambda: session.opened_urls() == [session.server + "/#/"], 5, message="the hand-off")


def test_open_in_browser_on_the_offline_page_hands_over_nothing(session):
    session.write_settings(server="http://127.0.0.1:59999")
    start(session, "__tarnuReport({type: 'test-log', line: 'ready'});")
    session.xdotool("key", "shift+ctrl+o")
    time.sleep(1.5)
    assert session.opened_urls() == []


def test_quit_ends_the_program(session):
    app = start(session)
    choose(session, "Tarnu Mail", "Quit Tarnu Mail")
    assert app.wait(10) == 0


def test_commands_with_no_window_open(session):
    app = start(session)
    session.xdotool("key", "ctrl+w")
    wait_for(lambda: not session.window_ids(), message="the window to close")
    before = len(session.requests())
    # No key reaches the program with no window open, but the menu it publishes does. New Message,
    # Reload and Open in Browser find no window to act on; the zoom is stored all the same, and
    # Contact Support needs no window.
    for menu, item in [("File", "New Message"), ("View", "Reload"), ("View", "Open in Browser"),
                       ("View", "Zoom In"), ("Help", "Contact Tarnu Mail Support")]:
        session.choose_from_published_menu(menu, item)
    assert session.settings()["settings"].get("zoom") == "1.1000000000000001"
    wait_for(lambda: session.opened_urls() != [], 5, message="the support hand-off")
    time.sleep(1)
    assert app.running() and not session.window_ids()
    assert len(session.requests()) == before
    assert session.opened_urls() == ["mailto:support@tarnu.app?subject=Tarnu%20Mail%20for%20Mac"]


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


def test_settings_item_opens_the_server_dialog(session):
    from test_navigation import dialog_texts
    start(session)
    choose(session, "Tarnu Mail", "Settings\u2026")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the server dialog")
