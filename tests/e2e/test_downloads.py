# SPDX-License-Identifier: GPL-3.0-or-later
"""Downloads: beside the output file in a test run, through the save dialog otherwise."""

import json

import pytest

from desktop import wait_for, walk_all

CLICK = """
const click = (href, download) => {
  const a = document.createElement('a');
  a.href = href;
  if (download !== undefined) a.download = download;
  document.body.appendChild(a);
  a.click();
};
%s
"""


def run_downloads(session, body, wait=2500, out="out.json"):
    return session.run_test(CLICK % (body + f"""
      setTimeout(() => __tarnuReport({{type: 'test-result', href: location.href}}), {wait});"""),
                            out=out)


def test_attachment_lands_beside_the_output_file_and_replaces_an_old_one(session):
    (session.work / "report.txt").write_text("old")
    run = run_downloads(session, "click('/attachment?name=report.txt&body=fresh');")
    assert run.json()["href"] == session.server + "/#/"
    assert (session.work / "report.txt").read_text() == "fresh"


def test_second_download_of_a_name_wins(session):
    (session.work / "runs").mkdir()
    run_downloads(session, """
      click('/attachment?name=twice.txt&body=first');
      setTimeout(() => click('/attachment?name=twice.txt&body=second'), 800);
    """, out="runs/out.json")
    assert (session.work / "runs" / "twice.txt").read_text() == "second"
    assert sorted(p.name for p in (session.work / "runs").iterdir()) == ["out.json", "twice.txt"]


@pytest.mark.parametrize("link", [
    "/file?type=application/x-tarnu-unknown&body=raw",
    "/attachment?name=shown.txt&type=text/plain&body=raw&disposition=ATTACHMENT",
])
def test_responses_the_engine_should_not_show_are_downloaded(session, link):
    run = run_downloads(session, f"click({json.dumps(link)});")
    assert run.json()["href"] == session.server + "/#/"
    files = [p for p in session.work.iterdir() if p.name not in ("out.json", "script.js")]
    assert [p.read_text() for p in files] == ["raw"]


def test_download_attribute_on_a_server_link(session):
    run_downloads(session, "click('/file?type=text/plain&body=hello', 'greeting.txt');")
    assert (session.work / "greeting.txt").read_text() == "hello"


@pytest.mark.parametrize("name", ["..", "../../evil.txt", "/etc/evil.txt", "sub/dir/evil.txt"])
def test_hostile_names_stay_in_the_directory_and_delete_nothing(session, name):
    runs = session.work / "runs"
    (runs / "keep").mkdir(parents=True)
    (runs / "keep" / "precious.txt").write_text("keep me")
    for folder in ("download", "evil.txt"):
        (runs / folder).mkdir()
        (runs / folder / "inside.txt").write_text("keep me too")
    query = json.dumps(f"/attachment?name={name}&body=payload")
    run_downloads(session, f"click({query}.replace(/name=([^&]*)/, (m, n) => 'name=' + encodeURIComponent(n)));",
                  out="runs/out.json")
    assert (runs / "keep" / "precious.txt").read_text() == "keep me"
    assert (runs / "download" / "inside.txt").read_text() == "keep me too"
    assert (runs / "evil.txt" / "inside.txt").read_text() == "keep me too"
    assert not (session.base / "evil.txt").exists() and not (session.work / "evil.txt").exists()
    landed = [p for p in runs.rglob("*") if p.is_file() and p.read_text() == "payload"]
    assert all(p.parent == runs for p in landed), landed


def test_finished_download_raises_a_notification(notifying_session):
    session = notifying_session
    run_downloads(session, "click('/attachment?name=report.txt');")
    wait_for(lambda: [(n["summary"], n["body"]) for n in session.notifications()] ==
             [("Download complete", "report.txt")], 5, message="the notification")


def chooser_nodes(session):
    nodes = [n for a in session.atspi("dump") for n in walk_all(a)]
    return [n for n in nodes if n["name"] == "GtkFileChooserDialog"] and nodes


def open_save_dialog(session):
    session.write_settings(server=session.server + "/auto-download")
    app = session.launch()
    wait_for(lambda: chooser_nodes(session), message="the save dialog")
    return app


def test_save_dialog_opens_on_downloads_with_the_name_and_saves(notifying_session):
    session = notifying_session
    app = open_save_dialog(session)
    nodes = chooser_nodes(session)
    assert [n["text"] for n in nodes if n["role"] == "text" and n["name"] == "Name:"] == ["report.txt"]
    current = [n for n in nodes if n["role"] == "push button" and "pressed" in n["states"]]
    assert [c["text"] for n in current for c in walk_all(n) if c["role"] == "label"] == ["Downloads"]
    assert session.atspi("press", "push button", "Save")["done"]
    saved = session.home / "Downloads" / "report.txt"
    wait_for(lambda: saved.exists() and saved.read_text() == "attachment report.txt",
             message="the saved file")
    wait_for(lambda: [(n["summary"], n["body"]) for n in session.notifications()] ==
             [("Download complete", "report.txt")], 5, message="the notification")
    app.stop()


def test_cancelling_the_save_dialog_leaves_no_file(notifying_session):
    session = notifying_session
    app = open_save_dialog(session)
    assert session.atspi("press", "push button", "Cancel")["done"]
    wait_for(lambda: not chooser_nodes(session), message="the dialog to close")
    # Reloaded, the page starts its download again, which is saved under another name this time.
    # Downloads are handled in order: a file or a notification of the cancelled one would have
    # come before this one's.
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+r")
    wait_for(lambda: chooser_nodes(session), message="the save dialog again")
    assert session.atspi("set-text", "text", "Name:", "saved.txt")["done"]
    assert session.atspi("press", "push button", "Save")["done"]
    wait_for(lambda: session.notifications(), 5, message="the notification of the saved download")
    assert [(n["summary"], n["body"]) for n in session.notifications()] == [
        ("Download complete", "saved.txt")]
    assert [p.name for p in (session.home / "Downloads").iterdir()] == ["saved.txt"]
    app.stop()
