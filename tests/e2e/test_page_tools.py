# SPDX-License-Identifier: GPL-3.0-or-later
"""What a window offers for its page: find in page, print, the context menu and spell-checking."""

import json

import pytest

from desktop import (ROUTE_REPORTER, choose, context_menu_items, labels, nodes,
                     open_context_menu, press_in_context_menu, top_levels, transient_parent,
                     wait_for)

LOG = "const log = (line) => __tarnuReport({type: 'test-log', line});\n"

# Logs which match of the selected text the engine selected, counted in the page's own order of
# visible text, so that the bar's "N of M" can be checked against what is really selected.
SELECTION_REPORTER = LOG + """
document.addEventListener('selectionchange', () => {
  const selection = getSelection();
  if (!selection.rangeCount || selection.isCollapsed) return;
  const range = selection.getRangeAt(0);
  const needle = selection.toString().toLowerCase();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  let index = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement.checkVisibility()) continue;
    const text = node.textContent.toLowerCase();
    for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
      index += 1;
      if (node === range.startContainer && at === range.startOffset) {
        log('selected ' + index + ' ' + needle);
        return;
      }
    }
  }
});
addEventListener('focus', () => log('page focused'));
addEventListener('blur', () => log('page blurred'));
log('ready');
"""


def start(session, script):
    app = session.launch_test(script)
    app.wait_for_log("ready")
    window = session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    return app, window


def find_fields(session):
    return [n for n in nodes(session) if n["role"] == "entry" and n["name"] == "Find in page"]


def last_selected(app):
    lines = [line for line in app.stderr().splitlines() if line.startswith("selected ")]
    return lines[-1] if lines else None


def expect_match(session, app, label, selected):
    wait_for(lambda: label in labels(session) and last_selected(app) == selected,
             message=f"{label!r} with {selected!r}; have {labels(session)[:3]}, "
                     f"{last_selected(app)!r}")


# Find in page.

def test_find_counts_steps_and_wraps_around_the_matches(session):
    # The inbox of the test web client shows "ing" five times (Settings, playing, meeting...).
    app, _ = start(session, SELECTION_REPORTER)
    session.xdotool("key", "ctrl+f")
    wait_for(lambda: any("focused" in f["states"] for f in find_fields(session)),
             message="the find field with the keyboard")
    # Searched as it is typed, whatever the letter case.
    session.xdotool("type", "--delay", "200", "ING")
    expect_match(session, app, "1 of 5", "selected 1 ing")
    for expected in (2, 3, 4, 5, 1):
        session.xdotool("key", "Return")
        expect_match(session, app, f"{expected} of 5", f"selected {expected} ing")
    session.xdotool("key", "shift+Return")
    expect_match(session, app, "5 of 5", "selected 5 ing")
    session.xdotool("key", "shift+ctrl+g")
    expect_match(session, app, "4 of 5", "selected 4 ing")
    session.xdotool("type", "zz")
    wait_for(lambda: "No matches" in labels(session), message="No matches")
    # Escape closes the bar, clears its count and gives the keyboard back to the page.
    session.xdotool("key", "Escape")
    app.wait_for_log("page focused")
    wait_for(lambda: "No matches" not in labels(session), message="the count to clear")
    assert not any("focused" in f["states"] for f in find_fields(session))
    app.stop()


def test_find_menu_items_and_a_bar_for_each_window(session):
    app, window = start(session, SELECTION_REPORTER + """
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => log('popup ready'));
    """)
    app.wait_for_log("popup ready")
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up")
    popup = session.window_ids()[1]
    session.xdotool("windowactivate", "--sync", popup)
    wait_for(lambda: session.active_window() == popup, message="the pop-up in front")
    session.xdotool("key", "ctrl+f")
    # The first window's bar stays closed, and a closed bar is not listed to a screen reader.
    wait_for(lambda: [("focused" in f["states"]) for f in find_fields(session)] == [True],
             message=f"the find bar of the pop-up: {find_fields(session)}")
    session.xdotool("type", "pop-up")
    # The pop-up's page says "Pop-up" in its heading and once in its text.
    wait_for(lambda: "1 of 2" in labels(session), message="the pop-up's own matches")
    assert [f.get("text", "") for f in find_fields(session)] == ["pop-up"]
    assert labels(session).count("1 of 2") == 1
    app.stop()


# Printing.

def print_dialog(session):
    wait_for(lambda: ("dialog", "Print") in top_levels(session), message="the print dialog")
    [dialog] = session.window_ids("^Print$")
    return dialog


def cancel_print(session):
    assert session.atspi("press", "push button", "Cancel")["done"]
    wait_for(lambda: ("dialog", "Print") not in top_levels(session), message="the dialog to close")


@pytest.mark.parametrize("how", ["keys", "menu"])
def test_print_shows_the_print_dialog_for_the_window(session, how):
    app, window = start(session, LOG + "log('ready');")
    if how == "keys":
        session.xdotool("key", "ctrl+p")
    else:
        choose(session, "File", "Print\u2026")
    assert transient_parent(session, print_dialog(session)) == window
    cancel_print(session)
    assert app.running()
    app.stop()


def test_page_print_in_a_pop_up_that_then_closes_itself(session):
    app, window = start(session, LOG + """
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => setTimeout(() => {
        log('printing');
        popup.print();
        log('printed');
        popup.close();
      }, 300));
      log('ready');
    """)
    app.wait_for_log("printing")
    dialog = print_dialog(session)
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up")
    assert transient_parent(session, dialog) == session.window_ids()[1]
    # The page waits for its print to be answered, as in a browser.
    assert "printed" not in app.stderr().splitlines()
    cancel_print(session)
    app.wait_for_log("printed")
    wait_for(lambda: session.window_ids() == [window], message="the pop-up to close itself")
    # The program goes on: the first window prints as before.
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("key", "ctrl+p")
    assert transient_parent(session, print_dialog(session)) == window
    cancel_print(session)
    app.stop()


