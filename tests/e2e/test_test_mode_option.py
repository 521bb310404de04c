# SPDX-License-Identifier: GPL-3.0-or-later
"""The scripted test mode's option as a terminal user meets it: out of the ordinary help, and a
plain answer when its paths are missing."""

import time

import pytest

from desktop import subtitle, wait_for

JOINED = ("--run-test takes its script and output paths as the two arguments after it: "
          "--run-test SCRIPT OUTPUT")


def test_help_leaves_the_test_mode_to_a_group_of_its_own(session):
    ordinary = session.run_program("--help")
    assert (ordinary.returncode, ordinary.stderr) == (0, "")
    assert "--run-test" not in ordinary.stdout
    assert "  --help-test " in ordinary.stdout
    for option in ("--help-test", "--help-all"):
        shown = session.run_program(option)
        assert (shown.returncode, shown.stderr) == (0, "")
        lines = shown.stdout.splitlines()
        assert "Scripted test mode:" in lines
        [entry] = [line for line in lines if line.startswith("  --run-test ")]
        assert entry.split(None, 1)[1].startswith("Followed by SCRIPT OUTPUT: ")


@pytest.mark.parametrize("arguments, message", [
    (["--run-test"], "tarnu-mail: --run-test is missing the script path and the output path "
                     "(--run-test SCRIPT OUTPUT)"),
    (["--run-test", "script.js"], "tarnu-mail: --run-test is missing the output path "
                                  "(--run-test SCRIPT OUTPUT)"),
    (["mailto:a@example.org", "--run-test", "script.js"],
     "tarnu-mail: --run-test is missing the output path (--run-test SCRIPT OUTPUT)"),
    (["--run-test=script.js", "out.json"], JOINED),
], ids=["no paths", "no output", "after a url", "joined"])
def test_test_mode_without_its_paths_says_what_is_missing(session, arguments, message):
    (session.work / "script.js").write_text("__tarnuReport({type: 'test-result'});")
    answer = session.run_program(*arguments)
    assert (answer.returncode, answer.stdout, answer.stderr) == (1, "", message + "\n")
    # Nothing started: no window, and no program on the bus.
    assert session.window_ids() == []
    assert not session.bus_has_owner("app.tarnu.Mail")
    assert not (session.work / "out.json").exists()


def test_a_running_program_is_not_disturbed_by_an_incomplete_test_mode(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    before = len(session.requests())
    answer = session.run_program("--run-test")
    assert answer.returncode == 1 and "is missing the script path" in answer.stderr
    # Nothing reaches the running program that could show a window later.
    time.sleep(1)
    assert len(session.window_ids()) == 1 and len(session.requests()) == before
    assert app.running()
    app.stop()
