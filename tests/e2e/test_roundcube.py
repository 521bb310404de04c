# SPDX-License-Identifier: GPL-3.0-or-later
"""The program against a real webmail that nobody here wrote: Roundcube on its mail server (see
webmails/), signed in, reading, sending and notifying as its users do.

The webmail starts once per test process (each pytest-xdist worker has its own) and every test
gets a mailbox of its own. Tests that need a script in the signed-in mail page sign in over HTTP
first and start the program with that session in its cookie store (Mailbox.give_session_to); the
login form itself is tested on its own.
"""

import json

from desktop import badge, dialog_buttons, dialog_texts, subtitles, wait_for
from webmails.mailserver import ATTACHMENT, ATTACHMENT_NAME, EXTERNAL_LINK, message
from webmails.page_driver import PAGE_DRIVER, click_aimed, go_on, logged
from webmails.roundcube import PRODUCT

# What Roundcube's compose page answers the engine's question before the page is left.
UNSENT_QUESTION = ("The message has not been sent and has unsaved changes. Do you want to discard "
                   "your changes?")

# Roundcube's page, as the test scripts reach into it.
DRIVER = PAGE_DRIVER + """
const rows = () => rcmail.message_list ? rcmail.message_list.rows : {};
// A page of Roundcube's whose script has set it up: the document's load comes first, and a
// command given before the set-up goes to the frame's parent instead.
const ready = view => view && view.document.readyState == 'complete' && view.rcmail &&
                      view.rcmail.loaded;
// The list is shown and every request of the page's start has been answered: Roundcube keeps its
// state in the session, which the last request to finish writes whole, so a request sent while
// another is under way may find its state lost.
const listed = () => until(() => ready(window) && rcmail.env.task == 'mail' && !rcmail.busy &&
                                 Object.keys(rows()).length > 0 && $.active == 0,
                           'the message list').catch(error => {
  throw new Error(error.message + ' at ' + location.href + ' titled ' + document.title +
                  (window.rcmail ? ', busy ' + rcmail.busy + ', rows ' + Object.keys(rows()).length +
                                   ', requests ' + $.active + ', shown "' +
                                   $('#messagestack').text().trim() + '"' : ''));
});
const uidOf = subject => Object.keys(rows()).find(
  uid => rows()[uid].obj.querySelector('.subject').textContent.includes(subject));
// Shows a message in the preview pane, as a click on its row does; resolves to the preview frame.
const preview = async subject => {
  const uid = uidOf(subject);
  if (!uid) throw new Error('no message ' + subject);
  rcmail.message_list.select(uid);
  const frame = document.getElementById('messagecontframe');
  await until(() => ready(frame.contentWindow) && frame.contentWindow.rcmail.env.uid == uid,
              'the preview of ' + subject);
  return frame;
};
"""


def chrome(session):
    """What the windows show of the page titles: their subtitles, and the launcher badge."""
    return f"subtitles {subtitles(session)}, badge {badge(session)}"


def sign_in_through_the_form(session, mailbox):
    """Starts the program on the login page and signs in as a user does: a click into the user
    field, the name and password typed, Enter."""
    app = session.launch_test(DRIVER + """
      until(() => document.getElementById('rcmloginuser'), 'the login form')
        .then(field => aim(field)).catch(fail);
    """)
    click_aimed(session, app)
    session.xdotool("type", "--delay", "10", mailbox.user)
    session.xdotool("key", "Tab")
    session.xdotool("type", "--delay", "10", mailbox.password)
    session.xdotool("key", "Return")
    return app


def test_signing_in_through_the_form_shows_the_inbox_in_title_and_badge(session, roundcube):
    mailbox = roundcube.mailbox()
    session.write_settings(server=roundcube.url)
    app = sign_in_through_the_form(session, mailbox)
    wait_for(lambda: subtitles(session) == ["Inbox"] and badge(session) == 3,
             30, message=lambda: f"the inbox with three unread; {chrome(session)}")
    # The login page's title has no count: the badge was hidden before.
    assert any(not u["properties"].get("count-visible") for u in session.badge_updates()[:-1])
    app.stop()


