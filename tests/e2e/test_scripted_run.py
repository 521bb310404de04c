# SPDX-License-Identifier: GPL-3.0-or-later
"""The scripted test run (--run-test): the script goes into the first page once, its result is
written exactly and the program quits a second later, its log lines reach standard error whether
or not anyone reads it; outside such a run a page cannot end the program."""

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
