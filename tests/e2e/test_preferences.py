# SPDX-License-Identifier: GPL-3.0-or-later
"""The Preferences window: every setting but the server address, in groups, each change applied
at once and stored, and the window showing changes made elsewhere."""

import json

import pytest

import preferences_window as prefs
from desktop import (ARM_LINK, choose, click_page, context_menu_items, open_menu_items, wait_for,
                     walk_all)

LOG = "const log = (line) => __tarnuReport({type: 'test-log', line});\n"

# Logs the page's colour scheme and width at every change, and 'ready' once it runs.
PAGE = LOG + """
const dark = matchMedia('(prefers-color-scheme: dark)');
dark.addEventListener('change', () => log('scheme ' + (dark.matches ? 'dark' : 'light')));
addEventListener('resize', () => log('width ' + innerWidth));
log('width ' + innerWidth);
log('ready');
"""

CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "entry",
                 "spin button", "slider", "combo box", "menu button"}


def start(session, script=PAGE, **options):
    app = session.launch_test(script, **options)
    app.wait_for_log("ready")
    return app


def logged(app, prefix):
    return [line[len(prefix):] for line in app.stderr().splitlines() if line.startswith(prefix)]


def test_the_window_opens_below_settings_with_its_groups_and_named_controls(session):
    start(session)
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "F10")
    wait_for(lambda: open_menu_items(session), message="the application menu")
    names = [name for name, _ in open_menu_items(session)]
    assert names[names.index("Settings\u2026") + 1] == "Preferences\u2026"
    session.xdotool("key", "Escape")
    frame = prefs.open_from_menu(session)

    assert prefs.groups(session) == prefs.GROUPS
    # Every control has a name a screen reader can say, and none is a class name.
    for node in walk_all(frame):
        if node["role"] in CONTROL_ROLES:
            assert node["name"].strip() and not node["name"].startswith("Gtk"), node
    # Asked for again, the same window comes forward.
    prefs.open_from_menu(session)
    assert [name for _, name in
            [(n["role"], n["name"]) for a in session.atspi("dump") for n in a["children"]]
            ].count(prefs.TITLE) == 1


def test_appearance_is_the_same_choice_as_the_view_menus(session):
    app = start(session)
    prefs.open_from_menu(session)
    pressed = lambda: [name for name, node in prefs.controls(session, "push button").items()
                       if "pressed" in node["states"]]
    assert pressed() == ["Follow System"]
    prefs.press(session, "Dark")
    app.wait_for_log("scheme dark")
    wait_for(lambda: session.settings()["settings"].get("appearance") == "dark",
             message="the stored appearance")
    assert pressed() == ["Dark"]
    # Chosen in the View menu, the window shows it.
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    choose(session, "View", "Appearance")
    wait_for(lambda: session.atspi("press", "menu item", "Light")["done"], message="Light")
    app.wait_for_log("scheme light")
    wait_for(lambda: pressed() == ["Light"], message="Light pressed in the window")


def test_zoom_applies_to_the_page_and_follows_the_zoom_keys(session):
    app = start(session)
    [width] = [int(w) for w in logged(app, "width ")]
    prefs.open_from_menu(session)
    assert prefs.controls(session, "spin button")["Zoom"]["value"] == 100
    assert session.atspi("set-value", "spin button", "Zoom", "150")["done"]
    wait_for(lambda: any(abs(int(w) - width / 1.5) <= 1 for w in logged(app, "width ")),
             message="the page at 150 %")
    assert session.settings()["settings"]["zoom"] == "1.5"
    # A zoom key in the mail window shows in the Preferences window.
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+0")
    app.wait_for_log(f"width {width}")
    wait_for(lambda: prefs.controls(session, "spin button")["Zoom"]["value"] == 100,
             message="the zoom shown anew")


def test_allowed_sites_are_stored_when_the_list_is_done_and_kept_in_the_window(session):
    # localhost is another origin than the server's 127.0.0.1.
    sign_in = f"http://localhost:{session.port}/page?title=allowed"
    app = start(session, LOG + ARM_LINK + f"armLink({json.dumps(sign_in)});\nlog('ready');")
    prefs.open_from_menu(session)
    sites = f"sso.example.org; http://localhost:{session.port}"
    assert session.atspi("set-text", "text", prefs.ALLOWED_SITES, sites)["done"]
    # While it is typed, nothing is kept; Enter keeps it.
    session.settle()
    assert "allowed" not in session.settings()["settings"]
    prefs.focus(session, "text", prefs.ALLOWED_SITES)
    session.xdotool("key", "Return")
    wait_for(lambda: session.settings()["settings"].get("allowed") == sites,
             message="the allowed sites stored")
    # An edit of the file shows in the field, once it is not being typed in.
    session.xdotool("key", "Tab")
    text = session.settings_path.read_text().replace(sites, "https://other.example")
    session.settings_path.write_text(text)
    wait_for(lambda: prefs.controls(session, "text")[prefs.ALLOWED_SITES].get("text")
             == "https://other.example", message="the edited list")
    # Closing the window keeps what the field holds.
    assert session.atspi("set-text", "text", prefs.ALLOWED_SITES, sites)["done"]
    prefs.close(session)
    wait_for(lambda: session.settings()["settings"].get("allowed") == sites,
             message="the list kept at closing")
    # And the site stays in the window from the next navigation on.
    click_page(session)
    wait_for(lambda: any(r["query"] == "title=allowed" for r in session.requests()),
             message="the sign-in page in the window")
    assert session.opened_urls() == []
    app.stop()


