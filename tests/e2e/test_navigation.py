# SPDX-License-Identifier: GPL-3.0-or-later
"""The window stays on the server: links, mail links, the offline page, pop-ups, hand-offs."""

import json
import socket
import time

import pytest

from desktop import (ARM_LINK, ROUTE_REPORTER, click_page, dialog_buttons, dialog_texts, frames,
                     subtitle, wait_for, walk_all)

# Reports each route change of the first page, then follows the steps the test lets through.
# click() is the page's own click, without the user; armLink() waits for the user's.
FOLLOW = ROUTE_REPORTER + ARM_LINK + """
const click = (href, target) => {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  document.body.appendChild(a);
  a.click();
};
%s
"""


def follow(session, body):
    app = session.launch_test(FOLLOW % body)
    return app


def clicked(session, href, target=None, extra="", then=None, own=None):
    """Runs the page with a link over it, clicks the link as a user does, then lets the page report
    where it is. With `then`, the page puts a second link over itself after the first click, and
    the user clicks that one too before the page reports. With `own`, the page first does `own` by
    itself, once the script's user activation has worn off (ON_ITS_OWN), and only then puts its
    link up."""
    links = [[href, target]] + ([[then, None]] if then else [])
    arm = f"""
      const links = {json.dumps(links)};
      let clicks = 0;
      armLink(...links[0]);
      addEventListener('click', () => {{
        clicks += 1;
        if (clicks < links.length) setTimeout(() => armLink(...links[clicks]), 0);
        else setTimeout(() => __tarnuReport({{type: 'test-result', href: location.href}}), 1500);
      }});
    """
    app = follow(session, extra + (ON_ITS_OWN.format(own + arm) if own else arm))
    for armed in range(1, len(links) + 1):
        wait_for(lambda: app.stderr().splitlines().count("armed") == armed,
                 message=f"link {armed} over the page")
        click_page(session)
    assert app.wait(40) == 0
    return json.loads((session.work / "out.json").read_text())


# The engine runs a script that the program puts into the page as if the user had asked, and lets
# timers of up to a second inherit that; what a page does by itself comes after such a pause.
ON_ITS_OWN = "setTimeout(() => {{ {} }}, 1500);"

# A link to another site that the user clicks after what a test looks at. The program decides on
# navigations in the order the page asks for them, and hands URLs over in that order: once this
# one has reached the desktop, anything handed over before it would have too.
CLICKED_AFTER = "https://example.org/clicked-after"


def clicked_after(session, **options):
    """clicked() with CLICKED_AFTER as the user's last click; returns the page's report once that
    click's hand-over has arrived."""
    if "own" in options:
        result = clicked(session, CLICKED_AFTER, **options)
    else:
        result = clicked(session, options.pop("href"), then=CLICKED_AFTER, **options)
    wait_for(lambda: CLICKED_AFTER in session.opened_urls(), message="the last click's hand-over")
    return result


def test_link_to_another_site_is_handed_over_and_not_loaded(session):
    result = clicked(session, "https://example.org/some/page?x=1")
    assert result["href"] == session.server + "/#/"
    assert session.opened_urls() == ["https://example.org/some/page?x=1"]


def test_page_cannot_hand_over_a_link_by_itself(session):
    # The page clicks its own links, to another site and in a loop: no click of the user's, so
    # nothing reaches the desktop, and the page stays where it is.
    result = clicked_after(session, own="""
      for (let i = 0; i < 5; i++) click('https://example.org/tab' + i);
      click('https://example.org/popup', '_blank');
      location.href = 'https://example.org/navigated';
    """)
    assert result["href"] == session.server + "/#/"
    assert session.opened_urls() == [CLICKED_AFTER]


# A file: link never reaches the program: the engine refuses local files to a web page itself.
@pytest.mark.parametrize("href", ["tarnu-custom:whatever", "smb://server/share"])
def test_dangerous_links_are_dropped(session, href):
    assert clicked_after(session, href=href)["href"] == session.server + "/#/"
    assert session.opened_urls() == [CLICKED_AFTER]


