# SPDX-License-Identifier: GPL-3.0-or-later
"""The first mail window, its settings and the scripted test run, end to end."""

import json
import os
import time

import pytest

from desktop import REPORT_PAGE, ROUTE_REPORTER, choose, dialog_buttons, subtitle, wait_for

def test_first_request_goes_to_the_home_route(session):
    run = session.run_test(REPORT_PAGE)
    result = run.json()
    assert result["href"] == session.server + "/#/"
    requests = session.requests()
    assert requests[0]["path"] == "/" and requests[0]["query"] is None
    assert result["title"] == "(3) Inbox \u00b7 Tarnu"


def test_user_agent_names_the_program_and_its_version(session):
    result = session.run_test(REPORT_PAGE).json()
    assert result["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")
    assert result["ua"].startswith("Mozilla/5.0 ")
    assert session.requests()[0]["userAgent"] == result["ua"]


def test_user_agent_with_an_empty_version(session):
    session.use_info_json('{"TarnuDefaultServer": "%s"}' % session.server)
    session.write_settings(server=False)
    result = session.run_test(REPORT_PAGE).json()
    assert result["ua"].endswith(" TarnuDesktop/ (macOS)")


def test_server_comes_from_settings_then_info_json(session):
    session.use_info_json(json.dumps({"TarnuDefaultServer": session.server + "/ ",
                                      "CFBundleShortVersionString": "9.8"}))
    session.write_settings(server=False)
    result = session.run_test(REPORT_PAGE).json()
    assert result["href"] == session.server + "/#/"
    assert result["ua"].endswith(" TarnuDesktop/9.8 (macOS)")


def test_info_json_server_that_is_not_text_is_ignored(session):
    # A number counts as absent, so the built-in hosted service is used; it is out of reach here,
    # and the subtitle shows its host.
    session.use_info_json('{"TarnuDefaultServer": 8080, "CFBundleShortVersionString": "1.0"}')
    session.write_settings(server=False)
    app = session.launch()
    wait_for(lambda: subtitle(session) == "mail.tarnu.app", message="hosted server's host")
    app.stop()


def test_result_file_holds_exactly_the_posted_text(session):
    script = """
    window.webkit.messageHandlers.TarnuNative.postMessage(
        '{"zeta":1,  "type":"test-result","nested":{"a":[1,2]},"text":"\\u00e9\\ud83d\\udce8"}');
    """
    run = session.run_test(script)
    assert run.result == '{"zeta":1,  "type":"test-result","nested":{"a":[1,2]},"text":"\u00e9\U0001F4E8"}'


def test_result_with_only_its_type(session):
    assert session.run_test("__tarnuReport({type: 'test-result'});").result == '{"type":"test-result"}'


def test_quits_about_one_second_after_the_result(session):
    app = session.launch_test("setTimeout(() => __tarnuReport({type: 'test-result'}), 500);")
    out = session.work / "out.json"
    wait_for(out.exists, 30, interval=0.01, message="result file")
    written = time.monotonic()
    app.wait(10)
    delay = time.monotonic() - written
    assert 0.85 <= delay <= 2.0, delay


def test_second_result_replaces_the_first(session):
    run = session.run_test("""
    __tarnuReport({type: 'test-result', n: 1});
    setTimeout(() => __tarnuReport({type: 'test-result', n: 2}), 200);
    """)
    assert run.json()["n"] == 2


def test_log_lines_reach_standard_error(session):
    run = session.run_test("""
    __tarnuReport({type: 'test-log', line: 'first line'});
    __tarnuReport({type: 'test-log', line: ''});
    __tarnuReport({type: 'test-log', line: 'caf\\u00e9 \\u2014 done'});
    __tarnuReport({type: 'test-log'});
    __tarnuReport({type: 'test-log', line: 42});
    __tarnuReport({type: 'test-result'});
    """)
    lines = run.stderr.splitlines()
    start = lines.index("first line")
    assert lines[start:start + 3] == ["first line", "", "caf\u00e9 \u2014 done"]
    assert "42" not in lines


