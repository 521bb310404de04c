# SPDX-License-Identifier: GPL-3.0-or-later
"""Notifications through the standard Web Notification API, as web clients other than ours raise
them."""

from desktop import wait_for


def logs(app, prefix):
    return [line[len(prefix):] for line in app.stderr().splitlines() if line.startswith(prefix)]


def test_server_page_may_notify_and_a_click_runs_its_onclick(notifying_session):
    session = notifying_session
    app = session.launch_test("""
      const log = line => __tarnuReport({type: 'test-log', line});
      log('permission ' + Notification.permission);
      Notification.requestPermission().then(answer => {
        log('asked ' + answer);
        const first = new Notification('New mail', {body: 'From <b>Ann</b> & co', tag: 'inbox'});
        first.onclick = () => log('clicked first');
        setTimeout(() => {
          const second = new Notification('Newer mail', {body: 'Second', tag: 'inbox'});
          second.onclick = () => log('clicked second');
          const passing = new Notification('Passing', {body: 'closed by the page'});
          setTimeout(() => { passing.close(); log('closed'); }, 500);
        }, 500);
      });
    """)
    app.wait_for_log("permission granted")
    app.wait_for_log("asked granted")
    app.wait_for_log("closed")
    wait_for(lambda: len(session.notifications()) == 3, message="three notifications")
    first, second, passing = session.notifications()
    # Literal text: the fake server renders markup, so the body reaches it escaped.
    assert (first["summary"], first["body"]) == ("New mail", "From &lt;b&gt;Ann&lt;/b&gt; &amp; co")
    # Attributed to the program, as its own notifications are.
    assert first["hints"].get("desktop-entry") == "app.tarnu.Mail"
    # The same tag replaces the earlier notification; the page's close withdraws its own.
    assert second["summary"] == "Newer mail" and second["replaces_id"] == first["id"]
    wait_for(lambda: session.closed_notifications() == [passing["id"]], message="the withdrawal")

    session.invoke_notification(second["id"])
    app.wait_for_log("clicked second")
    assert "clicked first" not in logs(app, "")
    app.stop()


def test_a_page_off_the_server_may_not_notify(notifying_session):
    # The offline page stands in for a page elsewhere: it is not on the server, so its request is
    # denied and nothing reaches the notification server.
    session = notifying_session
    session.write_settings(server="http://127.0.0.1:1")
    run = session.run_test("""
      Notification.requestPermission().then(answer => {
        try { new Notification('Should not appear'); } catch (e) {}
        setTimeout(() => __tarnuReport({type: 'test-result', href: location.href,
                                        before: Notification.permission, answer}), 500);
      });
    """, timeout=30)
    result = run.json()
    assert result["href"] == "about:blank"
    assert result["answer"] == "denied"
    assert session.notifications() == []


def test_a_page_asking_again_by_itself_keeps_its_permission(notifying_session):
    # Web clients ask before every notification, long after any click: the answer stays
    # "granted", through the callback and the promise alike.
    run = notifying_session.run_test("""
      setTimeout(() => Notification.requestPermission(byCallback =>
        Notification.requestPermission().then(byPromise =>
          __tarnuReport({type: 'test-result', byCallback, byPromise}))), 1500);
    """, timeout=30)
    assert run.json() == {"type": "test-result", "byCallback": "granted", "byPromise": "granted"}