def test_tel_link_is_handed_over(session):
    clicked(session, "tel:+123456")
    wait_for(lambda: session.opened_urls() == ["tel:+123456"], 5, message="tel hand-off")


def test_frame_from_another_site_opens_nothing(session):
    other = f"http://localhost:{session.port}/page?title=framed"
    # The frame's load is asked for as it is put into the page, before the link goes up.
    clicked_after(session, own=f"""
      const frame = document.createElement('iframe');
      frame.src = {json.dumps(other)};
      document.body.appendChild(frame);
    """)
    assert session.opened_urls() == [CLICKED_AFTER]
    assert not any(r["query"] == "title=framed" for r in session.requests())


def test_clicked_link_into_a_sub_frame_to_another_site_is_handed_over(session):
    other = f"http://localhost:{session.port}/page?title=framed"
    clicked(session, other, target="inner", extra="""
      const frame = document.createElement('iframe');
      frame.name = 'inner';
      document.body.appendChild(frame);
    """)
    assert session.opened_urls() == [other]
    assert not any(r["query"] == "title=framed" for r in session.requests())


def sign_in_page(session, title):
    return f"http://localhost:{session.port}/page?title={title}"


def loaded(session, title):
    return any(r["query"] == f"title={title}" for r in session.requests())


def test_allowed_sign_in_site_stays_in_the_window(session):
    # localhost is another origin than the server's 127.0.0.1.
    session.write_settings(extra=f"allowed=https://sso.example.org; http://localhost:{session.port}")
    app = follow(session, f"armLink({json.dumps(sign_in_page(session, 'clicked'))});")
    app.wait_for_log("armed")
    click_page(session)
    wait_for(lambda: loaded(session, "clicked"), message="the sign-in page in the window")
    assert session.opened_urls() == []
    app.stop()


@pytest.mark.parametrize("allowed", [True, False])
def test_redirect_from_the_server_to_a_sign_in_site(session, allowed):
    if allowed:
        session.write_settings(extra=f"allowed=http://localhost:{session.port}")
    target = sign_in_page(session, "redirected")
    # The page goes to the server's redirect by itself, so no click of the user's carries over.
    app = follow(session, ON_ITS_OWN.format(
        f"location.href = '/redirect?to=' + encodeURIComponent({json.dumps(target)});"))
    if allowed:
        wait_for(lambda: loaded(session, "redirected"), message="the redirect followed")
    else:
        # Not allowed: the redirect is the server's, not the user's, so it goes nowhere.
        wait_for(lambda: any(r["path"] == "/redirect" for r in session.requests()),
                 message="the redirect")
        # A redirect that is not followed leaves no trace: the page stays as it is, and neither
        # the program nor the server hears of it again. A later navigation of this window would
        # stop a redirect still on its way rather than come after it (a followed redirect reaches
        # the server about 0.2 s after its answer here), so the test waits that out many times.
        time.sleep(1.5)
        assert not loaded(session, "redirected")
    assert session.opened_urls() == []
    app.stop()


@pytest.mark.parametrize("href, route", [
    ("mailto:", "/?mailto=mailto%3A"),
    ("mailto:someone@example.org?subject=Hello%20there",
     "/?mailto=mailto%3Asomeone%40example%2Eorg%3Fsubject%3DHello%2520there"),
])
def test_mail_link_opens_the_compose_route_in_the_same_window(session, href, route):
    app = follow(session, f"click({json.dumps(href)});")
    app.wait_for_log(f"route {session.server}/#{route}")
    assert session.opened_urls() == []
    app.stop()


