# SPDX-License-Identifier: GPL-3.0-or-later
"""The core of the program on Wayland: the same private desktop with a headless weston in place of
the X display, and the program with GDK_BACKEND=wayland and no DISPLAY, so that nothing can fall
back to X. Start-up and the page, a notification and its click, a download through its dialog, a
pop-up, the page's dialogs, a snapshot, zoom, and the window's size and maximised state kept.

X tools have nothing to work on here, and weston's headless seat has neither keyboard nor pointer:
these tests drive the program as a screen reader (AT-SPI), as a desktop shell (the program's menu
and actions on the session bus) and through its scripted test mode, and never press a key."""

import json
import re
import subprocess

import pytest

from desktop import (BUILD, REPORT_PAGE, ROUTE_REPORTER, dialog_buttons, dialog_texts, frames,
                     subtitle, wait_for, walk_all)
from test_snapshots import MAGENTA, PAINT_AND_SNAP, opacity, pixels

GREEN = (0, 255, 0)


def activate(session, action):
    """Runs one of the program's own actions over the session bus, as a desktop shell's menu or a
    launcher's action does."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "app.tarnu.Mail", "--object-path",
                    "/app/tarnu/Mail", "--method", "org.gtk.Actions.Activate", action, "[]", "{}"],
                   env=session.env, check=True, capture_output=True)


def frame_sizes(session):
    return [tuple(f["size"]) for f in frames(session)]


def test_starts_on_wayland_loads_the_home_route_and_quits(wayland_session):
    session = wayland_session
    assert "DISPLAY" not in session.env and session.env["GDK_BACKEND"] == "wayland"
    result = session.run_test(REPORT_PAGE).json()
    assert result["href"] == session.server + "/#/"
    assert result["title"] == "(3) Inbox \u00b7 Tarnu"
    assert result["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")

    # libwayland writes every request the program makes to standard error. The desktop finds a
    # window's launcher entry, icon and badge by the window's app id, which must name the
    # program's desktop entry.
    app = session.launch(env=dict(session.env, WAYLAND_DEBUG="client"))
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the home page's subtitle")
    assert frame_sizes(session) == [(1320, 860)]
    app_ids = re.findall(r'-> xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', app.stderr())
    assert app_ids == ["app.tarnu.Mail"] and (BUILD / f"{app_ids[0]}.desktop").exists()
    activate(session, "quit")
    assert app.wait(10) == 0


def test_notification_and_its_click(wayland_session):
    session = wayland_session
    app = session.launch_test(ROUTE_REPORTER + """
      TarnuNative.postMessage(JSON.stringify(
        {type: 'notify', title: 'New message from Ada', body: 'Lunch?', link: '#/settings'}));
      __tarnuReport({type: 'test-log', line: 'posted'});
    """)
    app.wait_for_log("posted")
    [notification] = wait_for(session.notifications, message="the notification")
    assert (notification["summary"], notification["body"]) == ("New message from Ada", "Lunch?")
    assert notification["hints"].get("desktop-entry") == "app.tarnu.Mail"
    session.invoke_notification(notification["id"])
    app.wait_for_log(f"route {session.server}/#/settings")
    app.stop()


def chooser_nodes(session):
    nodes = [n for a in session.atspi("dump") for n in walk_all(a)]
    return [n for n in nodes if n["name"] == "GtkFileChooserDialog"] and nodes


def test_download_through_the_save_dialog(wayland_session):
    session = wayland_session
    session.write_settings(server=session.server + "/auto-download")
    app = session.launch()
    # The dialog shows before its name field has been filled in. On Wayland GTK gives its dialogs
    # header bars, and the file chooser then labels the field "Name" rather than "Name:".
    def name_field():
        return [n["name"] for n in chooser_nodes(session) or []
                if n["role"] == "text" and n.get("text") == "report.txt"]
    [field] = wait_for(name_field, message="the save dialog with the suggested name")
    assert field in ("Name", "Name:")
    assert session.atspi("set-text", "text", field, "saved.txt")["done"]
    assert session.atspi("press", "push button", "Save")["done"]
    saved = session.home / "Downloads" / "saved.txt"
    wait_for(lambda: saved.exists() and saved.read_text() == "attachment report.txt",
             message="the saved file")
    wait_for(lambda: [(n["summary"], n["body"]) for n in session.notifications()] ==
             [("Download complete", "saved.txt")], 5, message="the notification")
    wait_for(lambda: not chooser_nodes(session), message="the dialog to close")
    app.stop()


def test_popup_opens_a_window_of_its_own_and_closes_with_its_page(wayland_session):
    session = wayland_session
    # The pop-up's own page posts the snapshot request, so the picture is of the pop-up's window;
    # the page closes the pop-up once the test has seen both pictures.
    app = session.launch_test("""
      document.documentElement.style.background = 'rgb(255, 0, 255)';
      document.body.style.background = 'rgb(255, 0, 255)';
      const popup = window.open('/#/popup-target', 'popup');
      popup.addEventListener('load', () => {
        popup.document.body.innerHTML = '';
        popup.document.documentElement.style.background = 'rgb(0, 255, 0)';
        popup.document.body.style.background = 'rgb(0, 255, 0)';
        setTimeout(() => {
          popup.TarnuNative.postMessage(JSON.stringify({type: 'snapshot', name: 'popup'}));
          TarnuNative.postMessage(JSON.stringify({type: 'snapshot', name: 'first'}));
        }, 500);
      });
      fetch('/__wait?name=close').then(() => popup.close());
    """)
    wait_for(lambda: len(frames(session)) == 2, message="the pop-up's window")
    assert session.opened_urls() == []
    for name, colour in (("popup", GREEN), ("first", MAGENTA)):
        path = session.work / f"mac-{name}.png"
        wait_for(path.exists, message=f"the {name} window's snapshot")
        width, height, at = pixels(path)
        assert at(width // 2, height // 2) == colour, name
    session.server_get("/__flag?name=close&value=1")
    wait_for(lambda: len(frames(session)) == 1, message="the pop-up to close")
    assert app.running()
    app.stop()


def dialog_answers(app):
    return [json.loads(line[len("answer "):]) for line in app.stderr().splitlines()
            if line.startswith("answer ")]


def test_page_dialogs_are_native_and_answer_the_page(wayland_session):
    session = wayland_session
    app = session.launch_test("""
      const log = (o) => __tarnuReport({type: 'test-log', line: 'answer ' + JSON.stringify(o)});
      setTimeout(() => {
        alert('Hello from the page');
        log({alert: 'done'});
        log({confirm: confirm('Delete this message?')});
        log({prompt: prompt('Your name?', 'Ada')});
      }, 300);
    """)
    wait_for(lambda: "Hello from the page" in dialog_texts(session), message="the alert")
    assert dialog_buttons(session) == ["OK"]
    assert dialog_answers(app) == []
    assert session.atspi("press", "push button", "OK")["done"]
    wait_for(lambda: "Delete this message?" in dialog_texts(session), message="the confirmation")
    assert dialog_buttons(session) == ["OK", "Cancel"]
    assert session.atspi("press", "push button", "Cancel")["done"]
    wait_for(lambda: "Your name?" in dialog_texts(session), message="the prompt")
    assert session.atspi("set-text", "text", "Your name?", "Grace")["done"]
    assert session.atspi("press", "push button", "OK")["done"]
    wait_for(lambda: len(dialog_answers(app)) == 3, message=lambda: f"3 answers, have "
             f"{dialog_answers(app)}")
    assert dialog_answers(app) == [{"alert": "done"}, {"confirm": False}, {"prompt": "Grace"}]
    wait_for(lambda: not dialog_texts(session), message="the last dialog to close")
    app.stop()


def test_snapshot_draws_the_whole_window_with_the_page(wayland_session):
    session = wayland_session
    app = session.launch_test(PAINT_AND_SNAP % """
      __tarnuReport({type: 'snapshot', name: 'inbox'});
      __tarnuReport({type: 'test-log', line: 'asked'});""")
    app.wait_for_log("asked")
    [size] = frame_sizes(session)
    assert app.wait(30) == 0
    path = session.work / "mac-inbox.png"
    width, height, at = pixels(path)
    assert (width, height) == size
    # The header bar is drawn at the top, the page below it.
    assert at(width // 2, 5) != MAGENTA and opacity(path, width // 2, 5) == 255
    assert at(width // 2, height // 2) == MAGENTA
    assert at(5, height - 5) == MAGENTA


def test_zoom_from_the_menu_changes_the_page_and_is_stored(wayland_session):
    session = wayland_session
    app = session.launch_test("""
      const report = () => __tarnuReport({type: 'test-log', line: 'width ' + innerWidth});
      addEventListener('resize', report);
      report();
    """)
    widths = lambda: [int(line.split()[1]) for line in app.stderr().splitlines()
                      if line.startswith("width ")]
    before = wait_for(lambda: widths() and widths()[-1], message="the page's width")
    assert session.choose_from_published_menu("View", "Zoom In") == "zoom-in"
    wait_for(lambda: widths()[-1] == pytest.approx(before / 1.1, abs=2),
             message=lambda: f"the page zoomed, widths {widths()} from {before}")
    assert session.settings()["settings"].get("zoom") == "1.1000000000000001"
    assert session.choose_from_published_menu("View", "Actual Size") == "zoom-reset"
    wait_for(lambda: widths()[-1] == before, message=lambda: f"the page at its size, {widths()}")
    assert session.settings()["settings"].get("zoom") == "1"
    app.stop()


def test_window_size_and_maximised_state_are_kept(wayland_session):
    session = wayland_session
    session.write_settings(extra="[TarnuMainWindow]\nwidth=1000\nheight=700\n")
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the home page")
    assert frame_sizes(session) == [(1000, 700)]
    # Window > Zoom maximises the window; the compositor gives it the whole output, but for its
    # panel, and the state is stored with the size the window will have when it is restored.
    assert session.choose_from_published_menu("Window", "Zoom") == "zoom-window"
    wait_for(lambda: session.settings().has_option("TarnuMainWindow", "maximized") and
             session.settings()["TarnuMainWindow"]["maximized"] == "true",
             message="the maximised state stored")
    [(width, height)] = frame_sizes(session)
    assert width == 1920 and 1000 < height <= 1080
    assert (session.settings()["TarnuMainWindow"]["width"],
            session.settings()["TarnuMainWindow"]["height"]) == ("1000", "700")
    app.stop()

    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox",
             message=lambda: f"the home page after a restart; stderr:\n{app.stderr()[-1500:]}")
    wait_for(lambda: frame_sizes(session) == [(width, height)],
             message=lambda: f"the window maximised again, have {frame_sizes(session)}")
    app.stop()
    assert dict(session.settings()["TarnuMainWindow"]) == {
        "width": "1000", "height": "700", "maximized": "true"}
