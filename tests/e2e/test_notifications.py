# SPDX-License-Identifier: GPL-3.0-or-later
"""Desktop notifications raised by the page, and what a click on one opens."""

import html
import json
import time

import pytest

from desktop import ROUTE_REPORTER, Session, wait_for

# Posts the notifications of `messages` one by one, then reports every route change of the page
# and waits; the test clicks notifications meanwhile.
SCRIPT = ROUTE_REPORTER + """
const messages = %s;
for (const m of messages) window.TarnuNative.postMessage(JSON.stringify(m));
__tarnuReport({type: 'test-log', line: 'posted'});
"""


def post(session, *messages):
    import json
    app = session.launch_test(SCRIPT % json.dumps(list(messages)))
    app.wait_for_log("posted")
    wait_for(lambda: len(session.notifications()) >= len(messages),
             message=lambda: f"{len(messages)} notifications, have {session.notifications()}")
    return app


def test_notify_message_raises_one_notification(notifying_session):
    session = notifying_session
    # Messages are handled in the order they were posted, and their notifications go out in that
    # order: once the one for the second message is there, a second one for the first would be.
    app = post(session, {"type": "notify", "title": "New message from Ada", "body": "Lunch?"},
               {"type": "notify", "title": "After it"})
    assert [n["summary"] for n in session.notifications()] == ["New message from Ada", "After it"]
    notification = session.notifications()[0]
    assert notification["summary"] == "New message from Ada"
    assert notification["body"] == "Lunch?"
    assert notification["hints"].get("desktop-entry") == "app.tarnu.Mail"
    assert "default" in notification["actions"]
    app.stop()