def test_reading_a_message_and_changing_folder_follow_the_titles(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        log('title ' + document.title);
        await preview('Lunch on Friday');
        await until(() => document.title.startsWith('(2)'), 'the count to drop');
        log('read');
        await clicked();
        rcmail.command('list', 'Sent');
        await until(() => rcmail.env.mailbox == 'Sent' && !rcmail.busy, 'the Sent folder');
        log('sent folder');
      })().catch(fail);
    """)
    assert logged(app, "title ") == f"(3) {PRODUCT} :: Inbox"
    logged(app, "read")
    wait_for(lambda: subtitles(session) == ["Inbox"] and badge(session) == 2,
             message=lambda: f"two unread; {chrome(session)}")
    go_on(session, app, session.window_ids()[0])
    logged(app, "sent folder")
    # The badge is the inbox's count wherever the user is, in Sent too.
    wait_for(lambda: subtitles(session) == ["Sent"] and badge(session) == 2,
             message=lambda: f"the Sent folder with the inbox's count; {chrome(session)}")
    app.stop()


def test_a_clicked_link_in_a_message_goes_to_the_browser(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        const frame = await preview('A link to the project');
        const link = frame.contentDocument.querySelector('#messagebody a[href^="https://example.org"]');
        log('link ' + link.href + ' target ' + link.target);
        await aim(link, frame);
      })().catch(fail);
    """)
    assert logged(app, "link ") == f"{EXTERNAL_LINK} target _blank"
    # The page showing a link hands nothing over by itself.
    assert session.opened_urls() == []
    click_aimed(session, app)
    wait_for(lambda: session.opened_urls() == [EXTERNAL_LINK],
             message=lambda: f"the link handed over; handed over {session.opened_urls()}")
    # Nothing opened in the program: one window, still on the inbox.
    assert len(session.window_ids()) == 1
    assert subtitles(session) == ["Inbox"]
    app.stop()


def test_an_attachment_downloads_with_its_exact_bytes(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + f"""
      (async () => {{
        await listed();
        const frame = await preview('Quarterly report');
        const item = [...frame.contentDocument.querySelectorAll('#attachment-list li')]
          .find(li => li.textContent.includes({json.dumps(ATTACHMENT_NAME)}));
        log('attachment ' + item.querySelector('a.filename').textContent.trim());
        item.querySelector('a.filename').click();
      }})().catch(fail);
    """)
    assert ATTACHMENT_NAME in logged(app, "attachment ")
    target = session.work / ATTACHMENT_NAME
    wait_for(lambda: target.exists() and target.read_bytes() == ATTACHMENT,
             message="the attachment beside the output file")
    assert subtitles(session) == ["Inbox"]
    app.stop()


def test_a_message_opens_in_a_popup_that_the_page_closes(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        const frame = await preview('Lunch on Friday');
        let popup;
        frame.contentWindow.rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        // "Open in new window" from the message's menu.
        frame.contentWindow.rcmail.command('extwin');
        await until(() => ready(popup) && popup.rcmail.env.action == 'show', 'the pop-up');
        log('popup ' + popup.location.search);
        log('popup title ' + popup.document.title);
        await clicked();
        // The pop-up's own close, as its Close button gives it.
        popup.rcmail.command('close');
        await until(() => popup.closed, 'the pop-up to close');
        log('closed');
      })().catch(fail);
    """)
    assert "_extwin=1" in logged(app, "popup ")
    assert logged(app, "popup title ") == f"{PRODUCT} :: Lunch on Friday"
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up window")
    wait_for(lambda: subtitles(session) == ["Inbox",
                                            "Lunch on Friday"],
             message=lambda: f"the inbox and the message in the pop-up; {chrome(session)}")
    go_on(session, app, session.window_ids()[0])
    logged(app, "closed")
    wait_for(lambda: len(session.window_ids()) == 1, message="the pop-up window to close")
    assert subtitles(session) == ["Inbox"]
    assert session.opened_urls() == []
    app.stop()


def test_leaving_a_changed_compose_page_asks_natively(session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        let popup;
        rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        rcmail.command('compose');
        await until(() => ready(popup) && popup.rcmail.env.action == 'compose', 'the compose window');
        const body = () => popup.document.getElementById('composebody');
        const page = popup.document;
        body().focus();
        log('compose ready');
        await until(() => body().value.includes('Dear team'), 'the typed text');
        log('typed');
        await clicked();
        log('after cancel: ' + (popup.document === page ? 'same page' : 'another page') +
            ', text ' + (body().value.includes('Dear team') ? 'kept' : 'lost'));
        await until(() => popup.document !== page && popup.document.readyState == 'complete',
                    'the page to go', 60000);
        log('left');
      })().catch(fail);
    """)
    logged(app, "compose ready")
    wait_for(lambda: len(session.window_ids()) == 2, message="the compose window")
    compose = session.window_ids()[1]
    session.xdotool("windowactivate", "--sync", compose)
    # Real keys, so the page has seen the user, as the engine requires before it asks.
    session.xdotool("type", "--delay", "10", "Dear team")
    logged(app, "typed")

    def reload_and_answer(button):
        session.xdotool("windowactivate", "--sync", compose)
        session.xdotool("key", "ctrl+r")
        wait_for(lambda: dialog_buttons(session) == ["Stay on Page", "Leave Page"],
                 message=lambda: f"the leave-page question; buttons {dialog_buttons(session)}")
        question = dialog_texts(session)[0]
        session.atspi("press", "push button", button)
        wait_for(lambda: dialog_buttons(session) == [], message="the question to go")
        return question

    # The question is the page's own.
    assert reload_and_answer("Stay on Page") == UNSENT_QUESTION
    go_on(session, app, session.window_ids()[0])
    assert logged(app, "after cancel: ") == "same page, text kept"
    reload_and_answer("Leave Page")
    logged(app, "left")
    assert len(session.window_ids()) == 2
    app.stop()