# A text field whose first word stands where the pointer is.
TYPING_PAGE = LOG + """
const field = document.createElement('textarea');
field.style.cssText = 'position:fixed;z-index:99;font-size:32px;width:600px;height:200px;' +
                      'padding:0;border:0;margin:0';
document.body.append(field);
addEventListener('mousemove', (event) => {
  field.style.left = (event.clientX - 20) + 'px';
  field.style.top = (event.clientY - 20) + 'px';
  field.focus();
  log('placed');
}, {once: true});
field.addEventListener('input', () => log('typed ' + field.value));
log('ready');
"""


def spelling_items(session, window):
    """The context menu's items over the word under the pointer; the menu is closed again."""
    session.xdotool("mousemove", "--window", window, "600", "400")
    session.xdotool("click", "3")
    items = wait_for(lambda: context_menu_items(session), message="the context menu")
    session.xdotool("key", "Escape")
    wait_for(lambda: not context_menu_items(session), message="the context menu to close")
    return items


def choose_language(session, language, stored):
    session.choose_from_published_menu("Tarnu Mail", "Preferences\u2026")
    wait_for(lambda: prefs.window(session), message="the Preferences window")
    prefs.tick(session, language)
    wait_for(lambda: session.settings()["settings"].get("spelling") == stored,
             message=f"spelling={stored} stored")
    prefs.close(session)


def test_a_spelling_language_chosen_applies_at_once(session):
    # The session's locale (C) has no language: nothing is checked until one is chosen.
    app = start(session, TYPING_PAGE)
    window = session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, "600", "400")
    app.wait_for_log("placed")
    session.xdotool("type", "--delay", "50", "wrold ")
    app.wait_for_log("typed wrold ")
    assert "Ignore Spelling" not in spelling_items(session, window)

    # Chosen, the language checks the word already typed; the engine asks at the context menu.
    choose_language(session, "en_US", "en_US")
    items = spelling_items(session, window)
    assert "world" in items and "Ignore Spelling" in items

    # Unticked again, no language is left: that is stored as such, not as the locale's.
    choose_language(session, "en_US", "none")
    items = spelling_items(session, window)
    assert "world" not in items and "Ignore Spelling" not in items


# Waits for the test's word, then raises a notification of each kind, and logs it.
NOTIFYING = LOG + """
const raise = async (name) => {
  await fetch('/__wait?name=' + name);
  window.TarnuNative.postMessage(JSON.stringify({type: 'notify', title: 'Bridge ' + name}));
  new Notification('Web ' + name, {body: 'through the standard API'});
  log('raised ' + name);
};
raise('off').then(() => raise('on'));
log('ready');
"""


def test_notifications_off_raise_none_of_either_kind(notifying_session):
    session = notifying_session
    app = start(session, NOTIFYING)
    prefs.open_from_menu(session)
    assert "checked" in prefs.switches(session)["Show notifications"]
    prefs.flip(session, "Show notifications")
    wait_for(lambda: session.settings()["settings"].get("notifications") == "false",
             message="notifications stored off")
    session.server_get("/__flag?name=off&value=go")
    app.wait_for_log("raised off")
    prefs.flip(session, "Show notifications")
    wait_for(lambda: session.settings()["settings"].get("notifications") == "true",
             message="notifications stored on")
    session.server_get("/__flag?name=on&value=go")
    app.wait_for_log("raised on")
    # Both kinds raised after the switch came on again reach the desktop; those raised before, in
    # the same order on the same way, never did.
    wait_for(lambda: {"Bridge on", "Web on"} <= {n["summary"] for n in session.notifications()},
             message="the notifications raised with the switch on")
    session.settle()
    assert sorted(n["summary"] for n in session.notifications()) == ["Bridge on", "Web on"]


@pytest.mark.parametrize("stored, shown", [
    ("spelling=en_US\nnotifications=false\nzoom=1.25\n", ("checked", None, 125)),
    ("spelling=none\nnotifications=0\n", (None, None, 100)),
    ("", (None, "checked", 100)),
])
def test_the_window_shows_what_the_file_holds(session, stored, shown):
    session.write_settings(extra=stored)
    start(session)
    prefs.open_from_menu(session)
    english, notifications, zoom = shown
    boxes = prefs.switches(session)
    assert ("checked" in boxes["en_US"]) == (english == "checked")
    assert ("checked" in boxes["Show notifications"]) == (notifications == "checked")
    assert prefs.controls(session, "spin button")["Zoom"]["value"] == zoom


def test_the_web_client_and_its_registered_mail_link_handler(session):
    handler = f"{session.server}/page?title=composer&to=%s"
    session.write_settings(extra=f"mailto-handler={handler}\n")
    start(session)
    prefs.open_from_menu(session)
    # The handler the page registered is shown, with a way to forget it.
    wait_for(lambda: any(n.get("text", n["name"]) == handler
                         for n in walk_all(prefs.window(session)) if n["role"] == "label"),
             message="the registered handler")
    assert "sensitive" in prefs.controls(session, "push button")["Forget"]["states"]
    prefs.press(session, "Forget")
    wait_for(lambda: "mailto-handler" not in session.settings()["settings"],
             message="the handler forgotten in the settings file")
    wait_for(lambda: "sensitive" not in prefs.controls(session, "push button")["Forget"]["states"],
             message="nothing left to forget")
    assert "Web client" in prefs.controls(session, "combo box")