def test_in_place_schemes_load_in_the_window(session):
    # A data: frame may load: it says so from inside, to the page (a frame of no origin has no
    # bridge of its own), and the page reports. Had its navigation been cancelled, the page would
    # report after a while instead. (The engine itself refuses data: in the top frame.)
    frame = "data:text/html,<script>parent.postMessage('data frame loaded', '*')</script>"
    run = session.run_test(f"""
      addEventListener('message', (event) => {{
        if (event.data === 'data frame loaded') __tarnuReport({{type: 'test-result', on: 'data'}});
      }});
      const frame = document.createElement('iframe');
      frame.src = {json.dumps(frame)};
      document.body.appendChild(frame);
      setTimeout(() => __tarnuReport({{type: 'test-result', on: 'home'}}), 3000);
    """)
    assert run.json() == {"type": "test-result", "on": "data"}
    assert session.opened_urls() == []


def test_server_page_with_the_marker_loads_in_the_window(session):
    app = follow(session, "location.href = '/?tarnu_browser=1#/marked';")
    wait_for(lambda: any(r["query"] == "tarnu_browser=1" for r in session.requests()),
             message="the marked page to load")
    assert session.opened_urls() == []
    app.stop()




def open_server_dialog(session):
    app = follow(session, """
      window.open('/#/popup-target', '_blank');
      setTimeout(() => { click('tarnu-app://server'); __tarnuReport({type: 'test-log', line: 'asked'}); }, 1500);
    """)
    app.wait_for_log("asked")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the server dialog")
    assert len(session.window_ids()) == 2
    # The desktop's order: Cancel first, the default button last.
    assert dialog_buttons(session) == ["Cancel", "Save"]
    return app


def home_loads(session):
    return len([r for r in session.requests() if r["path"] == "/"])


def test_app_link_opens_the_server_dialog_and_save_reloads_every_window(session):
    app = open_server_dialog(session)
    texts = dialog_texts(session)
    assert "Your Tarnu Mail server. Hosted customers keep the default; if your server moves, " \
           "enter the new address." in texts
    field = [n for a in session.atspi("dump") for n in walk_all(a) if n["role"] == "text"]
    assert field and field[0]["text"] == session.server and "focused" in field[0]["states"]
    # The dialog blocks every window, the pop-up included.
    assert [("sensitive" in f["states"]) for f in frames(session)] == [False, False]
    before = home_loads(session)
    assert session.atspi("set-text", "text", "Server address", f"  http://localhost:{session.port}/ ")["done"]
    assert session.atspi("press", "push button", "Save")["done"]
    wait_for(lambda: session.settings()["settings"]["server"] == f"http://localhost:{session.port}",
             message="the stored address")
    # Both windows, the pop-up included, load the new server's home route.
    wait_for(lambda: home_loads(session) == before + 2, message="two home loads")
    assert "Server address" not in dialog_texts(session)
    assert [("sensitive" in f["states"]) for f in frames(session)] == [True, True]
    app.stop()


def test_save_with_the_same_address_reloads_every_window(session):
    app = open_server_dialog(session)
    before = home_loads(session)
    assert session.atspi("press", "push button", "Save")["done"]
    wait_for(lambda: "Server address" not in dialog_texts(session), message="the dialog to close")
    assert session.settings()["settings"]["server"] == session.server
    # The same address still sends the windows home: the first window, already there, loads it
    # anew (the pop-up's move to the home route is within its page).
    wait_for(lambda: home_loads(session) > before, message="the home route loaded again")
    app.stop()


@pytest.mark.parametrize("typed, button", [("http://other.example", "Cancel"), ("   ", "Save")])
def test_cancel_or_an_empty_address_changes_nothing(session, typed, button):
    app = open_server_dialog(session)
    before = home_loads(session)
    assert session.atspi("set-text", "text", "Server address", typed)["done"]
    assert session.atspi("press", "push button", button)["done"]
    wait_for(lambda: "Server address" not in dialog_texts(session), message="the dialog to close")
    # The program has handled the answer, which would have written the settings file at once.
    session.settle()
    assert session.settings()["settings"]["server"] == session.server
    # A new address saved after it sends both windows to a home route of their own. Each window
    # loads in the order it is told to, so a home load the answer had started would have come
    # first.
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+comma")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the dialog again")
    assert session.atspi("set-text", "text", "Server address", session.server + "/after")["done"]
    assert session.atspi("press", "push button", "Save")["done"]
    wait_for(lambda: [r["path"] for r in session.requests()].count("/after/") == 2,
             message="both windows on the new address")
    assert home_loads(session) == before
    app.stop()