def test_a_message_sent_from_the_compose_window_goes_out_and_the_window_closes_itself(
        session, roundcube):
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        let popup;
        rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        rcmail.command('compose');
        await until(() => ready(popup) && popup.rcmail.env.action == 'compose', 'the compose window');
        const field = name => popup.document.querySelector(`[name="${name}"]`);
        field('_to').value = 'Bob Example <bob@example.org>';
        field('_subject').value = 'Minutes of the meeting';
        field('_message').value = 'The minutes are below.\\nSee you on Monday.';
        popup.rcmail.command('send', '');
        log('sending');
        // After sending, the compose window closes itself a second later.
        await until(() => popup.closed, 'the compose window to close', 30000);
        log('closed');
      })().catch(fail);
    """)
    logged(app, "sending")
    wait_for(lambda: len(session.window_ids()) == 2, message="the compose window")
    logged(app, "closed")
    wait_for(lambda: len(session.window_ids()) == 1, message="the compose window to go")
    [sent] = wait_for(lambda: roundcube.sent_messages(), message="the message at the SMTP server")
    assert sent["Subject"] == "Minutes of the meeting"
    assert sent["To"] == "Bob Example <bob@example.org>"
    assert "See you on Monday." in sent.get_payload(decode=True).decode()
    assert subtitles(session) == ["Inbox"]
    app.stop()


def test_new_mail_raises_a_web_notification_whose_click_brings_the_window_back(
        notifying_session, roundcube):
    session = notifying_session
    mailbox = roundcube.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=roundcube.url)
    app = session.launch_test(DRIVER + """
      // The page asks once while the script still counts as the user's doing, as a click on
      // "Allow" would; from then on the page is on its own, as it is when mail comes hours later.
      Notification.requestPermission().then(answer => log('asked ' + answer));
      (async () => {
        await listed();
        rcmail.addEventListener('plugin.newmail_notifier', () => log('new mail'));
        // Asks the server for news again and again, as Roundcube's own timer does every minute.
        // Roundcube tells new mail from what it saw at the refresh before, so the test delivers
        // only once one refresh is done.
        let refreshes = 0;
        rcmail.addEventListener('responseafterrefresh', () => {
          if (++refreshes == 1) log('refreshed');
          if (!document.title.startsWith('(4)')) setTimeout(() => rcmail.refresh(), 200);
        });
        rcmail.refresh();
        await until(() => document.title.startsWith('(4)'), 'the new message', 60000);
        log('title ' + document.title);
      })().catch(fail);
    """)
    assert logged(app, "asked ") == "granted"
    logged(app, "refreshed")
    mailbox.deliver(message("Fresh news", "Something happened."))
    assert logged(app, "title ") == f"(4) {PRODUCT} :: Inbox"
    logged(app, "new mail")
    wait_for(lambda: len(session.notifications()) == 1,
             message=lambda: f"the new-mail notification; saw {session.notifications()}")
    notification = session.notifications()[0]
    # Literal text, escaped for a server that renders markup.
    assert (notification["summary"], notification["body"]) == (
        "New Email!", "You&apos;ve received a new message.")
    wait_for(lambda: badge(session) == 4, message=lambda: f"badge 4; {chrome(session)}")
    # A click on it brings the mail window back from wherever it was.
    window = session.window_ids()[0]
    session.xdotool("windowminimize", "--sync", window)
    wait_for(lambda: session.active_window() != window, message="the window out of the way")
    session.invoke_notification(notification["id"])
    wait_for(lambda: session.active_window() == window, message="the window in front again")
    app.stop()


def test_still_signed_in_after_quit_and_restart(session, roundcube):
    mailbox = roundcube.mailbox()
    session.write_settings(server=roundcube.url)
    app = sign_in_through_the_form(session, mailbox)
    wait_for(lambda: subtitles(session) == ["Inbox"], 30,
             message=lambda: f"the inbox; {chrome(session)}")
    session.xdotool("key", "ctrl+q")
    assert app.wait(30) == 0
    # Signed in, the restarted program shows the inbox; Roundcube puts the unread count into the
    # title once its first listing request has answered, so the page reports after that.
    run = session.run_test(DRIVER + """
      until(() => document.title.startsWith('('), 'the unread count', 15000).catch(() => {})
        .then(() => __tarnuReport({type: 'test-result', title: document.title}));
    """)
    assert run.json()["title"] == f"(3) {PRODUCT} :: Inbox"