def test_a_standard_error_that_nobody_reads_never_stops_the_program(notifying_session):
    session = notifying_session
    # Far more than a pipe holds, with lines both shorter and longer than the pipe's atomic write.
    # The page keeps its message handler, so that the garbage collector cannot swap it for one
    # that bypasses the bridge while the test waits.
    app = session.launch_test("""
      const handler = window.webkit.messageHandlers.TarnuNative;
      const post = (message) => handler.postMessage(JSON.stringify(message));
      for (let i = 0; i < 1000; i++)
        post({type: 'test-log', line: 'line ' + i + ' ' + 'x'.repeat(i % 10 ? 200 : 10000)});
      post({type: 'notify', title: 'After the log'});
      const flag = async (name) => (await (await fetch('/__flag?name=' + name)).text()) === 'yes';
      const pause = () => new Promise(resolve => setTimeout(resolve, 100));
      (async () => {
        while (!await flag('drained')) await pause();
        // A line that comes while the rest of a long one is still going out is dropped too.
        while (!await flag('seen')) {
          post({type: 'test-log', line: 'after draining'});
          await pause();
        }
      })();
    """, unread_stderr=True)
    [notification] = wait_for(session.notifications, 30, message="the notification after the log")
    assert notification["summary"] == "After the log"
    app.read_stderr()
    session.server_get("/__flag?name=drained&value=yes")
    app.wait_for_log("after draining")
    session.server_get("/__flag?name=seen&value=yes")
    # Lines that did not fit were left out whole: every line that arrived is complete.
    numbers = []
    for line in app.stderr().splitlines():
        if line.startswith("line "):
            _, number, filler = line.split(" ")
            assert filler == "x" * (200 if int(number) % 10 else 10000), line[:80]
            numbers.append(int(number))
    assert numbers == sorted(set(numbers)) and 0 < len(numbers) < 1000
    app.stop()


def test_malformed_messages_are_dropped(session):
    run = session.run_test("""
    const post = (m) => window.webkit.messageHandlers.TarnuNative.postMessage(m);
    post({type: 'test-result'});
    post('{"type":"test-result"');
    post('"test-result"');
    post('[]');
    post('{"type":"TEST-RESULT"}');
    post('{"type":"test-log","line":"\\ud800"}');
    post('{"type":"test-log","line":"lone ' + '\\ud800' + ' surrogate"}');
    post('{"type":"test-log","line":' + '['.repeat(100000) + ']'.repeat(100000) + '}');
    post('{"type":"test-log","x":' + '['.repeat(100000) + ']'.repeat(100000) + ',"line":"deep ok"}');
    post('{"type":"test-log","line":"' + 'x'.repeat(4 * 1024 * 1024) + '"}');
    window.TarnuNative.postMessage('{"type":"test-log","line":"shim ok"}');
    __tarnuReport({type: 'test-log', line: 'still alive'});
    __tarnuReport({type: 'test-result', fine: true});
    """)
    assert run.json() == {"type": "test-result", "fine": True}
    lines = run.stderr.splitlines()
    assert "deep ok" in lines and "shim ok" in lines and "still alive" in lines
    assert not any("surrogate" in line for line in lines)
    assert any(len(line) == 4 * 1024 * 1024 for line in lines)


def test_test_result_outside_a_test_run_is_ignored(session):
    # An ordinary run: a page posting a result must not end the user's mail program.
    session.write_settings(server=session.server + "/post-result")
    app = session.launch()
    wait_for(lambda: any(r["path"] == "/post-result/" for r in session.requests()),
             message="the page that posts a result")
    time.sleep(3)
    assert app.running()
    assert not (session.work / "out.json").exists()
    app.stop()


def test_unreadable_script_still_writes_a_posted_result(session):
    # Without a script nothing is injected, but the output path is set: a result the page posts
    # is written and the program quits.
    session.write_settings(server=session.server + "/post-result")
    app = session.launch("--run-test", session.work / "missing.js", "out.json")
    app.wait(40)
    assert (session.work / "out.json").exists()


