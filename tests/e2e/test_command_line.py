# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line as a terminal user meets it, and what a second start hands the running program."""

import subprocess

import pytest

from desktop import subtitle, subtitles, wait_for


def running_without_a_window(session):
    """The program, running with its only window closed: anything that reaches it opens one."""
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    session.close_window(session.window_ids()[0])
    wait_for(lambda: not session.window_ids(), message="the window to close")
    return app


def test_help_version_and_unknown_options_never_reach_the_running_program(session):
    app = running_without_a_window(session)
    before = len(session.requests())
    for option in ("--help", "-h"):
        shown = session.run_program(option)
        assert shown.returncode == 0 and shown.stderr == ""
        assert shown.stdout.startswith("Usage:\n  tarnu-mail [OPTION\u2026] [URL\u2026]\n")
        assert "  --version " in shown.stdout
        # The scripted test mode is for developers: --help-test shows it (test_test_mode_option).
        assert "--run-test" not in shown.stdout
    version = session.run_program("--version")
    assert (version.returncode, version.stdout, version.stderr) == (0, "Tarnu Mail 1.0.0\n", "")
    for option in ("--bogus", "-x"):
        unknown = session.run_program(option, "mailto:a@example.org")
        assert unknown.returncode == 1 and unknown.stdout == ""
        assert unknown.stderr == f"Unknown option {option}\n"
    # A second start that does reach the program, with a page of its server: its window comes
    # after whatever those starts had opened, and it is the only one, with nothing else loaded.
    session.open_page_window("After the options")
    assert len(session.window_ids()) == 1 and app.running()
    assert [r["path"] for r in session.requests()[before:]] == ["/page"]
    assert session.opened_urls() == []
    app.stop()


def test_options_before_the_test_mode_count_and_its_paths_are_never_opened(session):
    version = session.run_program("--version", "--run-test", "missing.js", "out.json")
    assert (version.returncode, version.stdout) == (0, "Tarnu Mail 1.0.0\n")
    assert session.run_program("--bogus", "--run-test", "s.js", "out.json").returncode == 1
    # The script and output paths, and what follows them, are not files to open or options.
    run = session.run_test("__tarnuReport({type: 'test-result', ok: true});",
                           extra=("--bogus", "notes.txt"))
    assert run.returncode == 0 and run.json() == {"type": "test-result", "ok": True}
    assert "notes.txt" not in run.stderr and "Unknown option" not in run.stderr


def test_a_page_of_the_server_opens_in_a_new_window_of_the_running_program(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    [first] = session.window_ids()
    second = session.run_program(session.server + "/page?title=Handed%20over")
    assert (second.returncode, second.stderr) == (0, "")
    wait_for(lambda: len(session.window_ids()) == 2, message="a second window")
    assert session.window_ids()[0] == first
    wait_for(lambda: any(r["path"] == "/page" and r["query"] == "title=Handed%20over"
                         for r in session.requests()), message="the page loaded")
    assert session.opened_urls() == []
    app.stop()


def test_another_site_goes_to_the_browser(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    before = len(session.requests())
    # The server's address with another port, and another scheme, are other sites.
    elsewhere = ["https://example.org/a?b=1#c", f"http://127.0.0.1:{session.port + 1}/#/x"]
    second = session.run_program(*elsewhere)
    assert (second.returncode, second.stderr) == (0, "")
    # Each is launched on its own, so they may arrive in either order.
    wait_for(lambda: sorted(session.opened_urls()) == sorted(elsewhere),
             message=f"{elsewhere} handed over")
    # A page handed over after them opens its window after any they had opened.
    session.open_page_window("After the sites")
    assert len(session.window_ids()) == 2
    assert [r["path"] for r in session.requests()[before:]] == ["/page"]
    app.stop()


@pytest.mark.parametrize("running", [True, False], ids=["running", "first start"])
def test_files_are_refused_with_a_message(session, running):
    app = session.launch() if running else None
    if running:
        wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    (session.work / "notes.txt").write_text("a file")
    refused = session.run_program("notes.txt", "file:///etc/hostname")
    assert refused.returncode == 1 and refused.stdout == ""
    message = "Tarnu Mail opens mail links and web addresses, not files"
    assert refused.stderr.splitlines() == [f"tarnu-mail: notes.txt: {message}",
                                           f"tarnu-mail: file:///etc/hostname: {message}"]
    if running:
        # What the refused start opened would come before what a later start opens: a page of the
        # server, whose window is the second, and another site, which goes to the browser the way
        # a file would have gone.
        session.open_page_window("After the refusal")
        assert len(session.window_ids()) == 2 and app.running()
        assert session.run_program("https://example.org/after").returncode == 0
    else:
        # The start that refused was the program itself, and it has ended. A program started after
        # it hands another site to the browser the way a file would have gone.
        assert session.window_ids() == []
        wait_for(lambda: not session.bus_has_owner("app.tarnu.Mail"), message="the name released")
        app = session.launch("https://example.org/after", name="after")
    wait_for(lambda: "https://example.org/after" in session.opened_urls(),
             message="the site handed over")
    assert session.opened_urls() == ["https://example.org/after"]
    app.stop()


def test_refused_files_beside_a_url_still_let_the_url_through(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    refused = session.run_program("notes.txt", "https://example.org/")
    assert refused.returncode == 1
    assert refused.stderr.startswith("tarnu-mail: notes.txt: ")
    wait_for(lambda: session.opened_urls() == ["https://example.org/"], message="the hand-over")
    app.stop()


def test_started_for_another_site_it_comes_up_as_at_launch(session):
    app = session.launch("https://example.org/")
    wait_for(lambda: session.opened_urls() == ["https://example.org/"], message="the hand-over")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    assert app.running()
    app.stop()


def test_desktop_activation_starts_it_as_a_service(session):
    service = session.launch("--gapplication-service")
    wait_for(lambda: session.bus_has_owner("app.tarnu.Mail"), message="the bus name")

    def call(method, *arguments):
        subprocess.run(["gdbus", "call", "--session", "--dest", "app.tarnu.Mail", "--object-path",
                        "/app/tarnu/Mail", "--method", f"org.freedesktop.Application.{method}",
                        *arguments], env=session.env, check=True, capture_output=True)

    def open_page(title):
        # The window manager puts windows on the screen in the order they are asked for: once the
        # page's window is there, so is any window opened before it.
        call("Open", f"['{session.server}/page?title={title}']", "{}")
        wait_for(lambda: title in subtitles(session), message=f"the window with {title}")

    # The service's start opened no window and loaded no page.
    open_page("Opened")
    assert len(session.window_ids()) == 1
    assert [r["path"] for r in session.requests()] == ["/page"]
    # Activated with a window open, it opens no other.
    call("Activate", "{}")
    open_page("Later")
    assert len(session.window_ids()) == 2
    assert [r["path"] for r in session.requests()] == ["/page", "/page"]
    service.stop()
