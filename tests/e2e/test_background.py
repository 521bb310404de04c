# SPDX-License-Identifier: GPL-3.0-or-later
"""Running in the background, and a program left running with no window, as a user meets them."""

import shlex
import subprocess

import pytest

import preferences_window as prefs
from desktop import PROGRAM, PYTHON, ROUTE_REPORTER, subtitle, wait_for

# Once the window is out of sight, the page waits, churns through memory so that its garbage
# collector runs, and then posts a notification, as a web client does when new mail arrives.
AFTER_CLOSE = ROUTE_REPORTER + """
document.addEventListener('visibilitychange', () => {
  if (!document.hidden) return;
  __tarnuReport({type: 'test-log', line: 'hidden'});
  setTimeout(() => {
    let kept = [];
    for (let i = 0; i < 3000000; i++) kept.push({i});
    kept = null;
    window.TarnuNative.postMessage(JSON.stringify(
        {type: 'notify', title: 'After close', body: 'still here', link: '#/settings'}));
    const web = new Notification('Web after close', {body: 'through the standard API'});
    web.onclick = () => __tarnuReport({type: 'test-log', line: 'web notification clicked'});
    __tarnuReport({type: 'test-log', line: 'posted'});
  }, 3000);
}, {once: true});
__tarnuReport({type: 'test-log', line: 'ready'});
"""

STILL_RUNNING = "Tarnu Mail is still running"


def home_loads(session):
    return len([r for r in session.requests() if r["path"] == "/"])


def summaries(session):
    return [n["summary"] for n in session.notifications()]


def close_into_the_background(session):
    session.write_settings(extra="background=true\n")
    app = session.launch_test(AFTER_CLOSE)
    app.wait_for_log("ready")
    [window] = session.window_ids()
    session.close_window(window)
    wait_for(lambda: session.window_ids() == [], message="the window out of sight")
    app.wait_for_log("hidden")
    app.wait_for_log("posted")
    wait_for(lambda: {"After close", "Web after close"} <= set(summaries(session)),
             message="the page's notifications")
    return app, window


def test_closed_in_the_background_the_page_runs_on_and_starting_again_shows_it(notifying_session):
    session = notifying_session
    app, window = close_into_the_background(session)
    assert app.running() and STILL_RUNNING not in summaries(session)
    loads = home_loads(session)
    second = session.launch(name="second")
    assert second.wait(20) == 0
    wait_for(lambda: session.window_ids() == [window], message="the same window again")
    assert subtitle(session) == "(3) Inbox"
    # A mail link handed over after the start moves the page to the compose route within the page.
    # Starts are handled in order: a page the start before had loaded anew would have come first,
    # and taken this page's route reporter with it.
    assert session.launch("mailto:after@example.org", name="mail link").wait(20) == 0
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3Aafter%40example%2Eorg")
    assert home_loads(session) == loads
    # Quit ends it.
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("key", "ctrl+q")
    assert app.wait(20) == 0


def test_a_notification_click_shows_the_window_kept_in_the_background(notifying_session):
    session = notifying_session
    app, window = close_into_the_background(session)
    loads = home_loads(session)
    [notification] = [n for n in session.notifications() if n["summary"] == "After close"]
    session.invoke_notification(notification["id"])
    app.wait_for_log(f"route {session.server}/#/settings")
    wait_for(lambda: session.window_ids() == [window], message="the same window again")
    assert home_loads(session) == loads
    app.stop()


def test_a_web_notification_click_shows_the_window_kept_in_the_background(notifying_session):
    session = notifying_session
    app, window = close_into_the_background(session)
    loads = home_loads(session)
    [notification] = [n for n in session.notifications() if n["summary"] == "Web after close"]
    session.invoke_notification(notification["id"])
    app.wait_for_log("web notification clicked")
    wait_for(lambda: session.window_ids() == [window], message="the same window again")
    assert home_loads(session) == loads
    app.stop()