def test_script_is_injected_once(session):
    app = session.launch_test("""
    __tarnuReport({type: 'test-log', line: 'injected'});
    if (!sessionStorage.getItem('reloaded')) {
      sessionStorage.setItem('reloaded', '1');
      location.reload();
    }
    """)
    app.wait_for_log("injected")
    wait_for(lambda: len([r for r in session.requests() if r["path"] == "/"]) >= 2,
             message="the reload")
    time.sleep(2)
    assert app.stderr().splitlines().count("injected") == 1
    app.stop()


@pytest.mark.parametrize("zoom", [1.5, 0.5])
def test_stored_zoom_changes_the_layout_width(session, zoom):
    plain = session.run_test(REPORT_PAGE, out="plain.json").json()["width"]
    session.write_settings(zoom=zoom)
    zoomed = session.run_test(REPORT_PAGE, out="zoomed.json").json()["width"]
    assert zoomed == pytest.approx(plain / zoom, abs=2)




TITLES = [
    # (page title, subtitle, badge label or None)
    ("(3) Inbox \u00b7 Tarnu", "(3) Inbox", 3),
    ("Drafts \u00b7 Tarnu", "Drafts", None),
    ("(007) Sent \u2014 Tarnu", "(007) Sent", 7),
    ("Tarnu Mail \u2014 Sign in", "127.0.0.1:{port}", None),
    ("", "127.0.0.1:{port}", None),
    ("(0)", "(0)", 0),
    ("(12345678901234567890) Big", "(12345678901234567890) Big", 2**63 - 1),
]


def test_subtitle_and_badge_follow_the_page_title(session):
    steps = json.dumps([t for t, _, _ in TITLES])
    app = session.launch_test(f"""
    (async () => {{
      const titles = {steps};
      for (let i = 0; i < titles.length; i++) {{
        document.title = titles[i];
        __tarnuReport({{type: 'test-log', line: 'title ' + i}});
        while ((await (await fetch('/__flag?name=next')).text()) !== String(i + 1))
          await new Promise(r => setTimeout(r, 50));
      }}
    }})();
    """)
    for i, (title, expected_subtitle, badge) in enumerate(TITLES):
        app.wait_for_log(f"title {i}")
        expected_subtitle = expected_subtitle.format(port=session.port)
        wait_for(lambda: subtitle(session) == expected_subtitle,
                 message=lambda: f"subtitle {expected_subtitle!r} for {title!r}, have {subtitle(session)!r}")

        def badge_is_current():
            updates = session.badge_updates()
            if not updates:
                return False
            last = updates[-1]
            assert last["member"] == "Update"
            assert last["app_uri"] == "application://app.tarnu.Mail.desktop"
            properties = last["properties"]
            if badge is None:
                return properties["count-visible"] is False
            return properties["count-visible"] is True and properties["count"] == badge

        wait_for(badge_is_current, message=lambda: f"badge {badge} for {title!r}: {session.badge_updates()[-1:]}")
        session.server_get(f"/__flag?name=next&value={i + 1}")
    app.stop()


def window_geometry(session):
    ids = session.window_ids()
    assert ids, "no Tarnu Mail window"
    output = session.xdotool("getwindowgeometry", "--shell", ids[0])
    values = dict(line.split("=") for line in output.split())
    return ids[0], int(values["WIDTH"]), int(values["HEIGHT"])