def test_closing_a_pop_up_while_its_print_dialog_is_open(session):
    app, window = start(session, LOG + """
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => setTimeout(() => {
        log('printing');
        popup.print();
        log('printed');
      }, 300));
      let ticks = 0;
      setInterval(() => log('tick ' + ticks++), 200);
      log('ready');
    """)
    app.wait_for_log("printing")
    print_dialog(session)
    # The pop-up's own close button, pressed as a screen reader user would.
    assert session.atspi("press-in", "1", "push button", "Close")["done"]
    wait_for(lambda: session.window_ids() == [window], message="the pop-up to close")
    if ("dialog", "Print") in top_levels(session):
        cancel_print(session)
    # The first page goes on, and its bridge messages still arrive.
    ticks = app.stderr().count("tick ")
    wait_for(lambda: app.stderr().count("tick ") > ticks + 2, message="the first page to go on")
    assert app.running()
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("key", "ctrl+p")
    assert transient_parent(session, print_dialog(session)) == window
    cancel_print(session)
    app.stop()


# The context menu.

# A link over the whole page, so that a click anywhere in the page is on it.
LINK_PAGE = ROUTE_REPORTER + LOG + """
const link = document.createElement('a');
link.href = %s;
link.textContent = 'the link';
link.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99;';
document.body.append(link);
log('ready');
"""


def link_page(session, href):
    app, window = start(session, LINK_PAGE % json.dumps(href))
    return app, window, open_context_menu(session, window)


@pytest.mark.parametrize("item", ["Open Link", "Open Link in New Window"])
def test_context_menu_hands_another_site_to_the_browser(session, item):
    app, window, items = link_page(session, "https://example.org/elsewhere")
    assert items[:4] == ["Open Link", "Open Link in New Window", "Download Linked File",
                         "Copy Link Address"]
    assert "Inspect Element" not in items
    before = len(session.requests())
    assert press_in_context_menu(session, item)
    wait_for(lambda: session.opened_urls() == ["https://example.org/elsewhere"], 5,
             message="the hand-off")
    # Nothing loaded in the program: no route change or request. New Message after the menu moves
    # the page to the compose route; the program handles them in order, so a page the menu had
    # loaded would have come first (and taken this page's route reporter with it).
    compose = f"route {session.server}/#/?mailto=mailto%3A"
    session.xdotool("key", "ctrl+n")
    app.wait_for_log(compose)
    assert [line for line in app.stderr().splitlines() if line.startswith("route ")] == [compose]
    assert len(session.requests()) == before
    # And no new window: one for a page handed over now comes after any the menu had opened.
    session.open_page_window("After the menu")
    assert len(session.window_ids()) == 2 and session.window_ids()[0] == window
    app.stop()


def test_context_menu_on_a_mail_link_composes(session):
    app, _, items = link_page(session, "mailto:ada@example.org")
    assert "Compose Message" in items and "Copy Link Address" in items
    assert not {"Open Link", "Open Link in New Window", "Download Linked File"} & set(items)
    assert press_in_context_menu(session, "Compose Message")
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3Aada%40example%2Eorg")
    assert session.opened_urls() == []
    app.stop()


@pytest.mark.parametrize("item", ["Open Link", "Open in Browser"])
def test_context_menu_opens_a_server_link_here_and_offers_the_page_to_the_browser(session, item):
    app, window, items = link_page(session, "#/sent")
    assert items[:4] == ["Open Link", "Open Link in New Window", "Download Linked File",
                         "Copy Link Address"]
    assert items[-1] == "Open in Browser"
    assert press_in_context_menu(session, item)
    if item == "Open Link":
        app.wait_for_log(f"route {session.server}/#/sent")
        assert session.opened_urls() == []
    else:
        wait_for(lambda: session.opened_urls() == [f"{session.server}/#/"], 5,
                 message="the page handed over")
    app.stop()


def test_context_menu_download_goes_where_every_download_goes(session):
    app, _, items = link_page(session, "/attachment?name=menu.txt&body=from the menu")
    assert press_in_context_menu(session, "Download Linked File")
    # In a test run every download lands beside the output file.
    saved = session.work / "menu.txt"
    wait_for(lambda: saved.exists() and saved.read_text() == "from the menu",
             message="the download beside the output")
    app.stop()


# Spell-checking.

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


@pytest.mark.parametrize("locale, checked", [
    ("en_US.UTF-8", True),
    # No German dictionary is installed: nothing is checked, not even against English.
    ("de_DE.UTF-8", False),
    ("C.UTF-8", False),
])
def test_misspelt_word_is_marked_in_the_locales_language(session, locale, checked):
    app = session.launch("--run-test", session.write_script(TYPING_PAGE), "out.json",
                         env=dict(session.env, LANG=locale))
    app.wait_for_log("ready")
    window = session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, "600", "400")
    app.wait_for_log("placed")
    session.xdotool("type", "--delay", "50", "wrold ")
    app.wait_for_log("typed wrold ")
    session.xdotool("click", "3")
    items = wait_for(lambda: context_menu_items(session), message="the context menu")
    if checked:
        # The engine's suggestions for the misspelt word head the menu.
        assert "world" in items and "Ignore Spelling" in items
        assert items.index("world") < items.index("Ignore Spelling") < items.index("Cut")
    else:
        # The menu is the engine's own, in the locale's language where it has one.
        assert "world" not in items
        assert not {"Ignore Spelling", "Rechtschreibung ignorieren"} & set(items)
        assert {"Cut", "Ausschneiden"} & set(items)
    app.stop()
