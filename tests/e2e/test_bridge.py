# SPDX-License-Identifier: GPL-3.0-or-later
"""Every message a page posts through the bridge arrives, at the window whose page posted it, for
as long as the page lives: after garbage collection, in pop-ups and in sub-frames; a malformed
message is dropped, and so is every message of a frame that is not the server's own."""

import json
import re

import pytest

from desktop import TimeoutExpired, click_page, wait_for
from test_snapshots import pixels

# The page's garbage collector runs when the page allocates; a few million short-lived objects
# make it collect everything nothing refers to, the engine's own wrapper objects included. Each
# realm's `post` goes through the engine's handler object as a web client does, `shim` through
# the page-side shim of a top frame, and `paint` fills a window with one colour for its snapshot.
HELPERS = """
const churn = () => {
  let kept = [];
  for (let i = 0; i < 3000000; i++) {
    kept.push({i});
    if (kept.length === 100000) kept = [];
  }
};
const post = (w, m) => w.webkit.messageHandlers.TarnuNative.postMessage(JSON.stringify(m));
const shim = (w, m) => w.TarnuNative.postMessage(JSON.stringify(m));
const paint = (w, colour) => {
  w.document.body.innerHTML = '';
  w.document.documentElement.style.background = colour;
  w.document.body.style.background = colour;
};
const opened = (url) => new Promise((resolve) => {
  const popup = window.open(url, '_blank');
  popup.addEventListener('load', () => resolve(popup));
});
"""

FIRST = (255, 0, 255)
POPUP_COLOURS = [(0, 255, 0), (0, 0, 255), (255, 0, 0), (0, 255, 255), (255, 255, 0),
                 (255, 255, 255)]


def rgb(colour):
    return "rgb(%d, %d, %d)" % colour