def listening(port):
    """Whether a server takes connections on `port`."""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def test_tls_failure_shows_the_offline_page(session):
    # The test web client speaks plain HTTP, so an https:// connection to it fails its handshake.
    server = f"https://127.0.0.1:{session.port}"
    session.write_settings(server=server)
    run = session.run_test("""
      __tarnuReport({type: 'test-result', href: location.href, text: document.querySelector('p').textContent});
    """)
    result = run.json()
    assert result["href"] == "about:blank"
    assert result["text"].startswith(f"{server} isn\u2019t answering.")


def test_offline_page_and_try_again(session):
    session.server_get("/__control/down?ms=4000")
    wait_for(lambda: not listening(session.port), message="the server to go down")
    app = session.launch_test("""
      __tarnuReport({type: 'test-log', line: 'page ' + document.title + ' | ' + location.href});
      const link = [...document.querySelectorAll('a')].find(a => a.textContent === 'Try again');
      __tarnuReport({type: 'test-log', line: 'retry ' + link.getAttribute('href')});
      __tarnuReport({type: 'test-log', line: 'text ' + document.body.innerText.split('\\n').join(' | ')});
      setTimeout(() => link.click(), 5000);
    """)
    app.wait_for_log("page  | about:blank")
    app.wait_for_log(f"retry {session.server}/#/")
    text = [line for line in app.stderr().splitlines() if line.startswith("text ")][0]
    assert f"{session.server} isn\u2019t answering." in text
    assert "Can\u2019t reach Tarnu Mail" in text
    wait_for(lambda: subtitle(session) == "(3) Inbox", 20, message="the home page after Try again")
    app.stop()


@pytest.mark.parametrize("port", [993, 9, 1])
def test_server_on_a_port_the_engine_refuses_shows_the_offline_page(session, port):
    # The engine refuses such a port without a word; the window must not stay blank.
    server = f"http://127.0.0.1:{port}"
    session.write_settings(server=server)
    run = session.run_test("""
      __tarnuReport({type: 'test-result', href: location.href, text: document.body.innerText});
    """, timeout=30)
    result = run.json()
    assert result["href"] == "about:blank"
    assert f"{server} isn\u2019t answering." in result["text"]


def test_offline_page_server_address_link_opens_the_dialog(session):
    session.write_settings(server="http://127.0.0.1:59999")
    app = session.launch_test("""
      [...document.querySelectorAll('a')].find(a => a.textContent === 'Server address\u2026').click();
      __tarnuReport({type: 'test-log', line: 'clicked'});
    """)
    app.wait_for_log("clicked")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the server dialog")
    app.stop()


def test_offline_page_escapes_the_server_address(session):
    # Quotes and ampersands are URL characters; unescaped, this address would end the link's
    # attribute and add attributes of its own.
    server = "http://127.0.0.1:59999/a'id='inj'x='&amp;"
    session.write_settings(server=server)
    run = session.run_test("""
      const link = [...document.querySelectorAll('a')].find(a => a.textContent === 'Try again');
      __tarnuReport({type: 'test-result', injected: !!document.getElementById('inj'),
                     href: link.getAttribute('href'),
                     text: document.querySelector('p').textContent});
    """)
    result = run.json()
    assert result["injected"] is False
    assert result["href"] == server + "/#/"
    assert result["text"].startswith(server + " isn")


def test_popup_for_a_server_page_opens_a_mail_window(session):
    app = follow(session, """
      __tarnuReport({type: 'test-log', line: 'opening'});
      const popup = window.open('/#/popup-target', '_blank', 'width=200,height=100,left=10');
    """)
    app.wait_for_log("opening")
    wait_for(lambda: len(session.window_ids()) == 2, message="a second window")
    assert session.opened_urls() == []
    app.stop()


