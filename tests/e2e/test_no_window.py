# SPDX-License-Identifier: GPL-3.0-or-later
"""A program left running with no window, background mode off: it holds no engine processes, and
a start from the launcher brings the page back with the user still signed in."""

from desktop import wait_for

SIGN_IN = """
document.cookie = 'sid=signed-in; path=/';
document.cookie = 'remember=me; max-age=86400; path=/';
__tarnuReport({type: 'test-log', line: 'signed in ' + document.cookie});
"""


def home_requests(session):
    return [r for r in session.requests() if r["path"] == "/"]


def test_closing_the_last_window_ends_the_engine_and_a_new_start_keeps_the_sign_in(session):
    app = session.launch_test(SIGN_IN)
    app.wait_for_log("signed in sid=signed-in; remember=me")
    wait_for(lambda: session.processes_of("WebKitWebProcess"), message="the web process")
    assert session.processes_of("WebKitNetworkProcess")

    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.processes_of("WebKitWebProcess"), timeout=30,
             message="the web processes to end once the last window has closed")
    wait_for(lambda: not session.processes_of("WebKitNetworkProcess"), timeout=30,
             message="the network process to end")
    assert app.running()

    loads = len(home_requests(session))
    second = session.launch(name="second")
    assert second.wait(20) == 0
    [home] = wait_for(lambda: home_requests(session)[loads:], message="the page loaded again")
    # The sign-in (a cookie without an expiry date) and a cookie with one are both sent again.
    cookies = set((home["cookie"] or "").split("; "))
    assert {"sid=signed-in", "remember=me"} <= cookies
    wait_for(lambda: session.window_ids(), message="a window again")
    assert session.processes_of("WebKitWebProcess")
    app.stop()