def centre(path):
    width, height, at = pixels(path)
    return at(width // 2, height // 2)


def logged(app, pattern):
    return [line for line in app.stderr().splitlines() if re.fullmatch(pattern, line)]


def wait_for_all(found, expected, what):
    """Waits until `found()` holds all of `expected`, then says how it differs, in order."""
    try:
        wait_for(lambda: len(found()) >= len(expected), 15, message=what)
    except TimeoutExpired:
        pass
    assert found() == expected, what


def snapshots_arrived(session, names):
    # Each snapshot file appears whole, in one rename.
    wait_for(lambda: all((session.work / f"mac-{name}.png").exists() for name in names), 15,
             message=f"snapshots {names}")


STEPS = 4


def test_messages_survive_collection_in_order_at_their_window(notifying_session):
    # The first window, two sub-frames of it (a loaded page and an empty one that never loads) and
    # a pop-up each post a numbered series, with a collection before every step; the snapshots
    # show which window each step reached.
    session = notifying_session
    app = session.launch_test(HELPERS + f"""
      (async () => {{
        paint(window, {rgb(FIRST)!r});
        const popup = await opened('/#/popup-target');
        paint(popup, {rgb(POPUP_COLOURS[0])!r});
        const frame = document.createElement('iframe');
        frame.style = 'position: fixed; left: 0; top: 0; width: 8px; height: 8px; border: 0';
        await new Promise((loaded) => {{
          frame.addEventListener('load', loaded);
          frame.src = '/page?title=Frame';
          document.body.append(frame);
        }});
        const sub = frame.contentWindow;
        const empty = document.createElement('iframe');
        empty.style = frame.style.cssText;
        document.body.append(empty);
        for (let n = 1; n <= {STEPS}; n++) {{
          churn();
          __tarnuReport({{type: 'test-log', line: 'first ' + n}});
          shim(window, {{type: 'notify', title: 'first', body: String(n)}});
          post(window, {{type: 'snapshot', name: 'first-' + n}});
          post(sub, {{type: 'test-log', line: 'frame ' + n}});
          post(sub, {{type: 'notify', title: 'frame', body: String(n)}});
          post(empty.contentWindow, {{type: 'test-log', line: 'empty ' + n}});
          churn();
          post(popup, {{type: 'test-log', line: 'popup ' + n}});
          shim(popup, {{type: 'notify', title: 'popup', body: String(n)}});
          shim(popup, {{type: 'snapshot', name: 'popup-' + n}});
        }}
      }})();
    """)
    expected_lines = [f"{who} {n}" for n in range(1, STEPS + 1)
                      for who in ("first", "frame", "empty", "popup")]
    wait_for_all(lambda: logged(app, r"(first|frame|empty|popup) \d+"), expected_lines,
                 "log lines")
    expected_notes = [(who, str(n)) for n in range(1, STEPS + 1)
                      for who in ("first", "frame", "popup")]
    wait_for_all(lambda: [(n["summary"], n["body"]) for n in session.notifications()],
                 expected_notes, "notifications")
    names = [f"{who}-{n}" for n in range(1, STEPS + 1) for who in ("first", "popup")]
    snapshots_arrived(session, names)
    for n in range(1, STEPS + 1):
        assert centre(session.work / f"mac-first-{n}.png") == FIRST, n
        assert centre(session.work / f"mac-popup-{n}.png") == POPUP_COLOURS[0], n
    app.stop()


def test_a_foreign_windows_method_posts_for_the_handlers_own_window(session):
    # A handler of the pop-up, passed to the first window's postMessage, posts for the pop-up, as
    # the engine's own method does.
    app = session.launch_test(HELPERS + f"""
      (async () => {{
        paint(window, {rgb(FIRST)!r});
        const popup = await opened('/#/popup-target');
        paint(popup, {rgb(POPUP_COLOURS[0])!r});
        churn();
        const method = window.webkit.messageHandlers.TarnuNative.postMessage;
        method.call(popup.webkit.messageHandlers.TarnuNative,
                    JSON.stringify({{type: 'snapshot', name: 'borrowed'}}));
        popup.webkit.messageHandlers.TarnuNative.postMessage.call(
            window.webkit.messageHandlers.TarnuNative,
            JSON.stringify({{type: 'snapshot', name: 'lent'}}));
      }})();
    """)
    snapshots_arrived(session, ["borrowed", "lent"])
    assert centre(session.work / "mac-borrowed.png") == POPUP_COLOURS[0]
    assert centre(session.work / "mac-lent.png") == FIRST
    app.stop()


@pytest.mark.parametrize("report", [
    "__tarnuReport(result)",
    "window.TarnuNative.postMessage(JSON.stringify(result))",
    "window.webkit.messageHandlers.TarnuNative.postMessage(JSON.stringify(result))",
])
def test_a_result_posted_after_a_collection_ends_the_run(session, report):
    run = session.run_test(HELPERS + f"""
      const result = {{type: 'test-result', after: 'collection'}};
      churn();
      setTimeout(() => {{ churn(); {report}; }}, 200);
    """, timeout=20)
    assert run.json() == {"type": "test-result", "after": "collection"}
    assert run.returncode == 0


def test_a_window_that_opened_six_popups_still_delivers_every_message(session):
    # Pop-ups opened one after another, as a user opens messages in windows of their own. Each
    # pop-up's page fills the shared heap until the collector runs, which here happens on purpose
    # after every one. The first window and every pop-up keep posting, and each snapshot shows the
    # window that asked for it.
    count = len(POPUP_COLOURS)
    colours = [rgb(colour) for colour in POPUP_COLOURS]
    app = session.launch_test(HELPERS + f"""
      (async () => {{
        paint(window, {rgb(FIRST)!r});
        const colours = {colours!r};
        const popups = [];
        for (let n = 1; n <= {count}; n++) {{
          const popup = await opened('/#/popup-target');
          paint(popup, colours[n - 1]);
          popups.push(popup);
          churn();
          __tarnuReport({{type: 'test-log', line: 'first after ' + n}});
          popups.forEach((p, i) =>
            post(p, {{type: 'test-log', line: 'popup ' + (i + 1) + ' after ' + n}}));
        }}
        shim(window, {{type: 'snapshot', name: 'first'}});
        popups.forEach((p, i) => shim(p, {{type: 'snapshot', name: 'popup-' + (i + 1)}}));
        __tarnuReport({{type: 'test-log', line: 'done'}});
      }})();
    """)
    expected = []
    for n in range(1, count + 1):
        expected.append(f"first after {n}")
        expected += [f"popup {i} after {n}" for i in range(1, n + 1)]
    expected.append("done")
    wait_for_all(lambda: logged(app, r"(first|popup \d+) after \d+|done"), expected, "log lines")
    names = ["first"] + [f"popup-{i}" for i in range(1, count + 1)]
    snapshots_arrived(session, names)
    assert centre(session.work / "mac-first.png") == FIRST
    for i, colour in enumerate(POPUP_COLOURS, start=1):
        assert centre(session.work / f"mac-popup-{i}.png") == colour, i
    app.stop()


def test_malformed_messages_are_dropped(session):
    run = session.run_test("""
    const post = (m) => window.webkit.messageHandlers.TarnuNative.postMessage(m);
    post({type: 'test-result'});
    post('{"type":"test-result"');
    post('"test-result"');
    post('[]');
    post('{"type":"TEST-RESULT"}');
    post('{"type":"test-log","line":"\\ud800"}');
    post('{"type":"test-log","line":"lone ' + '\\ud800' + ' surrogate"}');
    post('{"type":"test-log","line":' + '['.repeat(100000) + ']'.repeat(100000) + '}');
    post('{"type":"test-log","x":' + '['.repeat(100000) + ']'.repeat(100000) + ',"line":"deep ok"}');
    post('{"type":"test-log","line":"' + 'x'.repeat(4 * 1024 * 1024) + '"}');
    window.TarnuNative.postMessage('{"type":"test-log","line":"shim ok"}');
    __tarnuReport({type: 'test-log', line: 'still alive'});
    __tarnuReport({type: 'test-result', fine: true});
    """)
    assert run.json() == {"type": "test-result", "fine": True}
    lines = run.stderr.splitlines()
    assert "deep ok" in lines and "shim ok" in lines and "still alive" in lines
    assert not any("surrogate" in line for line in lines)
    assert any(len(line) == 4 * 1024 * 1024 for line in lines)


# Each frame posts a notification and a log line through the bridge and raises a Web Notification,
# then says that it has (a beacon to the test web client, which needs no bridge). A frame that
# fills the window asks for the notification permission when clicked and says what it got.
FRAME_SCRIPT = """<!doctype html><meta charset=utf-8><body style="margin: 0; height: 100vh">
<script>
  const who = %s, beacon = %s;
  const post = (m) => window.webkit.messageHandlers.TarnuNative.postMessage(JSON.stringify(m));
  const say = (what) => fetch(beacon + '?name=' + encodeURIComponent(who + ' ' + what),
                              {mode: 'no-cors'});
  post({type: 'notify', title: who, body: 'bridge'});
  post({type: 'test-log', line: who + ' log'});
  try { new Notification(who, {body: 'web'}); } catch (e) {}
  say('posted ' + Notification.permission);
  addEventListener('click', async () => {
    const answer = await Notification.requestPermission();
    try { new Notification(who, {body: 'web after asking'}); } catch (e) {}
    say('asked ' + answer);
  });
</script>"""


def test_only_the_servers_own_frames_speak_through_the_bridge(notifying_session):
    # A sign-in site the user allowed (the test web client under another host name) is a frame of
    # the server's page; so are frames of the server's own origin, one the page wrote itself
    # (srcdoc, about:blank, blob:), and frames of no origin (data:, sandboxed).
    session = notifying_session
    foreign = f"http://localhost:{session.port}"
    session.write_settings(extra=f"allowed={foreign}")
    beacon = f"{session.server}/__beacon"
    frames = {
        "foreign": f"{foreign}/attachment?disposition=none&type=text/html&body=",
        "same-origin": "/attachment?disposition=none&type=text/html&body=",
        "data": "data:text/html;charset=utf-8,",
    }
    app = session.launch_test(f"""
      const beacon = {json.dumps(beacon)};
      const html = (who) => {json.dumps(FRAME_SCRIPT)}
          .replace('%s', JSON.stringify(who)).replace('%s', JSON.stringify(beacon));
      const add = (setUp, cover) => {{
        const frame = document.createElement('iframe');
        frame.style = cover ? 'position: fixed; inset: 0; width: 100%; height: 100%; border: 0'
                            : 'width: 10px; height: 10px; border: 0';
        setUp(frame);
        document.body.append(frame);
        return frame;
      }};
      for (const [who, prefix] of Object.entries({json.dumps(frames)}))
        add((f) => {{ f.src = prefix + encodeURIComponent(html(who)); }}, who === 'foreign');
      add((f) => {{ f.srcdoc = html('srcdoc'); }});
      add((f) => {{ f.sandbox = 'allow-scripts'; f.srcdoc = html('sandboxed'); }});
      add((f) => {{
        f.src = URL.createObjectURL(new Blob([html('blob')], {{type: 'text/html'}}));
      }});
      const blank = add(() => {{}});
      blank.contentDocument.open();
      blank.contentDocument.write(html('about:blank'));
      blank.contentDocument.close();
      const post = (m) => window.webkit.messageHandlers.TarnuNative.postMessage(JSON.stringify(m));
      post({{type: 'notify', title: 'server', body: 'bridge'}});
      new Notification('server', {{body: 'web'}});
      (async () => {{
        while (await (await fetch('/__flag?name=end')).text() !== 'yes')
          await new Promise((resolve) => setTimeout(resolve, 50));
        post({{type: 'notify', title: 'end', body: 'bridge'}});
        new Notification('end', {{body: 'web'}});
      }})();
    """)
    everyone = ["foreign", "same-origin", "data", "srcdoc", "sandboxed", "blob", "about:blank"]

    def beacons():
        return [b["name"] for b in json.loads(session.server_get("/__beacons"))]

    wait_for(lambda: all(any(b.startswith(who + " posted") for b in beacons()) for who in everyone),
             20, message=lambda: f"every frame's posts; beacons {beacons()}")
    # The foreign frame covers the window: a click of the user's there, and it asks.
    click_page(session)
    wait_for(lambda: "foreign asked denied" in beacons(), 20,
             message=lambda: f"the foreign frame's question; beacons {beacons()}")
    # The end comes after every earlier post, through the same page.
    session.server_get("/__flag?name=end&value=yes")
    wait_for(lambda: {("end", "bridge"), ("end", "web")} <=
             {(n["summary"], n["body"]) for n in session.notifications()}, 20,
             message=lambda: f"the end; notifications {session.notifications()}")
    shown = sorted((n["summary"], n["body"]) for n in session.notifications())
    speakers = ["server", "same-origin", "srcdoc", "blob", "about:blank"]
    assert shown == sorted([(who, "bridge") for who in speakers + ["end"]] +
                           [(who, "web") for who in speakers + ["end"]]), shown
    logged = [line for line in app.stderr().splitlines() if line.endswith(" log")]
    assert sorted(logged) == sorted(f"{who} log" for who in speakers if who != "server")
    # The foreign and opaque frames were never granted notifications.
    assert any(b == "foreign posted default" for b in beacons()), beacons()
    assert any(b in ("data posted denied", "data posted default") for b in beacons()), beacons()
    app.stop()


def test_the_bridge_follows_the_server_address_when_it_changes(notifying_session):
    # The page keeps posting, numbered, and says so each time; the server address then moves to
    # another host while the page stays where it is. Its posts stop reaching the program, and a
    # page of the new server's is heard.
    session = notifying_session
    new_server = f"http://localhost:{session.port}"
    page = FRAME_SCRIPT.replace("%s", json.dumps("new server"), 1).replace(
        "%s", json.dumps(f"{session.server}/__beacon"), 1)
    app = session.launch_test(f"""
      const post = (m) => window.webkit.messageHandlers.TarnuNative.postMessage(JSON.stringify(m));
      const flag = async (name) => (await (await fetch('/__flag?name=' + name)).text()) === 'yes';
      (async () => {{
        for (let n = 1; !await flag('stop'); n++) {{
          post({{type: 'notify', title: 'old page', body: String(n)}});
          await fetch('/__beacon?name=' + n);
          await new Promise((resolve) => setTimeout(resolve, 50));
        }}
        location.href = {json.dumps(new_server)} +
            '/attachment?disposition=none&type=text/html&body=' + encodeURIComponent({json.dumps(page)});
      }})();
    """)

    def delivered():
        return [int(n["body"]) for n in session.notifications() if n["summary"] == "old page"]

    def posted():
        names = [b["name"] for b in json.loads(session.server_get("/__beacons"))]
        return [int(name) for name in names if name.isdigit()]

    wait_for(lambda: len(delivered()) >= 3, 20, message="the server's page heard")
    session.write_settings(server=new_server)
    at_change = max(posted())
    wait_for(lambda: max(posted()) >= at_change + 40, 20, message="more posts")
    session.server_get("/__flag?name=stop&value=yes")
    wait_for(lambda: ("new server", "bridge") in
             {(n["summary"], n["body"]) for n in session.notifications()}, 20,
             message=lambda: f"the new server's page; notifications {session.notifications()}")
    heard = delivered()
    # Every post up to the change was heard, none after it; the change took far less than the
    # forty posts' two seconds.
    assert heard == list(range(1, len(heard) + 1))
    assert at_change <= len(heard) < at_change + 30, (at_change, heard, max(posted()))
    app.stop()
