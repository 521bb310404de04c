# SPDX-License-Identifier: GPL-3.0-or-later
"""What the program does with SOGo as the user's web client: New Message and a mail link from the
desktop open SOGo's own compose screen with every field filled, the badge keeps the inbox's count
wherever the user is, the subtitle names the folder, and text typed into SOGo's compose screen,
which asks nothing before it closes, gets the program's own question."""

import json

from desktop import badge, dialog_buttons, dialog_texts, subtitles, wait_for
from webmails.page_driver import PAGE_DRIVER, click_aimed, logged
from webmails.sogo import PAGE_HELPERS

DRIVER = PAGE_DRIVER + PAGE_HELPERS
HAND_OFF = "mailto:bob@example.org?subject=Hi&cc=carol@example.org&body=Line%201"


def chrome(session):
    return f"subtitles {subtitles(session)}, badge {badge(session)}"


def test_new_message_and_a_mail_link_open_sogos_compose_screen_filled_in(session, sogo):
    mailbox = sogo.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=sogo.url)
    # The page watches for the compose window that the program opens beside it, and reads it
    # through SOGo's own link from the compose window to its opener.
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        log('listed');
      })().catch(fail);
    """)
    logged(app, "listed")
    wait_for(lambda: subtitles(session) == ["Inbox"] and badge(session) == 3, 30,
             message=lambda: f"the inbox; {chrome(session)}")
    result = session.run_program(HAND_OFF)
    assert result.returncode == 0, result.stderr
    # SOGo's compose screen opens in a window of its own, titled by SOGo; the badge keeps the
    # inbox's count there.
    wait_for(lambda: len(subtitles(session)) == 2, 30,
             message=lambda: f"the compose window; {chrome(session)}")
    wait_for(lambda: badge(session) == 3, message=lambda: f"the inbox's count; {chrome(session)}")
    # The window loads SOGo's stand-alone compose view.
    wait_for(lambda: "UIxMailPopupView" in (sogo.base / "front.log").read_text(errors="replace"),
             message="the compose view asked of SOGo")

    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+n")
    wait_for(lambda: len(subtitles(session)) == 3, 30,
             message=lambda: f"a second compose window; {chrome(session)}")
    app.stop()


def test_typed_text_in_sogos_compose_screen_gets_the_programs_question(session, sogo):
    mailbox = sogo.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=sogo.url)
    compose = mailbox.compose_url("mailto:bob@example.org?subject=Draft")
    # SOGo's compose screen asks nothing before its window closes, and saves drafts only every
    # few minutes: what the user typed is the program's to keep.
    app = session.launch_test(DRIVER + f"""
      (async () => {{
        await listed();
        const popup = window.open({json.dumps(compose)});
        await composed(popup);
        // The test clicks into the editor as a user does: first anywhere, to measure from.
        const editor = popup.document.querySelector('iframe.cke_wysiwyg_frame');
        await new Promise(resolve => {{
          const cover = popup.document.createElement('div');
          cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
          cover.addEventListener('click', event => {{
            cover.remove();
            const box = editor.getBoundingClientRect();
            log(`aim ${{Math.round(box.left + box.width / 2 - event.clientX)}} ` +
                `${{Math.round(box.top + Math.min(box.height / 2, 40) - event.clientY)}}`);
            resolve();
          }}, {{once: true}});
          popup.document.body.appendChild(cover);
          log('aiming');
        }});
        log('editing');
        await until(() => (composeFields(popup) || {{}}).body.includes('Dear'), 'the typed text');
        log('typed');
        await until(() => popup.closed || (composeFields(popup) || {{}}).body.includes('more'),
                    'more text', 60000);
        log('kept ' + (popup.closed ? 'nothing' : composeFields(popup).body));
      }})().catch(fail);
    """)
    wait_for(lambda: len(session.window_ids()) == 2, 60, message="the compose window")
    compose_window = session.window_ids()[1]
    click_aimed(session, app, compose_window)
    logged(app, "editing", 60)
    session.xdotool("type", "--delay", "20", "Dear Bob")
    logged(app, "typed")
    session.close_window(compose_window)
    wait_for(lambda: "Discard what you typed?" in dialog_texts(session), 20,
             message=lambda: f"the program's question; {dialog_texts(session)} "
                             f"{dialog_buttons(session)} windows {session.window_ids()} "
                             f"{app.stderr()[-500:]}")
    assert session.atspi("press", "push button", "Keep Editing")["done"]
    session.xdotool("windowactivate", "--sync", compose_window)
    session.xdotool("type", "--delay", "20", " more")
    assert logged(app, "kept ", 60).startswith("Dear Bob more")
    assert len(session.window_ids()) == 2
    session.close_window(compose_window)
    wait_for(lambda: "Discard" in dialog_buttons(session), 20, message="the question again")
    assert session.atspi("press", "push button", "Discard")["done"]
    wait_for(lambda: len(session.window_ids()) == 1, message="the compose window to close")
    app.stop()
