# SPDX-License-Identifier: GPL-3.0-or-later
"""The scripted test run (--run-test): the script goes into the first page once, its result is
written exactly and the program quits a second later, its log lines reach standard error whether
or not anyone reads it (all of them, in order, behind a slow reader); outside such a run a page
cannot end the program."""

import time

from desktop import wait_for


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


def log_numbers(lines, filler_length):
    """The numbers of the test's "line N xxx…" lines, in the order they arrived, each checked
    whole."""
    numbers = []
    for line in lines:
        if line.startswith("line "):
            _, number, filler = line.split(" ")
            assert filler == "x" * filler_length(int(number)), line[:80]
            numbers.append(int(number))
    return numbers


def dropped_notice(count):
    return (f"tarnu-mail: {count} {'line was' if count == 1 else 'lines were'} dropped here: "
            "standard error was full for too long")


def test_a_standard_error_that_nobody_reads_never_stops_the_program(notifying_session):
    session = notifying_session
    # More than the program keeps for a reader that has stopped (16 MiB), with lines both shorter
    # and longer than the pipe's atomic write. The page keeps its message handler, so that the
    # garbage collector cannot swap it for one that bypasses the bridge while the test waits.
    app = session.launch_test("""
      const handler = window.webkit.messageHandlers.TarnuNative;
      const post = (message) => handler.postMessage(JSON.stringify(message));
      for (let i = 0; i < 2000; i++)
        post({type: 'test-log', line: 'line ' + i + ' ' + 'x'.repeat(i % 10 ? 200 : 100000)});
      post({type: 'notify', title: 'After the log'});
      const flag = async (name) => (await (await fetch('/__flag?name=' + name)).text()) === 'yes';
      const pause = () => new Promise(resolve => setTimeout(resolve, 100));
      (async () => {
        while (!await flag('reading')) await pause();
        post({type: 'test-log', line: 'after reading'});
      })();
    """, unread_stderr=True)
    [notification] = wait_for(session.notifications, 30, message="the notification after the log")
    assert notification["summary"] == "After the log"
    app.read_stderr()
    session.server_get("/__flag?name=reading&value=yes")
    app.wait_for_log("after reading")
    lines = app.stderr().splitlines()
    # The lines that waited came whole and in order; where the rest was dropped, one line says
    # how many, and the line posted once the reader read comes after it.
    numbers = log_numbers(lines, lambda n: 200 if n % 10 else 100000)
    assert numbers == list(range(len(numbers))) and 1000 < len(numbers) < 2000
    notice = dropped_notice(2000 - len(numbers))
    ours = [line for line in lines if line.startswith("line ") or line.startswith("tarnu-mail:")
            or line == "after reading"]
    assert ours[len(numbers):] == [notice, "after reading"]
    app.stop()


def test_a_slow_reader_of_standard_error_gets_every_line_while_the_program_answers(session):
    # A thousand lines of 1 KB at once: far more than the pipe holds, read at about 200 KB/s.
    app = session.launch_test("""
      const handler = window.webkit.messageHandlers.TarnuNative;
      const post = (message) => handler.postMessage(JSON.stringify(message));
      for (let i = 0; i < 1000; i++)
        post({type: 'test-log', line: 'line ' + i + ' ' + 'x'.repeat(1000)});
      post({type: 'test-log', line: 'last'});
    """, unread_stderr=True)
    app.read_stderr(bite=4096, pause=0.02)
    wait_for(lambda: "line 0 " + "x" * 1000 in app.stderr().splitlines(), 30,
             message="the first line")
    started = time.monotonic()
    answers = []
    # While lines still wait for the reader, the program answers on the bus from its main loop.
    while "last" not in app.stderr().splitlines():
        answers.append(session.program_call_time())
        time.sleep(0.05)
        assert time.monotonic() - started < 60, "the lines never all arrived"
    assert time.monotonic() - started > 2, "the reader was not slow: nothing waited"
    assert len(answers) > 20 and max(answers) < 0.1, answers
    lines = app.stderr().splitlines()
    assert log_numbers(lines, lambda n: 1000) == list(range(1000))
    assert not any(line.startswith("tarnu-mail:") for line in lines)
    app.stop()


