# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings file: the stored zoom applied, a change written at once, an unreadable file kept
aside, a linked file kept a link."""

import json
import os

import pytest

from desktop import REPORT_PAGE, wait_for


@pytest.mark.parametrize("zoom", [1.5, 0.5])
def test_stored_zoom_changes_the_layout_width(session, zoom):
    plain = session.run_test(REPORT_PAGE, out="plain.json").json()["width"]
    session.write_settings(zoom=zoom)
    zoomed = session.run_test(REPORT_PAGE, out="zoomed.json").json()["width"]
    assert zoomed == pytest.approx(plain / zoom, abs=2)


def zoom_in_from_the_keyboard(session):
    """Starts the program and presses Ctrl+= in its window once the page is there: a change of one
    setting, which the program writes to its settings file at once. Returns the running program
    and the text of the settings file with the change."""
    app = session.launch_test("__tarnuReport({type: 'test-log', line: 'ready'});")
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+equal")

    def written():
        try:
            text = session.settings_path.read_text(errors="replace")
        except FileNotFoundError:  # between moving a file aside and writing the new one
            return None
        return "zoom=1.1" in text and text

    return app, wait_for(written, message="the zoom written")


def test_every_unreadable_settings_file_is_kept(session):
    folder = session.settings_path.parent
    earlier = b"[settings\nserver=https://earlier.example\n"
    newer = b"server=https://newer.example\n# no group above\n"
    (folder / "settings.ini.corrupt").write_bytes(earlier)
    session.settings_path.write_bytes(newer)
    # With its settings unreadable, the program finds the test web client through Info.json.
    session.use_info_json(json.dumps({"TarnuDefaultServer": session.server}))
    app, text = zoom_in_from_the_keyboard(session)
    app.stop()
    copies = {p.name: p.read_bytes() for p in folder.glob("settings.ini.corrupt*")}
    assert copies == {"settings.ini.corrupt": earlier, "settings.ini.corrupt.2": newer}
    assert text.startswith("[settings]") and "newer.example" not in text


@pytest.mark.parametrize("relative", [False, True], ids=["absolute", "relative"])
def test_a_linked_settings_file_stays_a_link_and_gets_every_change(session, relative):
    # The file lives in a dotfile repository, linked into place as dotfile managers do.
    repository = session.home / "dotfiles" / "tarnu-mail"
    repository.mkdir(parents=True)
    kept = repository / "settings.ini"
    kept.write_text(f"# Tarnu Mail, kept with my dotfiles\n[settings]\nserver={session.server}\n")
    kept.chmod(0o640)
    link = session.settings_path
    link.unlink()
    link.symlink_to(os.path.relpath(kept, link.parent) if relative else kept)
    pointed = os.readlink(link)
    app, _ = zoom_in_from_the_keyboard(session)
    app.stop()
    assert link.is_symlink() and os.readlink(link) == pointed
    lines = kept.read_text().splitlines()
    assert "zoom=1.1000000000000001" in lines
    assert "# Tarnu Mail, kept with my dotfiles" in lines and f"server={session.server}" in lines
    assert kept.stat().st_mode & 0o777 == 0o640
    # The file was replaced in its own folder, leaving nothing beside it or beside the link.
    assert [p.name for p in repository.iterdir()] == ["settings.ini"]
    assert [p.name for p in link.parent.iterdir()] == ["settings.ini"]