def test_popup_messages_reach_the_popup_window(session):
    # The pop-up's own page posts the snapshot request, so the picture is of the pop-up; and the
    # test script went into the first window only.
    session.run_test("""
      document.documentElement.style.background = 'rgb(255, 0, 255)';
      document.body.style.background = 'rgb(255, 0, 255)';
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => {
        popup.document.body.innerHTML = '';
        popup.document.documentElement.style.background = 'rgb(0, 255, 0)';
        popup.document.body.style.background = 'rgb(0, 255, 0)';
        __tarnuReport({type: 'test-log', line: 'report in pop-up: ' + typeof popup.__tarnuReport});
        setTimeout(() => {
          popup.TarnuNative.postMessage(JSON.stringify({type: 'snapshot', name: 'popup'}));
          TarnuNative.postMessage(JSON.stringify({type: 'snapshot', name: 'first'}));
          setTimeout(() => __tarnuReport({type: 'test-result'}), 1500);
        }, 500);
      });
    """)
    from test_snapshots import pixels
    for name, colour in (("popup", (0, 255, 0)), ("first", (255, 0, 255))):
        width, height, at = pixels(session.work / f"mac-{name}.png")
        assert at(width // 2, height // 2) == colour, name


@pytest.mark.parametrize("url", ["/?tarnu_browser=1#/x", "/#/x?tarnu_browser=12",
                                 "https://example.org/elsewhere", "mailto:a@example.org"])
def test_popups_marked_or_elsewhere_are_handed_over(session, url):
    app = follow(session, f"""
      addEventListener('click', event => {{
        event.preventDefault();
        window.open({json.dumps(url)}, '_blank');
        setTimeout(() => __tarnuReport({{type: 'test-result'}}), 1500);
      }});
      armLink('#');
    """)
    app.wait_for_log("armed")
    click_page(session)
    assert app.wait(40) == 0
    expected = url if "://" in url or url.startswith("mailto:") else session.server + url
    assert session.opened_urls() == [expected]
    assert len(session.window_ids()) == 0


def test_popup_elsewhere_without_a_click_opens_nothing(session):
    clicked_after(session, own="""
      window.open('https://example.org/elsewhere', '_blank');
      window.open('/?tarnu_browser=1#/x', '_blank');
    """)
    assert session.opened_urls() == [CLICKED_AFTER]


def test_page_closing_its_window_closes_it(session):
    app = follow(session, """
      window.open('/#/popup-target', 'popup');
      setTimeout(() => window.open('', 'popup').close(), 2500);
      __tarnuReport({type: 'test-log', line: 'opened'});
    """)
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up")
    wait_for(lambda: len(session.window_ids()) == 1, message="the pop-up to close")
    app.stop()


def test_mailto_with_no_window_open_opens_one(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close")
    second = session.launch("mailto:someone@example.org", name="second")
    assert second.wait(20) == 0
    wait_for(lambda: subtitle(session) == "New message", message="the compose screen")
    assert len(session.window_ids()) == 1
    app.stop()


def test_mailto_handed_to_a_running_program(session):
    app = follow(session, "__tarnuReport({type: 'test-log', line: 'ready'});")
    app.wait_for_log("ready")
    second = session.launch("mailto:someone@example.org", name="second")
    assert second.wait(20) == 0
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3Asomeone%40example%2Eorg")
    upper = session.launch("MAILTO:someone@example.org", name="upper")
    assert upper.wait(20) == 0
    other = session.launch("tarnu-app://server", name="other")
    assert other.wait(20) == 0
    # Another mail link after them: starts are handled in order, so its route comes after
    # whatever those two had done to the page, and after a dialog the last had opened.
    later = session.launch("mailto:later@example.org", name="later")
    assert later.wait(20) == 0
    app.wait_for_log(f"route {session.server}/#/?mailto=mailto%3Alater%40example%2Eorg")
    routes = [line for line in app.stderr().splitlines() if line.startswith("route ")]
    assert len(routes) == 2
    assert "Server address" not in dialog_texts(session)
    app.stop()
