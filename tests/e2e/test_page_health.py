# SPDX-License-Identifier: GPL-3.0-or-later
"""A page that crashes its web process, a page stuck in a loop, a server that never answers: the
window never stays blank or frozen, and Reload always brings the page back."""

import os
import signal
import time

from desktop import SilentServer, subtitle, subtitles, wait_for

STOPPED = "Page stopped unexpectedly"

# Starts an endless loop in the page, saying so as it starts: the line goes out through the
# engine's own connection, which the loop does not hold up.
LOOP = """
setTimeout(() => {
  __tarnuReport({type: 'test-log', line: 'looping'});
  while (true) {}
}, 200);
"""


def home_loads(session):
    return len([r for r in session.requests() if r["path"] == "/"])


def kill_web_processes(session):
    for pid in session.web_processes():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def activate(session):
    window = wait_for(session.window_ids, message="the window")[0]
    session.xdotool("windowactivate", "--sync", window)
    return window


def test_a_crashed_page_is_loaded_again(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    before = len(session.requests())
    victims = wait_for(session.web_processes, message="the page's web process")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    wait_for(lambda: len(session.requests()) > before, message="the page loaded again")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page again")
    app.stop()


def test_a_page_that_crashes_on_every_load_is_given_up_after_three_crashes(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the home page")
    # Each load of the page ends its web process, as a page that crashes the engine does.
    for crash in range(1, 4):
        wait_for(lambda: home_loads(session) == crash, 20, message=f"load {crash}")
        wait_for(session.web_processes, message="the page's web process")
        kill_web_processes(session)
    wait_for(lambda: subtitle(session) == STOPPED, 20, message="the stopped page")
    # Giving up is a load that does not come, and nothing follows it in the program that a test
    # could wait for: the stopped page is the program's last word on the crash (a load started
    # with it would have replaced it, and one started later could only come from a timer). So the
    # test waits the time such a load takes here many times over.
    time.sleep(3)
    assert home_loads(session) == 3
    assert subtitle(session) == STOPPED
    # The page's Reload link, reached from the keyboard, loads the page again.
    activate(session)
    session.xdotool("key", "Tab", "Return")
    wait_for(lambda: home_loads(session) == 4, 20, message="the page loaded from the link")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the home page again")
    assert app.running()
    app.stop()


def test_each_window_counts_its_own_crashes(session):
    # A pop-up shares its opener's web process, so each crash ends both pages; each window loads
    # its own page again and, at the third crash, gives it up.
    app = session.launch_test("""
      window.open('/#/popup-target', '_blank');
      __tarnuReport({type: 'test-log', line: 'opened'});
    """)
    app.wait_for_log("opened")
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up")
    for crash in range(1, 4):
        wait_for(lambda: home_loads(session) == 2 * crash, 20, message=f"both pages, {crash}")
        wait_for(session.web_processes, message="the shared web process")
        kill_web_processes(session)
    wait_for(lambda: subtitles(session) == [STOPPED, STOPPED], 20, message="two stopped pages")
    # Waits for loads that must not come, as the test above does.
    time.sleep(3)
    assert home_loads(session) == 6
    app.stop()


def test_reload_brings_back_a_page_in_an_endless_loop(session):
    app = session.launch_test(LOOP)
    app.wait_for_log("looping")
    activate(session)
    loads = home_loads(session)
    # The engine finds the web process unresponsive a few seconds after it sent the Reload, which
    # then ends the web process and loads the page anew.
    session.xdotool("key", "ctrl+r")
    wait_for(lambda: home_loads(session) == loads + 1, 10, message="the page loaded again")
    # The new page answers: New Message opens the compose route in it.
    session.xdotool("key", "ctrl+n")
    wait_for(lambda: subtitle(session) == "New message", 10, message="the compose route")
    app.stop()


def test_a_page_unresponsive_for_ten_seconds_is_given_up(session):
    app = session.launch_test(LOOP)
    app.wait_for_log("looping")
    activate(session)
    loads = home_loads(session)
    # A key press that the page never answers: the engine finds the web process unresponsive a
    # few seconds later.
    session.xdotool("key", "Down")
    pressed = time.monotonic()
    wait_for(lambda: subtitle(session) == STOPPED, 25, message="the stopped page")
    assert time.monotonic() - pressed >= 10
    assert home_loads(session) == loads
    # Reload on the stopped page loads the page it stands in for.
    session.xdotool("key", "ctrl+r")
    wait_for(lambda: home_loads(session) == loads + 1, 10, message="the page loaded again")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="the home page again")
    app.stop()


def test_a_server_that_never_answers_ends_on_the_offline_page(session):
    with SilentServer() as silent:
        session.write_settings(server=silent.address)
        app = session.launch_test("""
          __tarnuReport({type: 'test-log',
                         line: 'shown ' + location.href + ' ' + document.querySelector('h1').textContent});
        """)
        wait_for(lambda: silent.requests() == 1, 10, message="the first request")
        # Reload while the request is pending stops it and asks again.
        activate(session)
        pressed = time.monotonic()
        session.xdotool("key", "ctrl+r")
        wait_for(lambda: silent.requests() == 2, 10, message="a new request on Reload")
        asked = time.monotonic()
        app.wait_for_log("shown about:blank Can\u2019t reach Tarnu Mail", 40)
        # The time runs from the new request's start, which lies between the two.
        shown = time.monotonic()
        assert shown - pressed >= 30 and shown - asked <= 35, (shown - pressed, shown - asked)
        # Reload on the offline page asks the server again.
        session.xdotool("key", "ctrl+r")
        wait_for(lambda: silent.requests() == 3, 10, message="a new request from the offline page")
        app.stop()