def test_main_window_size_is_kept_across_a_restart(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    window, width, height = window_geometry(session)
    assert (width, height) != (1000, 700)
    session.xdotool("windowsize", "--sync", window, "1000", "700")
    wait_for(lambda: session.settings().has_option("TarnuMainWindow", "width")
             and session.settings()["TarnuMainWindow"]["width"] != str(width),
             message="saved size")
    app.stop()

    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page after restart")
    _, width, height = window_geometry(session)
    assert (width, height) == (1000, 700)
    app.stop()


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


def test_first_window_default_and_minimum_size(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    window, width, height = window_geometry(session)
    assert (width, height) == (1320, 860)
    session.xdotool("windowsize", "--sync", window, "300", "200")
    time.sleep(0.5)
    _, width, height = window_geometry(session)
    assert width >= 760 and height >= 520
    app.stop()


def test_closing_the_last_window_keeps_the_program_and_reopen_opens_one(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    window, _, _ = window_geometry(session)
    session.close_window(window)
    wait_for(lambda: not session.window_ids(), message="the window to close")
    time.sleep(1)
    assert app.running()
    second = session.launch(name="second")
    assert second.wait(20) == 0
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="a new window on the home page")
    assert len(session.window_ids()) == 1
    app.stop()


def test_registers_on_the_session_bus_under_its_id(session):
    app = session.launch()
    wait_for(lambda: session.bus_has_owner("app.tarnu.Mail"), message="the application's bus name")
    app.stop()


def test_a_crashed_page_is_loaded_again(session):
    import os
    import signal
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    before = len(session.requests())
    victims = wait_for(session.web_processes, message="the page's web process")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    wait_for(lambda: len(session.requests()) > before, message="the page loaded again")
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page again")
    app.stop()


def test_cookies_and_site_storage_survive_a_restart(session):
    session.run_test("""
      document.cookie = 'session=kept; max-age=86400; path=/';
      localStorage.setItem('draft', 'kept too');
      __tarnuReport({type: 'test-result'});
    """, out="first.json")
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie,
                     draft: localStorage.getItem('draft')});
    """, out="second.json").json()
    assert "session=kept" in result["cookie"]
    assert result["draft"] == "kept too"
    assert (session.data / "tarnu-mail" / "cookies.sqlite").exists()


def test_session_cookies_survive_a_restart(session):
    # A web client's sign-in is a cookie without an expiry date; the engine alone would drop it.
    session.run_test("""
      document.cookie = 'sid=signed-in; path=/';
      setTimeout(() => __tarnuReport({type: 'test-result'}), 800);
    """, out="first.json")
    kept = session.data / "tarnu-mail" / "session-cookies.json"
    assert kept.exists()
    # A secret: readable by the user alone, and not in the engine's own storage file.
    assert kept.stat().st_mode & 0o777 == 0o600
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie});
    """, out="second.json").json()
    assert "sid=signed-in" in result["cookie"]


def test_sign_out_clears_cookies_and_site_data_and_reloads_home(session):
    session.run_test("""
      document.cookie = 'sid=signed-in; path=/';
      document.cookie = 'remember=me; max-age=86400; path=/';
      localStorage.setItem('draft', 'private');
      setTimeout(() => __tarnuReport({type: 'test-result'}), 800);
    """, out="first.json")
    app = session.launch_test(ROUTE_REPORTER + """
      addEventListener('load', () => {});
      __tarnuReport({type: 'test-log', line: 'ready ' + document.cookie});
      __tarnuReport({type: 'test-log', line: 'draft ' + localStorage.getItem('draft')});
    """)
    app.wait_for_log("draft private")
    before = len([r for r in session.requests() if r["path"] == "/"])
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    choose(session, "Tarnu Mail", "Sign Out and Clear Data\u2026")
    wait_for(lambda: "Sign Out" in dialog_buttons(session), message="the confirmation")
    assert session.atspi("press", "push button", "Sign Out")["done"]
    wait_for(lambda: len([r for r in session.requests() if r["path"] == "/"]) > before,
             message="the home route loaded again")
    wait_for(lambda: not (session.data / "tarnu-mail" / "session-cookies.json").exists(),
             message="the kept session cookies removed")
    app.stop()
    result = session.run_test("""
      __tarnuReport({type: 'test-result', cookie: document.cookie,
                     draft: localStorage.getItem('draft')});
    """, out="after.json").json()
    assert result == {"type": "test-result", "cookie": "", "draft": None}
