# SPDX-License-Identifier: GPL-3.0-or-later
"""Nothing the user typed is lost without a question when a window closes or the program quits:
the page's own beforeunload question, or the program's where the page asks nothing."""

import pytest

from desktop import click_page, dialog_buttons, dialog_texts, wait_for

# A field filling the page, so that a click anywhere types into it; every change is logged, so
# that the test knows what the page holds after each question.
EDITOR = """
  document.body.innerHTML = '<textarea id=t style="position:fixed;inset:0;width:100%;height:100%">'
                            + '</textarea>';
  const field = document.getElementById('t');
  field.addEventListener('input', () => __tarnuReport({type: 'test-log', line: 'holds ' + field.value}));
  {extra}
  __tarnuReport({type: 'test-log', line: 'ready'});
"""
ASKS = """window.addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"""


def start(session, extra="", typed="draft"):
    app = session.launch_test(EDITOR.replace("{extra}", extra))
    app.wait_for_log("ready")
    window = session.window_ids()[0]
    click_page(session, window)
    if typed:
        session.xdotool("type", "--delay", "20", typed)
        app.wait_for_log(f"holds {typed}")
    return app, window


def type_more(session, app, window, text):
    """Types into the page and waits for it: proves the page is there, with what it held."""
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("type", text)


@pytest.mark.parametrize("how", ["window manager", "ctrl+w", "quit"])
def test_a_page_that_asks_keeps_its_text_or_closes_as_answered(session, how):
    app, window = start(session, ASKS)

    def close():
        if how == "window manager":
            session.close_window(window)
        else:
            session.xdotool("windowactivate", "--sync", window)
            session.xdotool("key", "ctrl+w" if how == "ctrl+w" else "ctrl+q")

    close()
    wait_for(lambda: "Leave Page" in dialog_buttons(session), message="the page's question")
    assert dialog_buttons(session) == ["Stay on Page", "Leave Page"]
    assert session.atspi("press", "push button", "Stay on Page")["done"]
    type_more(session, app, window, "!")
    app.wait_for_log("holds draft!")
    assert session.window_ids() == [window]

    close()
    wait_for(lambda: "Leave Page" in dialog_buttons(session), message="the page's question again")
    assert session.atspi("press", "push button", "Leave Page")["done"]
    if how == "quit":
        assert app.wait(20) == 0
    else:
        wait_for(lambda: session.window_ids() == [], message="the window to close")
    # The page asked; the program does not ask a second time.
    assert "Discard what you typed?" not in dialog_texts(session)
    app.stop()


def test_a_page_without_a_question_and_nothing_typed_closes_at_once(session):
    app, window = start(session, typed=None)
    session.close_window(window)
    wait_for(lambda: session.window_ids() == [], message="the window to close")
    app.stop()


def test_typed_text_on_a_page_that_asks_nothing_gets_the_programs_question(session):
    app, window = start(session)
    session.close_window(window)
    wait_for(lambda: "Discard what you typed?" in dialog_texts(session), message="the question")
    assert dialog_buttons(session) == ["Discard", "Keep Editing"]
    assert session.atspi("press", "push button", "Keep Editing")["done"]
    type_more(session, app, window, "!")
    app.wait_for_log("holds draft!")
    assert session.window_ids() == [window]
    session.close_window(window)
    wait_for(lambda: "Discard what you typed?" in dialog_texts(session), message="the question")
    assert session.atspi("press", "push button", "Discard")["done"]
    wait_for(lambda: session.window_ids() == [], message="the window to close")
    app.stop()


# An editor in a frame that the page writes itself, as rich-text editors do: the frame gets no
# script of its own, and document.write takes the listeners off it.
FRAME_EDITOR = """
  document.body.innerHTML = '<iframe id=f style="position:fixed;inset:0;width:100%;height:100%;'
                            + 'border:0"></iframe>';
  const doc = document.getElementById('f').contentDocument;
  doc.open(); doc.write('<body contenteditable=true style="height:100vh"></body>'); doc.close();
  doc.body.addEventListener('input',
                            () => __tarnuReport({type: 'test-log', line: 'holds ' + doc.body.textContent}));
  __tarnuReport({type: 'test-log', line: 'ready'});
"""


def test_typed_text_in_an_editor_frame_the_page_wrote_gets_the_programs_question(session):
    app = session.launch_test(FRAME_EDITOR)
    app.wait_for_log("ready")
    window = session.window_ids()[0]
    click_page(session, window)
    session.xdotool("type", "--delay", "20", "draft")
    app.wait_for_log("holds draft")
    session.close_window(window)
    wait_for(lambda: "Discard what you typed?" in dialog_texts(session), message="the question")
    assert session.atspi("press", "push button", "Discard")["done"]
    wait_for(lambda: session.window_ids() == [], message="the window to close")
    app.stop()
