"""Desktop notifications raised by the page, and what a click on one opens."""

import html
import time

from harness import wait_for

# Posts the notifications of `messages` one by one, then reports every route change of the page
# and waits; the test clicks notifications meanwhile.
SCRIPT = """
const messages = %s;
for (const m of messages) window.TarnuNative.postMessage(JSON.stringify(m));
addEventListener('hashchange', () =>
  __tarnuReport({type: 'test-log', line: 'route ' + location.href}));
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
    app = post(session, {"type": "notify", "title": "New message from Ada", "body": "Lunch?"})
    time.sleep(0.5)
    [notification] = session.notifications()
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


def test_click_opens_the_link_in_the_first_window(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify", "title": "Settings", "link": "#/settings"})
    [notification] = session.notifications()
    session.invoke_notification(notification["id"])
    app.wait_for_log(f"route {session.server}/#/settings")
    app.stop()


def test_click_without_a_link_loads_nothing(notifying_session):
    session = notifying_session
    app = post(session, {"type": "notify", "title": "No link"})
    before = len(session.requests())
    [notification] = session.notifications()
    session.invoke_notification(notification["id"])
    time.sleep(1.5)
    assert not any(line.startswith("route ") for line in app.stderr().splitlines())
    assert len(session.requests()) == before
    assert app.running()
    app.stop()


def test_click_opens_the_link_in_the_first_window_and_brings_it_forward(notifying_session):
    session = notifying_session
    app = session.launch_test("""
      addEventListener('hashchange', () =>
        __tarnuReport({type: 'test-log', line: 'route ' + location.href}));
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
    [notification] = session.notifications()
    session.invoke_notification(notification["id"])
    time.sleep(1.5)
    assert session.window_ids() == [] and len(session.requests()) == before
    assert app.running()
    app.stop()