def test_defaults_for_a_bare_notify_message(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify"}, {"type": "notify", "title": "", "body": 5, "link": 7})
    first, second = session.notifications()
    assert (first["summary"], first["body"]) == ("Tarnu Mail", "")
    assert (second["summary"], second["body"]) == ("", "")
    app.stop()


def test_identical_messages_give_separate_notifications(notifying_session):
    session = notifying_session
    message = {"type": "notify", "title": "Same", "body": "Same", "link": "#/x"}
    app = post(session, message, message)
    first, second = session.notifications()
    assert first["replaces_id"] == 0 and second["replaces_id"] == 0
    assert first["id"] != second["id"]
    app.stop()


def test_markup_reaches_the_user_as_text(notifying_session):
    session = notifying_session
    body = "<b>bold</b> & <img src='http://127.0.0.1:1/x.png'>"
    app = post(session, {"type": "notify", "title": "<b>Bold</b> & co", "body": body})
    [notification] = session.notifications()
    # The server renders body markup, so the body arrives escaped exactly once; a summary is never
    # markup.
    assert "<" not in notification["body"]
    assert html.unescape(notification["body"]) == body
    assert notification["summary"] == "<b>Bold</b> & co"
    app.stop()


@pytest.fixture
def slow_notification_server(tmp_path):
    """A notification server that renders markup but answers its capabilities only after 15 s."""
    s = Session(tmp_path, notifications=True, capabilities_delay=15).start()
    s.write_settings()
    yield s
    s.close()


def test_markup_is_escaped_before_the_server_has_told_its_capabilities(slow_notification_server):
    session = slow_notification_server
    body = '<a href="file:///etc/passwd">open</a> <b>x</b> <img src="http://127.0.0.1:1/x.png">'
    app = post(session, {"type": "notify", "title": "Early", "body": body})
    [notification] = session.notifications()
    assert "<" not in notification["body"]
    assert html.unescape(notification["body"]) == body
    app.stop()


def test_click_opens_the_link_in_the_first_window(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify", "title": "Settings", "link": "#/settings"})
    [notification] = session.notifications()
    session.invoke_notification(notification["id"])
    app.wait_for_log(f"route {session.server}/#/settings")
    app.stop()


def test_click_without_a_link_loads_nothing(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify", "title": "No link"},
               {"type": "notify", "title": "With a link", "link": "#/later"})
    before = len(session.requests())
    without, with_link = session.notifications()
    session.invoke_notification(without["id"])
    # Clicks are handled in order: once the second click's route is there, whatever the first
    # click loaded would have come before it (and a page loaded anew would have taken this page's
    # route reporter with it).
    session.invoke_notification(with_link["id"])
    app.wait_for_log(f"route {session.server}/#/later")
    routes = [line for line in app.stderr().splitlines() if line.startswith("route ")]
    assert routes == [f"route {session.server}/#/later"]
    assert len(session.requests()) == before
    assert app.running()
    app.stop()


def test_click_opens_the_link_in_the_first_window_and_brings_it_forward(notifying_session):
    session = notifying_session
    app = session.launch_test(ROUTE_REPORTER + """
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => {
        popup.TarnuNative.postMessage(JSON.stringify({type: 'notify', title: 'Go', link: '#/settings'}));
        __tarnuReport({type: 'test-log', line: 'posted'});
      });
    """)
    app.wait_for_log("posted")
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up")
    first, popup = session.window_ids()
    wait_for(lambda: session.active_window() == popup, message="the pop-up in front")
    [notification] = wait_for(session.notifications, message="the notification")
    session.invoke_notification(notification["id"])
    app.wait_for_log(f"route {session.server}/#/settings")
    wait_for(lambda: session.active_window() == first, message="the first window in front")
    app.stop()


def test_click_with_no_window_open_opens_nothing(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify", "title": "Later", "link": "#/settings"})
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close")
    before = len(session.requests())
    # Closing the last window also tells the user the program is still running; that notice is
    # not the one clicked here.
    [notification] = [n for n in session.notifications() if n["summary"] == "Later"]
    session.invoke_notification(notification["id"])
    # The window of a page handed over after the click comes after whatever the click opened.
    session.open_page_window("After the click")
    assert len(session.window_ids()) == 1
    assert [(r["path"], r["query"]) for r in session.requests()[before:]] == [
        ("/page", "title=After%20the%20click")]
    assert app.running()
    app.stop()


@pytest.mark.parametrize("filler", ["#", "/#"])
def test_a_megabyte_link_is_routed_without_holding_up_the_program(notifying_session, filler):
    session = notifying_session
    # A megabyte of what the route rule takes out, before the route itself.
    link = filler * (1024 * 1024 // len(filler)) + "/settings"
    app = post(session, {"type": "notify", "title": "Long link", "link": link})
    # The page is idle before the click, so the program answers at once.
    assert session.program_answer_time() < 1
    [notification] = session.notifications()
    session.invoke_notification(notification["id"])
    clicked = time.monotonic()
    # The program takes the click before this call, which comes later on the same bus.
    answered = session.program_answer_time()
    assert answered < 1, f"the program answered {answered:.1f} s after the click"
    app.wait_for_log(f"route {session.server}/#/settings")
    routed = time.monotonic() - clicked
    assert routed < 1, f"the route was loaded {routed:.1f} s after the click"
    app.stop()


def test_a_text_that_is_not_exactly_one_json_document_raises_nothing(notifying_session):
    session = notifying_session
    # Each holds a whole notify message that a parser stopping early, or skipping a byte order
    # mark, would take.
    texts = {
        "after a NUL, garbage": '{"type":"notify","title":"%s"}\u0000garbage',
        "a NUL at the end": '{"type":"notify","title":"%s"}\u0000',
        "a NUL then another object": '{"type":"notify","title":"%s"}\u0000{"type":"notify"}',
        "a byte order mark first": '\ufeff{"type":"notify","title":"%s"}',
    }
    app = session.launch_test("""
      const texts = %s;
      for (const text of texts) window.TarnuNative.postMessage(text);
      window.TarnuNative.postMessage(JSON.stringify({type: 'notify', title: 'Valid, after them'}));
      __tarnuReport({type: 'test-log', line: 'posted'});
    """ % json.dumps([text % name for name, text in texts.items()]))
    app.wait_for_log("posted")
    # Messages are handled in the order they were posted, and their notifications go out in that
    # order: once the valid one is there, any earlier one raised would be there too.
    wait_for(lambda: any(n["summary"] == "Valid, after them" for n in session.notifications()),
             message=f"the valid notification, have {session.notifications()}")
    summaries = [n["summary"] for n in session.notifications()]
    assert summaries == ["Valid, after them"], f"raised: {summaries}"
    app.stop()
