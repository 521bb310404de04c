# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in the user's language: started in a German session, its menus, its dialogs, its
own pages and --help are German, and the web client is asked for German first. The other tests
run in the C.UTF-8 locale, where every text is the English one."""

import json
import subprocess

import pytest

from desktop import (dialog_buttons, dialog_texts, expanded_menu, labels, nodes, open_menu_items,
                     wait_for)

# The locale of a German desktop; scripts/install-deps.sh test generates it.
GERMAN = "de_DE.UTF-8"

MENU_BAR = ["Tarnu Mail", "Datei", "Bearbeiten", "Ansicht", "Fenster", "Hilfe"]
# The application menu's first items, with their keys as GTK writes them in German.
APPLICATION_MENU = [("Info zu Tarnu Mail", None), ("Einstellungen\u2026", "Strg+,"),
                    ("Voreinstellungen\u2026", None),
                    ("Tarnu Mail als Standard-E-Mail-Programm festlegen", None)]

READY = """
__tarnuReport({type: 'test-log', line: 'ready'});
"""


@pytest.fixture(autouse=True)
def german_locale():
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "de_DE.utf8" not in have:
        pytest.fail("the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh test")


def environment(session, **changes):
    env = dict(session.env, LANG=GERMAN)
    env.pop("LANGUAGE", None)
    env.pop("LC_ALL", None)
    env.update(changes)
    return env


def test_menus_and_the_server_dialog_are_german_and_the_server_is_asked_in_german(session):
    app = session.launch_test(READY, env=environment(session))
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])

    bar = [n for n in nodes(session) if n["role"] == "menu bar"]
    assert bar[0]["name"] == "Hauptmenü"
    assert [c["name"] for c in bar[0]["children"]] == MENU_BAR
    session.xdotool("key", "F10")
    wait_for(lambda: expanded_menu(session) == "Tarnu Mail", message="the application menu")
    wait_for(lambda: open_menu_items(session)[:4] == APPLICATION_MENU,
             message=lambda: f"the German application menu, have {open_menu_items(session)}")
    session.xdotool("key", "Escape")
    toolbar = {n["name"]: n.get("description") for n in nodes(session) if n["role"] == "push button"}
    assert toolbar.get("Neu laden") == "Neu laden (Strg+R)"

    session.xdotool("key", "ctrl+comma")
    wait_for(lambda: "Serveradresse" in dialog_texts(session), message="the German server dialog")
    assert dialog_buttons(session)[-2:] == ["Abbrechen", "Speichern"]
    assert session.atspi("press", "push button", "Abbrechen")["done"]
    wait_for(lambda: "Serveradresse" not in dialog_texts(session), message="the dialog to close")

    # The engine asks the web client in the locale's languages, the most specific first.
    pages = [r for r in session.requests() if r["path"] == "/"]
    assert pages and pages[0]["acceptLanguage"].startswith("de-DE"), pages
    app.stop()


def test_the_c_locale_shows_english_and_asks_for_no_german(session):
    # The C.UTF-8 locale names no language: nothing is translated, and the engine's own
    # default is what the web client gets.
    app = session.launch_test(READY)
    app.wait_for_log("ready")
    bar = [n for n in nodes(session) if n["role"] == "menu bar"]
    assert [c["name"] for c in bar[0]["children"]][:2] == ["Tarnu Mail", "File"]
    pages = [r for r in session.requests() if r["path"] == "/"]
    assert pages and not (pages[0]["acceptLanguage"] or "").startswith("de"), pages
    app.stop()


@pytest.mark.parametrize("language, heading, sentence, links", [
    ("de", "Tarnu Mail ist nicht erreichbar", "{server} antwortet nicht.",
     ["Erneut versuchen", "Serveradresse\u2026"]),
    ("ja", "Tarnu Mail \u306b\u63a5\u7d9a\u3067\u304d\u307e\u305b\u3093",
     "{server} \u304c\u5fdc\u7b54\u3057\u307e\u305b\u3093\u3002",
     ["\u518d\u8a66\u884c", "\u30b5\u30fc\u30d0\u30fc\u306e\u30a2\u30c9\u30ec\u30b9\u2026"]),
])
def test_offline_page_is_in_the_users_language(session, language, heading, sentence, links):
    # Nothing listens on the port: the load fails and the offline page takes its place.
    server = "http://127.0.0.1:59998"
    session.write_settings(server=server)
    app = session.launch_test("""
      __tarnuReport({type: 'test-result', href: location.href,
                     heading: document.querySelector('h1').textContent,
                     text: document.querySelector('p').textContent,
                     links: [...document.querySelectorAll('a')].map(
                         a => [a.textContent, a.getAttribute('href')])});
    """, env=environment(session, LANGUAGE=language))
    assert app.wait(40) == 0
    result = json.loads((session.work / "out.json").read_text())
    assert result["href"] == "about:blank"
    assert result["heading"] == heading
    assert result["text"].startswith(sentence.format(server=server)), result["text"]
    assert result["links"] == [[links[0], server + "/#/"], [links[1], "tarnu-app://server"]]


def test_find_bar_count_puts_the_numbers_where_the_language_wants_them(session):
    # Japanese says "5 matches, the 1st": the count's two numbers change places.
    app = session.launch_test(READY, env=environment(session, LANGUAGE="ja"))
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+f")
    wait_for(lambda: any(n["role"] == "entry" and "focused" in n["states"] for n in nodes(session)),
             message="the find field with the keyboard")
    # The test web client's inbox shows "ing" five times.
    session.xdotool("type", "--delay", "100", "ing")
    wait_for(lambda: "5 \u4ef6\u4e2d 1 \u4ef6\u76ee" in labels(session),
             message=lambda: f"the Japanese count, have {labels(session)}")
    session.xdotool("type", "zz")
    wait_for(lambda: "\u4e00\u81f4\u306a\u3057" in labels(session), message="no matches")
    app.stop()


def test_help_is_german(session):
    result = subprocess.run([str(session.program), "--help"], env=environment(session),
                            capture_output=True, text=True, timeout=20)
    assert result.returncode == 0
    assert "Tarnu Mail zeigt den Webclient Ihres Mailservers in einem eigenen Fenster." in \
        result.stdout
    assert "--version                  Name und Version des Programms anzeigen und beenden" in \
        result.stdout
    # GLib's own part of the help, in its own translation.
    assert "Anwendungsoptionen:" in result.stdout