def test_glib_warnings_wait_behind_the_log_instead_of_stopping_the_program(notifying_session):
    session = notifying_session
    session.install_desktop_entry()
    # Where the desktop keeps the default programs, a folder: making Tarnu Mail the default mail
    # program fails, and the program says so with a GLib warning each time it is asked.
    mimeapps = session.config / "mimeapps.list"
    mimeapps.unlink()
    mimeapps.mkdir()
    app = session.launch_test("""
      const handler = window.webkit.messageHandlers.TarnuNative;
      const post = (message) => handler.postMessage(JSON.stringify(message));
      for (let i = 0; i < 300; i++)
        post({type: 'test-log', line: 'line ' + i + ' ' + 'x'.repeat(1000)});
      post({type: 'notify', title: 'After the log'});
    """, unread_stderr=True)
    wait_for(session.notifications, 30, message="the notification after the log")
    from gi.repository import Gio, GLib
    for _ in range(20):
        started = time.monotonic()
        session.bus().call_sync(
            "app.tarnu.Mail", "/app/tarnu/Mail", "org.gtk.Actions", "Activate",
            GLib.Variant("(sava{sv})", ("make-default-mail-program", [], {})), None,
            Gio.DBusCallFlags.NONE, 5000, None)
        assert time.monotonic() - started < 1
    app.read_stderr()
    warning = "Could not make Tarnu Mail the default mail program"
    wait_for(lambda: app.stderr().count(warning) == 20, 30,
             message=lambda: "the warnings; stderr:\n" + app.stderr()[-2000:])
    lines = app.stderr().splitlines()
    assert log_numbers(lines, lambda n: 1000) == list(range(300))
    # Through the same writer as the log, in the order they came: after every line before them.
    last_line = lines.index("line 299 " + "x" * 1000)
    assert all(index > last_line for index, line in enumerate(lines) if warning in line)
    app.stop()


def test_test_result_outside_a_test_run_is_ignored(session):
    # An ordinary run: a page posting a result must not end the user's mail program.
    session.write_settings(server=session.server + "/post-result")
    app = session.launch()
    # The page says "posted" after its result. Messages are handled in order, so the result has
    # been handled by then, and a test run would have written its output file at once.
    app.wait_for_log("posted")
    assert not (session.work / "out.json").exists()
    # A test run quits by a timer, one second after its result: no event can show that a timer
    # has not fired before its time, so the test waits that second out, and then some.
    time.sleep(1.5)
    session.program_answer_time()
    assert app.running()
    app.stop()


def test_unreadable_script_still_writes_a_posted_result(session):
    # Without a script nothing is injected, but the output path is set: a result the page posts
    # is written and the program quits.
    session.write_settings(server=session.server + "/post-result")
    app = session.launch("--run-test", session.work / "missing.js", "out.json")
    app.wait(40)
    assert (session.work / "out.json").exists()


def test_script_is_injected_once(session):
    # A page that logs "posted" once it has loaded, and each key pressed in it.
    session.write_settings(server=session.server + "/post-log")
    app = session.launch_test("""
    __tarnuReport({type: 'test-log', line: 'injected'});
    if (!sessionStorage.getItem('reloaded')) {
      sessionStorage.setItem('reloaded', '1');
      location.reload();
    }
    """)
    app.wait_for_log("injected")
    # The reloaded page says "posted" after the engine has told the program that it has loaded,
    # when the program would put the script into it. A key pressed after that reaches the page
    # after such a script, whose line would then come before the key's.
    wait_for(lambda: app.stderr().splitlines().count("posted") == 2, message="the reloaded page")
    assert [r["path"] for r in session.requests()].count("/post-log/") == 2
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "x")
    app.wait_for_log("key x")
    assert app.stderr().splitlines().count("injected") == 1
    app.stop()
