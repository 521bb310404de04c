# SPDX-License-Identifier: GPL-3.0-or-later
"""What the program costs the machine: its web processes and the memory it keeps.

Timings stay in the benchmark (bench/app_window.py); these tests check what is not a timing: how
many web processes a window and its pop-up use, and that memory stays bounded over a long run of
navigations.
"""

import os
import time

from desktop import wait_for

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
QUIET_WINDOW_S = 1.0
QUIET_CPU_S = 0.1


def _stat_fields(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("utf-8", "replace")
    except OSError:
        return None
    # The command name may hold spaces and parentheses; the fields after it are plain.
    return text[text.rfind(")") + 2:].split()


def process_tree(root):
    """The program and every living process it started."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(int(entry))
            if fields and fields[0] != "Z":
                children.setdefault(int(fields[1]), []).append(int(entry))
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def program_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return os.path.basename(cmdline.read().split(b"\0", 1)[0].decode())
    except OSError:
        return ""


def web_processes(app):
    return [pid for pid in process_tree(app.process.pid)
            if program_name(pid) == "WebKitWebProcess"]


def tree_private_dirty_mib(app):
    """Memory the tree has written and shares with no other process. Unlike PSS it stays put when
    other programs that map the same libraries start or end on the machine."""
    total = 0
    for pid in process_tree(app.process.pid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += sum(int(line.split()[1]) for line in rollup
                             if line.startswith("Private_Dirty:"))
        except OSError:
            pass
    return total / 1024


def tree_cpu_s(app):
    used = 0
    for pid in process_tree(app.process.pid):
        fields = _stat_fields(pid)
        if fields:
            used += int(fields[11]) + int(fields[12])
    return used / CLOCK_TICKS


def wait_until_quiet(app, timeout):
    """Waits until the tree has used less than 0.1 CPU-second over one second."""
    samples = [(time.monotonic(), tree_cpu_s(app))]
    deadline = samples[0][0] + timeout
    while True:
        time.sleep(0.1)
        now, used = time.monotonic(), tree_cpu_s(app)
        starts = [sample for sample in samples if sample[0] <= now - QUIET_WINDOW_S]
        if starts and used - starts[-1][1] < QUIET_CPU_S:
            return
        assert now < deadline, f"the process tree was still busy {timeout} s on"
        samples.append((now, used))


def test_popup_shares_the_openers_web_process(session):
    # A page that scripts its pop-up needs the two in one web process; a pop-up with a web process
    # of its own would also cost the memory of a second engine.
    app = session.launch_test("""
      fetch('/__wait?name=open').then(() => window.open('/#/popup-target', '_blank'));
      fetch('/page?title=ready');
    """)
    wait_for(lambda: "title=ready" in page_signals(session), message="the page")
    before = web_processes(app)
    assert len(before) >= 1
    session.server_get("/__flag?name=open&value=1")
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up's window")
    wait_for(lambda: [r["path"] for r in session.requests()].count("/") == 2,
             message="the pop-up's page")
    assert web_processes(app) == before


def page_signals(session):
    """What the page has told the server through /page?title=…: the page's own messages to the
    program are not what these tests are about, so they keep out of its way."""
    return [request["query"] for request in session.requests() if request["path"] == "/page"]


def test_memory_stays_bounded_over_a_long_run_of_navigations(session):
    # A mail client goes back and forth between the inbox and its messages all day; whatever the
    # engine keeps per history entry must not add up.
    navigations = 100
    app = session.launch_test("""
      const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      fetch('/__wait?name=soak').then((reply) => reply.text()).then(async (count) => {
        for (let i = 0; i < Number(count); ++i) {
          location.hash = i % 2 === 0 ? '#/message/1' : '#/';
          await frame();
        }
        fetch('/page?title=soaked-' + history.length);
      });
      fetch('/page?title=ready');
    """)
    wait_for(lambda: "title=ready" in page_signals(session), message="the page")
    wait_until_quiet(app, 20)
    start = tree_private_dirty_mib(app)
    session.server_get(f"/__flag?name=soak&value={navigations}")
    # Every route change is a history entry of its own; the engine keeps up to 100 of them.
    signals = wait_for(lambda: [s for s in page_signals(session) if s.startswith("title=soaked-")],
                       120, message="the navigations")
    assert signals == ["title=soaked-100"]
    wait_until_quiet(app, 20)
    end = tree_private_dirty_mib(app)
    assert end < 1.5 * start, \
        f"{start:.0f} MiB of private memory before {navigations} navigations, {end:.0f} after"