def test_off_a_window_closes_and_the_program_says_it_is_still_running(notifying_session):
    session = notifying_session
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close")
    [notice] = wait_for(lambda: [n for n in session.notifications()
                                 if n["summary"] == STILL_RUNNING], message="the notice")
    actions = dict(zip(notice["actions"][::2], notice["actions"][1::2]))
    assert actions.get("app.quit") == "Quit" and "default" in actions
    assert notice["hints"].get("desktop-entry") == "app.tarnu.Mail"
    session.invoke_notification(notice["id"], "app.quit")
    assert app.wait(20) == 0


def test_the_notice_opens_a_window_and_is_given_once(notifying_session):
    session = notifying_session
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    session.close_window(session.window_ids()[0])
    [notice] = wait_for(lambda: [n for n in session.notifications()
                                 if n["summary"] == STILL_RUNNING], message="the notice")
    session.invoke_notification(notice["id"])
    wait_for(lambda: len(session.window_ids()) == 1, message="a window from the notice")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page again")
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close again")
    # The program has handled the close, and a notice it gave then has reached the server.
    session.settle()
    assert summaries(session).count(STILL_RUNNING) == 1
    assert app.running()
    app.stop()


def test_closing_the_last_window_keeps_the_program_and_reopen_opens_one(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close")
    # A second start hands itself over to the running program and ends; had the program quit with
    # its last window, this start would have become the program and stayed.
    second = session.launch(name="second")
    assert second.wait(20) == 0
    assert app.running()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="a new window on the home page")
    assert len(session.window_ids()) == 1
    app.stop()


def test_the_preferences_turn_background_mode_on_and_off(notifying_session):
    session = notifying_session
    app = session.launch_test(AFTER_CLOSE)
    app.wait_for_log("ready")
    [window] = session.window_ids()
    prefs.open_from_menu(session, window)
    switches = prefs.switches(session)
    assert "checked" not in switches["Run in the background"]
    # Starting at login is a way of running in the background, so it waits for it.
    assert "sensitive" not in switches["Start at login"]
    loads = home_loads(session)
    prefs.flip(session, "Run in the background")
    wait_for(lambda: "sensitive" in prefs.switches(session)["Start at login"],
             message="Start at login offered")
    # The change applies at once: it is stored, and no window is sent anywhere.
    wait_for(lambda: session.settings()["settings"].get("background") == "true",
             message="the stored setting")
    assert session.settings()["settings"]["server"] == session.server
    prefs.close(session)
    session.close_window(window)
    wait_for(lambda: session.window_ids() == [], message="the window out of sight")
    # The program has handled the close, and a notice it gave then has reached the server.
    session.settle()
    assert STILL_RUNNING not in summaries(session) and app.running()
    assert home_loads(session) == loads

    session.launch(name="second").wait(20)
    wait_for(lambda: session.window_ids() == [window], message="the same window again")
    prefs.open_from_menu(session, window)
    assert "checked" in prefs.switches(session)["Run in the background"]
    prefs.flip(session, "Run in the background")
    wait_for(lambda: session.settings()["settings"].get("background") == "false",
             message="background mode off")
    assert "sensitive" not in prefs.switches(session)["Start at login"]
    prefs.close(session)
    session.close_window(window)
    wait_for(lambda: STILL_RUNNING in summaries(session), message="the still-running notice")
    app.stop()


def turn_on_in_preferences(session, window, *names, close=True):
    prefs.open_from_menu(session, window)
    for name in names:
        prefs.flip(session, name)
    if close:
        prefs.close(session)


def shows_nothing(session, title):
    """Whether the program shows no window: a page of its server handed over now opens the only
    window on the screen (see Session.open_page_window). That window is closed again."""
    session.open_page_window(title)
    shown = session.window_ids()
    session.close_window(shown[-1])
    wait_for(lambda: len(session.window_ids()) == len(shown) - 1, message="the page's window to go")
    return len(shown) == 1


def autostart_entry(session):
    return session.config / "autostart" / "app.tarnu.Mail.desktop"


