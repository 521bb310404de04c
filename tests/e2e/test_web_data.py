# SPDX-License-Identifier: GPL-3.0-or-later
"""Website data: cookies (those of a session too) and site storage kept across a restart, a logout
included, and all of it cleared by Sign Out and Clear Data."""

import os
import signal
import time

import pytest

from desktop import ROUTE_REPORTER, choose, dialog_buttons, wait_for


def test_cookies_and_site_storage_survive_a_restart(session):
    session.run_test("""
      document.cookie = 'session=kept; max-age=86400; path=/';
      localStorage.setItem('draft', 'kept too');
      __tarnuReport({type: 'test-result'});
    """, out="first.json")
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie,
                     draft: localStorage.getItem('draft')});
    """, out="second.json").json()
    assert "session=kept" in result["cookie"]
    assert result["draft"] == "kept too"
    assert (session.data / "tarnu-mail" / "cookies.sqlite").exists()


def test_session_cookies_survive_a_restart(session):
    # A web client's sign-in is a cookie without an expiry date; the engine alone would drop it.
    session.run_test("""
      document.cookie = 'sid=signed-in; path=/';
      setTimeout(() => __tarnuReport({type: 'test-result'}), 800);
    """, out="first.json")
    kept = session.data / "tarnu-mail" / "session-cookies.json"
    assert kept.exists()
    # A secret: readable by the user alone, and not in the engine's own storage file.
    assert kept.stat().st_mode & 0o777 == 0o600
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie});
    """, out="second.json").json()
    assert "sid=signed-in" in result["cookie"]


@pytest.mark.parametrize("ending, after", [(signal.SIGTERM, 0.3), (signal.SIGTERM, 0.1),
                                           (signal.SIGINT, 0.1), (signal.SIGHUP, 0.1)],
                         ids=["SIGTERM-300ms", "SIGTERM-100ms", "SIGINT", "SIGHUP"])
def test_an_ending_signal_quits_in_order_and_keeps_the_sign_in(session, ending, after):
    # A logout (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C (SIGINT) just after a sign-in, on
    # a page that would ask before it is left: nobody is asked, the program ends as Quit ends it,
    # and the sign-in is kept.
    app = session.launch_test("""
      addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });
      document.cookie = 'sid=signed-in; path=/';
      __tarnuReport({type: 'test-log', line: 'signed in'});
    """)
    app.wait_for_log("signed in")
    assert session.engine_processes()
    # The moments are the scenario's own: the signal comes before the program has written the
    # changed cookies by itself, and the engine's processes must be gone a second after the exit.
    time.sleep(after)
    os.kill(app.process.pid, ending)
    assert app.wait(10) == 0
    time.sleep(1)
    assert session.engine_processes() == []
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie});
    """, out="second.json").json()
    assert "sid=signed-in" in result["cookie"]


def test_sign_out_clears_cookies_and_site_data_and_reloads_home(session):
    session.run_test("""
      document.cookie = 'sid=signed-in; path=/';
      document.cookie = 'remember=me; max-age=86400; path=/';
      localStorage.setItem('draft', 'private');
      setTimeout(() => __tarnuReport({type: 'test-result'}), 800);
    """, out="first.json")
    app = session.launch_test(ROUTE_REPORTER + """
      addEventListener('load', () => {});
      __tarnuReport({type: 'test-log', line: 'ready ' + document.cookie});
      __tarnuReport({type: 'test-log', line: 'draft ' + localStorage.getItem('draft')});
    """)
    app.wait_for_log("draft private")
    before = len([r for r in session.requests() if r["path"] == "/"])
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    choose(session, "Tarnu Mail", "Sign Out and Clear Data\u2026")
    wait_for(lambda: "Sign Out" in dialog_buttons(session), message="the confirmation")
    assert session.atspi("press", "push button", "Sign Out")["done"]
    wait_for(lambda: len([r for r in session.requests() if r["path"] == "/"]) > before,
             message="the home route loaded again")
    wait_for(lambda: not (session.data / "tarnu-mail" / "session-cookies.json").exists(),
             message="the kept session cookies removed")
    app.stop()
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie,
                     draft: localStorage.getItem('draft')});
    """, out="after.json").json()
    assert result == {"type": "test-result", "cookie": "", "draft": None}
