# SPDX-License-Identifier: GPL-3.0-or-later
"""The program against a second real webmail: Debian's SOGo on its mail server (see
webmails/sogo.py), signed in through its own form, listing and reading the seed messages, and its
own compose address filled from a mailto: URL.

SOGo starts once per test process, beside Roundcube's servers, and every test gets a mailbox of its
own. As with Roundcube, tests that need a script in the signed-in mail page start the program with
a session signed in over HTTP in its cookie store (Mailbox.give_session_to).

The page titles asserted here are SOGo's own; the badge is the inbox's count, which the program
shows from the title while the inbox is listed.
"""

import json

from desktop import badge, subtitles, wait_for
from webmails.mailserver import message
from webmails.page_driver import PAGE_DRIVER, click_aimed, go_on, logged
from webmails.sogo import PAGE_HELPERS

DRIVER = PAGE_DRIVER + PAGE_HELPERS

# The seed messages as SOGo lists them, newest first: (subject, unread).
SEED_LIST = [["Lunch on Friday", True], ["A link to the project", True],
             ["Quarterly report", True], ["Welcome to the team", False]]


def chrome(session):
    return f"subtitles {subtitles(session)}, badge {badge(session)}"


def connects(sogo):
    """The sign-in requests that SOGo's web server has answered, as its log lines."""
    log = (sogo.base / "front.log").read_text(errors="replace")
    return [line for line in log.splitlines() if '"POST /SOGo/connect ' in line]


def test_signing_in_through_the_form_shows_the_inbox_with_its_unread_count(session, sogo):
    mailbox = sogo.mailbox()
    session.write_settings(server=sogo.url)
    before = len(connects(sogo))
    app = session.launch_test(DRIVER + """
      until(() => document.querySelector('input[ng-model="app.creds.username"]'), 'the login form')
        .then(field => { log('login page ' + document.title); return aim(field); }).catch(fail);
    """)
    assert logged(app, "login page ") == "SOGo"
    click_aimed(session, app)
    session.xdotool("type", "--delay", "10", mailbox.user)
    session.xdotool("key", "Tab")
    session.xdotool("type", "--delay", "10", mailbox.password)
    session.xdotool("key", "Return")
    wait_for(lambda: badge(session) == 3 and any("Inbox" in s for s in subtitles(session)), 40,
             message=lambda: f"the inbox with three unread; {chrome(session)}")
    # The form signed in with the request that sign_in() makes over HTTP.
    [connect] = connects(sogo)[before:]
    assert '" 200 ' in connect
    # The login page's title has no count: the badge was hidden before.
    assert any(not u["properties"].get("count-visible") for u in session.badge_updates()[:-1])
    app.stop()


def test_the_seed_messages_are_listed_and_reading_one_lowers_the_count(session, sogo):
    mailbox = sogo.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=sogo.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        log('title ' + document.title);
        log('base ' + window.ApplicationBaseURL);
        log('rows ' + JSON.stringify(rows().map(item => [item.getAttribute('aria-label'),
                                                         item.classList.contains('unread')])));
        log('inbox ' + inbox().unseenCount);
        // A real click on the message's row opens it, as the user reads it.
        await aim(row('Lunch on Friday'));
        await until(() => document.title.startsWith('(2) '), 'the count to drop');
        log('read ' + document.title + ', inbox ' + inbox().unseenCount + ', row ' +
            (row('Lunch on Friday').classList.contains('unread') ? 'unread' : 'read'));
        await clicked();
        // Another folder, as its address opens it: the inbox's object keeps the inbox's count.
        location.hash = '#!/Mail/0/Sent';
        await until(() => selectedFolder().type == 'sent' && !selectedFolder().$isLoading &&
                          document.title.startsWith('Sent'), 'the Sent folder');
        log('sent ' + document.title + ', inbox ' + inbox().unseenCount);
        log('titles ' + JSON.stringify(titles));
      })().catch(fail);
    """)
    assert logged(app, "title ") == "(3) Inbox | Mail | SOGo"
    assert logged(app, "base ") == mailbox.mail_base_url
    assert json.loads(logged(app, "rows ")) == SEED_LIST
    assert logged(app, "inbox ") == "3"
    wait_for(lambda: badge(session) == 3, message=lambda: f"badge 3; {chrome(session)}")
    click_aimed(session, app)
    assert logged(app, "read ") == "(2) Inbox | Mail | SOGo, inbox 2, row read"
    wait_for(lambda: badge(session) == 2, message=lambda: f"badge 2; {chrome(session)}")
    # Read on the mail server too, not only on the page.
    wait_for(lambda: mailbox.unseen() == 2, message=lambda: f"{mailbox.unseen()} unseen on the server")
    go_on(session, app, session.window_ids()[0])
    assert logged(app, "sent ") == "Sent | Mail | SOGo, inbox 2"
    # No count at all in another folder's title, and the open message changes nothing. The page's
    # own title, "Mail | SOGo", may have given way to the list's before the script came in.
    titles = json.loads(logged(app, "titles "))
    assert titles[titles[0] == "Mail | SOGo":] == [
        "(3) Inbox | Mail | SOGo", "(2) Inbox | Mail | SOGo", "Sent | Mail | SOGo"]
    app.stop()


def test_an_inbox_without_unread_mail_has_no_count_until_new_mail_comes(session, sogo):
    mailbox = sogo.mailbox([(message("Minutes", "Read already."), "S")])
    mailbox.give_session_to(session)
    session.write_settings(server=sogo.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        log('title ' + document.title + ', inbox ' + inbox().unseenCount);
        await clicked();
        // The client's own refresh of the counts, which its timer runs when the user asks for one.
        refreshCounts();
        await until(() => document.title.startsWith('(1) '), 'the new message');
        log('new mail ' + document.title + ', inbox ' + inbox().unseenCount);
      })().catch(fail);
    """)
    assert logged(app, "title ") == "Inbox | Mail | SOGo, inbox 0"
    # The program has taken the title in, and shows no count.
    wait_for(lambda: any("Inbox" in s for s in subtitles(session)),
             message=lambda: f"the inbox's title; {chrome(session)}")
    assert badge(session) is None
    mailbox.deliver(message("Fresh news", "Something happened."))
    go_on(session, app, session.window_ids()[0])
    assert logged(app, "new mail ") == "(1) Inbox | Mail | SOGo, inbox 1"
    wait_for(lambda: badge(session) == 1, message=lambda: f"badge 1; {chrome(session)}")
    app.stop()


def test_its_own_compose_address_fills_every_field_of_a_mailto_url(session, sogo):
    mailbox = sogo.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=sogo.url)
    compose = mailbox.compose_url(
        "mailto:bob@example.org?subject=Hi&cc=carol@example.org&body=Line%201")
    app = session.launch_test(DRIVER + f"""
      (async () => {{
        await listed();
        // The address SOGo would register as its mailto: handler, opened as a link would.
        const popup = window.open({json.dumps(compose)});
        log('fields ' + JSON.stringify(await composed(popup)));
        log('popup ' + popup.location.pathname + ' titled ' + popup.document.title);
      }})().catch(fail);
    """)
    assert json.loads(logged(app, "fields ")) == {
        "to": ["<bob@example.org>"], "cc": ["<carol@example.org>"], "bcc": [],
        "subject": "Hi", "body": "Line 1"}
    assert logged(app, "popup ") == f"{mailbox.mail_base_url}UIxMailPopupView titled SOGo"
    wait_for(lambda: len(session.window_ids()) == 2, message="the compose window")
    app.stop()
