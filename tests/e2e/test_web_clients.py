# SPDX-License-Identifier: GPL-3.0-or-later
"""The web client the user runs: New Message, mail links and the badge with a real webmail's own
compose screen and inbox count, and the standards any web client can use (a mailto: handler it
registers, the badge it sets), refusals included."""

import html.parser
import http.cookiejar
import re
import urllib.parse
import urllib.request

from desktop import badge, subtitles, wait_for
from webmails.page_driver import PAGE_DRIVER, logged
from test_roundcube import chrome

HAND_OFF = "mailto:bob@example.org?subject=Hi&cc=carol@example.org&body=Line%201"

STANDARDS = PAGE_DRIVER + """
(async () => {
  const handler = location.origin + '/page?title=composer&to=%s';
  navigator.registerProtocolHandler('mailto', handler);
  for (const [what, call] of [
      ['another origin', () => navigator.registerProtocolHandler('mailto', 'https://evil.example/?to=%s')],
      ['no placeholder', () => navigator.registerProtocolHandler('mailto', location.origin + '/page')],
      ['another scheme', () => navigator.registerProtocolHandler('ftp', location.origin + '/?%s')]]) {
    try { call(); log('accepted ' + what); } catch (e) { log('refused ' + what + ' ' + e.name); }
  }
  // Straight to the bridge, past the page-side checks: the program checks again.
  const post = m => window.TarnuNative.postMessage(JSON.stringify(m));
  post({type: 'register-protocol-handler', scheme: 'mailto', url: 'https://evil.example/?to=%s'});
  post({type: 'register-protocol-handler', scheme: 'web+evil', url: location.origin + '/?%s'});
  post({type: 'register-protocol-handler', scheme: 'mailto', url: location.origin + '/?a=%s&b=%s'});
  await navigator.setAppBadge(7);
  log('badge set ' + document.title);
})().catch(fail);
"""


def test_a_registered_mailto_handler_and_the_page_badge(session):
    app = session.launch_test(STANDARDS)
    title = logged(app, "badge set ")
    assert title.startswith("(3) ")
    # What the standard refuses throws in the page; another scheme it allows is the program's to
    # refuse.
    lines = app.stderr()
    assert "refused another origin SecurityError" in lines
    assert "refused no placeholder SyntaxError" in lines
    assert "accepted another scheme" in lines
    # The server's own handler is kept without a question; nothing that came after it replaced it.
    handler = f"{session.server}/page?title=composer&to=%s"
    wait_for(lambda: session.settings()["settings"].get("mailto-handler") == handler,
             message=lambda: f"the handler stored, have {dict(session.settings()['settings'])}")
    # The page's own badge stands over the title's count.
    wait_for(lambda: badge(session) == 7, message=lambda: f"the page's badge; {badge(session)}")

    # A mail link from the desktop, and New Message, open the handler's address.
    result = session.run_program(HAND_OFF)
    assert result.returncode == 0, result.stderr

    def composer_requests():
        return [urllib.parse.parse_qs(r["query"] or "") for r in session.requests()
                if r["path"] == "/page" and "title=composer" in (r["query"] or "")]
    wait_for(lambda: composer_requests(), message="the handler's page")
    sent = composer_requests()[0]["to"][0]
    assert sent.startswith("mailto:bob@example.org?")
    assert "subject=Hi" in sent and "carol" in sent
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+n")
    wait_for(lambda: len(composer_requests()) == 2, message="New Message through the handler")
    assert composer_requests()[1]["to"][0] == "mailto:"
    # The handler's page has its own title: the page's badge went with the page it came from.
    wait_for(lambda: badge(session) is None, message=lambda: f"no badge; {badge(session)}")
    app.stop()


def roundcube_compose_requests(roundcube):
    """The compose addresses Roundcube was asked for, from its server's log, oldest first."""
    log = (roundcube.servers.base / "roundcube.log").read_text(errors="replace")
    return re.findall(r"GET (/\?_task=mail&_action=compose&\S*_to=\S+)", log)


def roundcube_compose_fields(roundcube, mailbox, address):
    """What Roundcube's compose screen at `address` holds for a signed-in user: it fills the
    fields itself, from the address's parameters, as it did for the program's window."""
    jar = http.cookiejar.CookieJar()
    for cookie in mailbox.sign_in():
        jar.set_cookie(cookie)
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
    with opener.open(roundcube.url + address, timeout=20) as response:
        page = response.read().decode()

    class Fields(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.values, self.open = {}, None

        def handle_starttag(self, tag, attrs):
            attrs = dict(attrs)
            name = attrs.get("name")
            if tag == "input" and name:
                self.values[name] = attrs.get("value", "")
            elif tag == "textarea" and name:
                self.open, self.values[name] = name, ""

        def handle_endtag(self, tag):
            if tag == "textarea":
                self.open = None

        def handle_data(self, data):
            if self.open:
                self.values[self.open] += data

    fields = Fields()
    fields.feed(page)
    return fields.values


def test_roundcube_new_message_and_a_mail_link_open_its_compose_screen(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    before = len(roundcube_compose_requests(roundcube))
    # The mail link is handed over as the program starts, as the desktop does for a link clicked
    # in another program: it waits for the page to say which web client it is.
    app = session.launch(HAND_OFF)
    # Roundcube composes in a window of its own here (its compose_extwin): so does the program.
    wait_for(lambda: subtitles(session) == ["Inbox", "Compose"], 40,
             message=lambda: f"the compose window; {chrome(session)}")
    # In the compose screen the title has no count, but the badge keeps the inbox's.
    wait_for(lambda: badge(session) == 3, message=lambda: f"the inbox's count; {chrome(session)}")
    wait_for(lambda: len(roundcube_compose_requests(roundcube)) > before,
             message="the compose request in Roundcube's log")
    address = roundcube_compose_requests(roundcube)[before]
    fields = roundcube_compose_fields(roundcube, mailbox, address)
    assert "bob@example.org" in fields["_to"]
    assert "carol@example.org" in fields["_cc"]
    assert fields["_subject"] == "Hi"
    assert fields["_message"].strip().startswith("Line 1")

    # New Message from the running program: the compose screen again, empty.
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+n")
    wait_for(lambda: subtitles(session).count("Compose") == 2, 30,
             message=lambda: f"a second compose window; {chrome(session)}")
    wait_for(lambda: badge(session) == 3, message=lambda: f"the inbox's count; {chrome(session)}")
    app.stop()