def test_start_at_login_without_a_portal_is_an_autostart_entry(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    [window] = session.window_ids()
    turn_on_in_preferences(session, window, "Run in the background", "Start at login")
    entry = autostart_entry(session)
    wait_for(entry.exists, message="the autostart entry")
    validate = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert validate.returncode == 0, validate.stdout
    info = subprocess.run(
        [PYTHON, "-c", "import sys; from gi.repository import Gio; "
         "print(Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).get_commandline())", str(entry)],
        env=session.env, capture_output=True, text=True, check=True).stdout.strip()
    command = shlex.split(info)
    assert command == [str(PROGRAM), "--background"]
    session.xdotool("key", "ctrl+q")
    assert app.wait(20) == 0

    # Logging in runs the entry: the page loads out of sight and shows when the program is started.
    loads = home_loads(session)
    login = session.launch(*command[1:], name="login")
    wait_for(lambda: home_loads(session) == loads + 1, message="the page loaded at login")
    assert shows_nothing(session, "After login") and login.running()
    # Started once more out of sight, the running program stays as it is.
    assert session.launch(*command[1:], name="again").wait(20) == 0
    assert shows_nothing(session, "After the second start")
    assert session.launch(name="shown").wait(20) == 0
    wait_for(lambda: len(session.window_ids()) == 1, message="the window")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the page it loaded")
    assert home_loads(session) == loads + 1

    # Off again, the entry goes.
    [window] = session.window_ids()
    turn_on_in_preferences(session, window, "Start at login")
    wait_for(lambda: not entry.exists(), message="the entry removed")
    assert session.settings()["settings"]["background"] == "true"
    login.stop()


def test_started_out_of_sight_with_background_mode_off_it_shows_a_window(session):
    app = session.launch("--background")
    wait_for(lambda: len(session.window_ids()) == 1, message="a window")
    app.stop()


def test_the_portal_is_asked_to_run_in_the_background_and_to_start_at_login(portal_session):
    session = portal_session
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    assert session.portal_requests() == []
    [window] = session.window_ids()
    turn_on_in_preferences(session, window, "Run in the background", "Start at login")
    # Each switch asks as it is turned: running in the background first, then the login start.
    requests = wait_for(lambda: len(session.portal_requests()) == 2 and session.portal_requests(),
                        message="the portal requests")
    assert [r["options"]["autostart"] for r in requests] == [False, True]
    options = requests[-1]["options"]
    assert options["autostart"] is True and options["dbus-activatable"] is False
    assert options["commandline"] == ["tarnu-mail", "--background"]
    assert options["reason"].startswith("Tarnu Mail keeps your mail running")
    assert options["handle_token"]
    # The portal keeps the login start; the program writes no entry of its own.
    wait_for(lambda: session.settings()["settings"].get("autostart") == "true",
             message="the granted login start")
    assert not autostart_entry(session).exists()
    session.xdotool("key", "ctrl+q")
    assert app.wait(20) == 0

    # Each start in background mode asks again, and the window shows what was granted.
    app = session.launch()
    wait_for(lambda: len(session.portal_requests()) == 3, message="the request at start")
    assert session.portal_requests()[2]["options"]["autostart"] is True
    wait_for(lambda: len(session.window_ids()) == 1, message="the window")
    turn_on_in_preferences(session, session.window_ids()[0], close=False)
    assert "checked" in prefs.switches(session)["Start at login"]
    prefs.close(session)
    app.stop()


@pytest.mark.parametrize("portal_session", ["refuse"], indirect=True)
def test_a_refused_login_start_is_not_shown_as_on(portal_session):
    session = portal_session
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    turn_on_in_preferences(session, session.window_ids()[0], "Run in the background", close=False)
    # The refusal may come before the switch could be seen on.
    assert session.atspi("press-under", "frame", prefs.TITLE, "check box", "Start at login")["done"]
    wait_for(lambda: len(session.portal_requests()) == 2, message="the portal requests")
    assert session.portal_requests()[1]["options"]["autostart"] is True
    wait_for(lambda: session.settings()["settings"].get("autostart") == "false",
             message="the refusal recorded")
    # The window open meanwhile shows the refusal as it comes.
    wait_for(lambda: "checked" not in prefs.switches(session)["Start at login"],
             message="the login start shown off")
    prefs.close(session)
    turn_on_in_preferences(session, session.window_ids()[0], close=False)
    assert "checked" not in prefs.switches(session)["Start at login"]
    assert not autostart_entry(session).exists()
    app.stop()
