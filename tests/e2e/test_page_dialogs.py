# SPDX-License-Identifier: GPL-3.0-or-later
"""Alert, confirm, prompt and the file picker: native dialogs, and the page gets the right answer."""

import json

import pytest

from desktop import dialog_buttons, dialog_texts, frames, wait_for, walk_all

# Runs the page dialogs one after the other and logs what each answered.
DIALOGS = """
const log = (o) => __tarnuReport({type: 'test-log', line: 'answer ' + JSON.stringify(o)});
setTimeout(() => {
  %s
}, 300);
"""


def answers(app):
    return [json.loads(line[len("answer "):]) for line in app.stderr().splitlines()
            if line.startswith("answer ")]


def wait_answers(app, count):
    return wait_for(lambda: len(answers(app)) >= count and answers(app),
                    message=lambda: f"{count} answers, have {answers(app)}")




def test_alert_shows_the_message_with_one_button(session):
    app = session.launch_test(DIALOGS % "alert('Hello from the page'); log({alert: 'done'});")
    wait_for(lambda: "Hello from the page" in dialog_texts(session), message="the alert")
    assert dialog_buttons(session) == ["OK"]
    assert answers(app) == []
    assert session.atspi("press", "push button", "OK")["done"]
    assert wait_answers(app, 1) == [{"alert": "done"}]
    app.stop()


@pytest.mark.parametrize("button, expected", [("OK", True), ("Cancel", False), (None, False)])
def test_confirm_answers_the_button_pressed(session, button, expected):
    app = session.launch_test(DIALOGS % "log({confirm: confirm('Delete this message?')});")
    wait_for(lambda: "Delete this message?" in dialog_texts(session), message="the confirmation")
    assert dialog_buttons(session) == ["OK", "Cancel"]
    if button:
        assert session.atspi("press", "push button", button)["done"]
    else:
        # Closed another way: Escape.
        session.xdotool("key", "Escape")
    assert wait_answers(app, 1) == [{"confirm": expected}]
    app.stop()


@pytest.mark.parametrize("default, typed, button, expected", [
    ("Ada", None, "OK", "Ada"),
    ("Ada", "Grace", "OK", "Grace"),
    (None, None, "OK", ""),
    ("Ada", None, "Cancel", None),
])
def test_prompt_answers_the_field_or_nothing(session, default, typed, button, expected):
    call = f"prompt('Your name?', {json.dumps(default)})" if default else "prompt('Your name?')"
    app = session.launch_test(DIALOGS % f"log({{prompt: {call}}});")
    wait_for(lambda: "Your name?" in dialog_texts(session), message="the prompt")
    fields = [n for a in session.atspi("dump") for n in walk_all(a)
              if n["role"] == "text" and n["name"] == "Your name?"]
    assert [f.get("text", "") for f in fields] == [default or ""]
    if typed is not None:
        assert session.atspi("set-text", "text", "Your name?", typed)["done"]
    assert session.atspi("press", "push button", button)["done"]
    assert wait_answers(app, 1) == [{"prompt": expected}]
    app.stop()


def test_prompt_blocks_every_window_and_alert_only_its_own(session):
    app = session.launch_test("""
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => setTimeout(() => {
        popup.alert('Pop-up alert');
        popup.prompt('Pop-up prompt');
        __tarnuReport({type: 'test-log', line: 'answer "done"'});
      }, 300));
    """)
    wait_for(lambda: "Pop-up alert" in dialog_texts(session), message="the alert")
    assert all("sensitive" in f["states"] for f in frames(session))
    assert session.atspi("press", "push button", "OK")["done"]
    wait_for(lambda: "Pop-up prompt" in dialog_texts(session), message="the prompt")
    wait_for(lambda: ["sensitive" in f["states"] for f in frames(session)] == [False, True],
             message="the first window blocked by the pop-up's prompt")
    assert session.atspi("press", "push button", "OK")["done"]
    wait_answers(app, 1)
    assert all("sensitive" in f["states"] for f in frames(session))
    app.stop()


def test_closing_the_confirmation_another_way_answers_false(session):
    app = session.launch_test("""
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => setTimeout(() => {
        const answer = popup.confirm('Still there?');
        __tarnuReport({type: 'test-log', line: 'answer ' + JSON.stringify({confirm: answer})});
      }, 300));
    """)
    wait_for(lambda: "Still there?" in dialog_texts(session), message="the confirmation")
    wait_for(lambda: len(session.window_ids()) == 2, message="two windows")
    popup = session.window_ids()[1]
    # What Alt+F4 on the pop-up closes: the dialog the window manager keeps in front of it.
    session.close_window(wait_for(lambda: session.dialog_in_front_of(popup), message="the dialog"))
    assert wait_answers(app, 1) == [{"confirm": False}]
    app.stop()


def test_closing_the_window_answers_its_open_dialog(session):
    app = session.launch_test("""
      const popup = window.open('/#/popup-target', '_blank');
      popup.addEventListener('load', () => setTimeout(() => {
        const answer = popup.prompt('Still there?', 'yes');
        __tarnuReport({type: 'test-log', line: 'answer ' + JSON.stringify({prompt: answer})});
      }, 300));
    """)
    wait_for(lambda: "Still there?" in dialog_texts(session), message="the prompt")
    assert [f["name"] for f in frames(session)] == ["Tarnu Mail", "Tarnu Mail"]
    # The pop-up's own close button, pressed as a screen reader user would.
    assert session.atspi("press-in", "1", "push button", "Close")["done"]
    assert wait_answers(app, 1) == [{"prompt": None}]
    wait_for(lambda: len(session.window_ids()) == 1, message="the pop-up to close")
    assert all("sensitive" in f["states"] for f in frames(session))
    app.stop()


PICK = """
const input = document.createElement('input');
input.type = 'file';
input.multiple = %s;
document.body.appendChild(input);
input.addEventListener('change', () => log({files: [...input.files].map(f => f.name)}));
input.addEventListener('cancel', () => log({cancelled: true}));
input.click();
"""


def chooser(session):
    nodes = [n for a in session.atspi("dump") for n in walk_all(a)]
    return [n for n in nodes if n["name"] == "GtkFileChooserDialog"] and nodes


def test_file_picker_choice_reaches_the_page(session):
    picked = session.work / "pick-me.txt"
    picked.write_text("attached")
    app = session.launch_test(DIALOGS % (PICK % "false"))
    wait_for(lambda: chooser(session), message="the file picker")
    session.xdotool("type", "--delay", "30", str(picked))
    wait_for(lambda: any(n["role"] == "text" and n.get("text") == str(picked)
                         for n in chooser(session) or []), message="the typed path")
    session.xdotool("key", "Return")
    assert wait_answers(app, 1) == [{"files": ["pick-me.txt"]}]
    app.stop()


@pytest.mark.parametrize("multiple", [False, True])
def test_file_picker_cancel_answers_nothing(session, multiple):
    app = session.launch_test(DIALOGS % (PICK % json.dumps(multiple)))
    wait_for(lambda: chooser(session), message="the file picker")
    assert session.atspi("press", "push button", "Cancel")["done"]
    assert wait_answers(app, 1) == [{"cancelled": True}]
    app.stop()
