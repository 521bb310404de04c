#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tarnu Mail against the floor launcher and Chromium's app window.

Every contender is started in turn (Tarnu Mail, floor, Chromium, Tarnu Mail, ...) under one
private X server and one private D-Bus session that this script starts itself, each run with fresh,
empty home and XDG directories, and each loads the same pages of the local test web client. For
every contender the script measures start-up, the memory and CPU of its whole process tree until it
goes quiet, a second window of the same page, the CPU it uses when idle and the memory it keeps
after a soak of navigations, and prints one table with the ratios to Chromium.

Run it from the top of the work tree as: python3 bench/app_window.py --rounds 5
"""

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from startup_memory import (  # noqa: E402
    BUILD, HTTP, ROOT, BenchError, Surroundings, alive, clean_environment, end_tree, ensure_floor,
    log_tail, process_name, pss_kib, read_stat, read_line)

CHROMIUM = "chromium"
CHROMIUM_PACKAGE = "chromium"
CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--window-size=1320,860"]
SAMPLE_INTERVAL_S = 0.1
QUIET_WINDOW_S = 1.0
QUIET_CPU_S = 0.1  # < 0.1 core over the 1 s window
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
XDG_NAMES = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")
PROBE_SOURCE = ROOT / "bench" / "x_probe.cpp"
# The bench page's header, the first thing it paints, and how often the screen is read for it.
PAGE_HEADER_COLOUR = "6d5bff"
PAINT_INTERVAL_MS = 20
# Where a program's first window goes before its second opens: all but a corner off the screen.
OUT_OF_THE_WAY = ("1900", "1060")
# How long the program may take to end its web processes once its last window has closed.
NO_WINDOW_TIMEOUT_S = 15.0
TRACE_PREFIX = "tarnu-trace "


# ----------------------------------------------------------------------------------------------
# The process tree of one run, followed over time


def process_kind(pid):
    """The program a process runs, with Chromium's process type: "WebKitWebProcess",
    "chromium:renderer". Chromium rewrites its command line as one text with spaces."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read().decode("utf-8", "replace").split("\0")
    except OSError:
        return None
    words = arguments[0].split(" ") if len(arguments) <= 2 else arguments
    if not words or not words[0]:
        return process_name(pid)
    name = os.path.basename(words[0])
    for word in words + arguments:
        if word.startswith("--type="):
            return f"{name}:{word[len('--type='):]}"
    return name


def private_dirty_kib(pid):
    """Memory the process has written and shares with no other (Private_Dirty) in KiB, or None.

    Unlike PSS it does not move when other programs on the machine start or end that map the
    same libraries, so it shows what the program itself keeps."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            return sum(int(line.split()[1]) for line in rollup
                       if line.startswith("Private_Dirty:"))
    except OSError:
        return None


def cpu_seconds(pid):
    """User and system time of a process so far, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("utf-8", "replace")
    except OSError:
        return None
    fields = text[text.rfind(")") + 2:].split()
    # Fields 14 and 15 of stat(5), counted from the state as field 3.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


class Tree:
    """The program's processes: its descendants, and any process that names the run's own
    directory on its command line (Chromium starts its crash handler outside its own tree).

    CPU time is kept per process as the most seen, so a process that has ended still counts with
    what it used up to its last sample."""

    def __init__(self, root_pid, marker):
        self.root = root_pid
        self.marker = marker.encode()
        self.cpu = {}
        self.names = {}
        self._outsiders = {}

    def pids(self):
        children = {}
        outsiders = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            stat = read_stat(pid)
            if stat is None or stat[1] == "Z":
                continue
            children.setdefault(stat[0], []).append(pid)
            if pid not in self._outsiders:
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                        self._outsiders[pid] = self.marker in cmdline.read()
                except OSError:
                    self._outsiders[pid] = False
            if self._outsiders[pid]:
                outsiders.append(pid)
        found = set()
        pending = [self.root, *outsiders]
        while pending:
            pid = pending.pop()
            if pid in found:
                continue
            stat = read_stat(pid)
            if stat is None or stat[1] == "Z":
                continue
            found.add(pid)
            pending.extend(children.get(pid, []))
        return sorted(found)

    def sample(self):
        """The time and the CPU-seconds the tree has used so far."""
        for pid in self.pids():
            used = cpu_seconds(pid)
            if used is None:
                continue
            self.cpu[pid] = max(self.cpu.get(pid, 0.0), used)
            # A process may exec another program after it was first seen (a launcher script).
            self.names[pid] = process_kind(pid) or self.names.get(pid, "?")
        return time.monotonic(), sum(self.cpu.values())

    def cpu_by_kind(self):
        kinds = {}
        for pid, used in self.cpu.items():
            name = self.names.get(pid, "?")
            kinds[name] = kinds.get(name, 0.0) + used
        return kinds

    def start_times(self):
        """For each kind of process in the tree now, when the first of them started, in
        milliseconds after the root (the kernel's start times, to a clock tick)."""
        def ticks(pid):
            try:
                with open(f"/proc/{pid}/stat", "rb") as stat:
                    text = stat.read().decode("utf-8", "replace")
            except OSError:
                return None
            return int(text[text.rfind(")") + 2:].split()[19])

        root = ticks(self.root)
        kinds = {}
        for pid in self.pids():
            started = ticks(pid)
            name = process_kind(pid) or self.names.get(pid, "?")
            if started is None or root is None or pid == self.root:
                continue
            at = (started - root) * 1000 / CLOCK_TICKS
            kinds[name] = min(kinds.get(name, at), at)
        return kinds

    def kinds(self):
        return {process_kind(pid) for pid in self.pids()}

    def private_dirty(self):
        """Private dirty memory in MiB of the whole tree now."""
        return sum(filter(None, (private_dirty_kib(pid) for pid in self.pids()))) / 1024

    def pss(self):
        """PSS in MiB of the whole tree now, and the same by kind of process."""
        kinds = {}
        for pid in self.pids():
            kib = pss_kib(pid)
            if kib is None:
                continue
            name = process_kind(pid) or self.names.get(pid, "?")
            kinds[name] = kinds.get(name, 0) + kib / 1024
        return sum(kinds.values()), kinds

    def wait_quiet(self, since, timeout):
        """Waits until the tree has used less than 0.1 CPU-second over one second, counting from
        `since`. Returns the moment the quiet second began and the CPU-seconds used until then,
        or (None, CPU-seconds so far) when the tree is still busy after `timeout` seconds."""
        history = []
        deadline = since + timeout
        while True:
            now, used = self.sample()
            # The window that ends with this sample starts at the latest sample at least a whole
            # window back, and never before `since`.
            starts = [entry for entry in history if since <= entry[0] <= now - QUIET_WINDOW_S]
            if starts and used - starts[-1][1] < QUIET_CPU_S:
                return starts[-1]
            history.append((now, used))
            history = [entry for entry in history if entry[0] >= now - 2 * QUIET_WINDOW_S]
            if now > deadline:
                return None, used
            time.sleep(SAMPLE_INTERVAL_S)


# ----------------------------------------------------------------------------------------------
# Contenders


class Contender:
    """One program as the bench starts it: how it is told which page to load, and how it opens a
    second window of that page."""

    def __init__(self, key, title, kind, binary, env=None):
        self.key = key
        self.title = title
        self.kind = kind  # "tarnu", "floor" or "chromium"
        self.binary = binary
        self.env = env or {}
        self.main_runs = []
        self.soak_runs = []

    def command(self, url, directory):
        if self.kind == "tarnu":
            return [str(self.binary)]
        if self.kind == "floor":
            return [str(self.binary), url]
        command = [str(self.binary), f"--app={url}",
                   f"--user-data-dir={directory / 'chromium-profile'}", *CHROMIUM_FLAGS]
        # Chromium refuses to start its sandbox as root; anyone else keeps it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        return command

    def shown_command(self):
        """The command with placeholders for what each run fills in."""
        if self.kind == "tarnu":
            prefix = [f"{name}={value}" for name, value in self.env.items()]
            return shlex.join([*prefix, str(self.binary)]) + "  (server= in settings.ini)"
        command = self.command("URL", Path("RUN"))
        return shlex.join([*(f"{n}={v}" for n, v in self.env.items()), *command])


def run_environment(surroundings, directory, contender):
    env = clean_environment()
    for name in XDG_NAMES:
        path = directory / name.lower()
        path.mkdir(mode=0o700)
        env[name] = str(path)
    env["DISPLAY"] = surroundings.display
    env["DBUS_SESSION_BUS_ADDRESS"] = surroundings.bus_address
    env["GDK_BACKEND"] = "x11"
    if contender.kind == "tarnu" and surroundings.trace:
        env["TARNU_TRACE_STARTUP"] = "1"
    env.update(contender.env)
    return env


def beacon_count(surroundings, name):
    with HTTP.open(surroundings.origin + "/__beacons", timeout=10) as response:
        entries = json.loads(response.read())
    return sum(1 for entry in entries if entry.get("name") == name)


def set_flag(surroundings, name, value):
    with HTTP.open(f"{surroundings.origin}/__flag?name={name}&value={value}",
                   timeout=10) as response:
        response.read()


def wait_beacon(surroundings, name, before, process, title, log_path, timeout):
    deadline = time.monotonic() + timeout
    while True:
        time.sleep(0.01)
        if beacon_count(surroundings, name) > before:
            return time.monotonic()
        if process.poll() is not None:
            raise BenchError(f"{title} exited with status {process.returncode} before the page "
                             f"reported {name!r}\n{log_tail(log_path)}")
        if time.monotonic() > deadline:
            raise BenchError(f"{title}: the page did not report {name!r} within {timeout:.0f} s"
                             f"\n{log_tail(log_path)}")


def ensure_probe(binary):
    """Builds the X probe when it is missing or older than its source."""
    if binary.exists() and binary.stat().st_mtime >= PROBE_SOURCE.stat().st_mtime:
        return
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "x11"], check=True,
                           capture_output=True, text=True).stdout.split()
    binary.parent.mkdir(parents=True, exist_ok=True)
    command = ["g++", "-std=c++20", "-O2", "-o", str(binary), str(PROBE_SOURCE), *flags]
    print("Building the X probe:", shlex.join(command), flush=True)
    subprocess.run(command, check=True)


class PaintProbe:
    """Reads the screen every PAINT_INTERVAL_MS until a window that was not there at the start
    shows the bench page's header: the first frame a user sees of the page."""

    def __init__(self, binary, env, timeout):
        self.process = subprocess.Popen(
            [str(binary), "first-paint", PAGE_HEADER_COLOUR, str(PAINT_INTERVAL_MS),
             str(timeout)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        line = read_line(self.process.stdout, 20, "the X probe")
        if line != "ready":
            raise BenchError(f"the X probe printed {line!r} instead of 'ready'")

    def result(self, timeout):
        """The time of the first frame with the page (script's clock), or None."""
        try:
            line = read_line(self.process.stdout, timeout, "the X probe")
        except BenchError:
            line = "none"
        finally:
            self.process.kill()
            self.process.wait()
        return None if line == "none" else float(line)


def server_clock_offset(surroundings):
    """What to add to the test server's times to have them on the script's clock, to a local
    request's round trip."""
    before = time.monotonic()
    with HTTP.open(surroundings.origin + "/__beacon?name=clock", timeout=10) as response:
        response.read()
    after = time.monotonic()
    with HTTP.open(surroundings.origin + "/__beacons", timeout=10) as response:
        entries = json.loads(response.read())
    server = [entry["time"] for entry in entries if entry.get("name") == "clock"][-1]
    return (before + after) / 2 - server


def page_requests(surroundings, after):
    """Times (script's clock) of the requests for the bench page that reached the server after
    `after`."""
    with HTTP.open(surroundings.origin + "/__requests", timeout=10) as response:
        entries = json.loads(response.read())
    times = [entry["time"] + surroundings.clock_offset for entry in entries
             if entry.get("path") in ("/bench", "/bench/")]
    return sorted(at for at in times if at >= after)


def read_trace(log_path):
    """The program's own phases from its standard error: [(milliseconds since exec, phase)]."""
    phases = []
    try:
        text = Path(log_path).read_text(errors="replace")
    except OSError:
        return phases
    for line in text.splitlines():
        if not line.startswith(TRACE_PREFIX):
            continue
        words = line[len(TRACE_PREFIX):].split()
        if len(words) == 2:
            try:
                phases.append((float(words[0]), words[1]))
            except ValueError:
                pass
    return phases


class Run:
    """One start of one contender, ended when leaving the `with` block."""

    def __init__(self, contender, surroundings, page_path):
        self.contender = contender
        self.surroundings = surroundings
        self.directory = Path(tempfile.mkdtemp(prefix=f"tarnu-bench-{contender.key}-"))
        self.env = run_environment(surroundings, self.directory, contender)
        server = surroundings.origin + page_path
        self.url = server + "/#/"
        if contender.kind == "tarnu":
            settings = self.directory / "xdg_config_home" / "tarnu-mail" / "settings.ini"
            settings.parent.mkdir()
            settings.write_text(f"[settings]\nserver={server}\n")
        self.log_path = self.directory / "program.log"
        self.process = None
        self.extra = []
        self.probe_binary = surroundings.probe

    def __enter__(self):
        return self

    def start(self, timeout):
        """Starts the program; returns the moment it was started, the moment the page's load
        event reached the server, and the probe that waits for the page's first paint."""
        before = beacon_count(self.surroundings, "loaded")
        self.log = open(self.log_path, "ab")
        probe = PaintProbe(self.probe_binary, self.env, timeout)
        started = time.monotonic()
        self.process = subprocess.Popen(
            self.contender.command(self.url, self.directory), env=self.env,
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, start_new_session=True)
        self.tree = Tree(self.process.pid, str(self.directory))
        self.tree.sample()
        loaded = self.wait_beacon("loaded", before, timeout)
        return started, loaded, probe

    def wait_beacon(self, name, before, timeout):
        return wait_beacon(self.surroundings, name, before, self.process, self.contender.title,
                           self.log_path, timeout)

    def second_window(self, timeout):
        """Opens a second window of the page: Tarnu Mail and the floor as a pop-up opened by the
        page, Chromium by running its command again. Returns the moment it was asked for and the
        moment the second page reported its load event."""
        before = beacon_count(self.surroundings, "loaded")
        # The second window opens where the first is; were the first still there, the new window
        # would show its pixels until it paints its own.
        self.x_probe("move", str(self.process.pid), *OUT_OF_THE_WAY)
        probe = PaintProbe(self.probe_binary, self.env, timeout)
        asked = time.monotonic()
        if self.contender.kind == "chromium":
            self.start_again()
        else:
            set_flag(self.surroundings, "popup", "1")
        return asked, self.wait_beacon("loaded", before, timeout), probe

    def start_again(self):
        """Runs the program's command once more, as a launcher does for a program that runs."""
        self.extra.append(subprocess.Popen(
            self.contender.command(self.url, self.directory), env=self.env,
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, start_new_session=True))

    def x_probe(self, *arguments):
        """Runs the X probe; returns how many windows it acted on."""
        result = subprocess.run([str(self.probe_binary), *arguments], env=self.env,
                                capture_output=True, text=True, check=True)
        return int(result.stdout.strip() or 0)

    def close_windows(self):
        """Asks every window of the program to close, as the window manager's close button."""
        if self.x_probe("close", str(self.process.pid)) == 0:
            raise BenchError(f"{self.contender.title} has no window to close")

    def wait_without(self, kind, timeout):
        """Waits until no process of `kind` is left in the tree; returns whether none is."""
        deadline = time.monotonic() + timeout
        while kind in self.tree.kinds():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def __exit__(self, *exception):
        try:
            if self.process is not None:
                tree = self.tree.pids()
                end_tree(self.process, tree)
                for process in self.extra:
                    end_tree(process)
                leftovers = [pid for pid in tree if alive(pid)]
                if leftovers and exception[0] is None:
                    raise BenchError(f"{self.contender.title} left processes running after "
                                     f"SIGKILL: {leftovers}")
        finally:
            if self.process is not None:
                self.log.close()
            shutil.rmtree(self.directory, ignore_errors=True)


def main_run(contender, surroundings, args):
    """Start-up, quiet, memory once quiet, and the second window."""
    set_flag(surroundings, "popup", "")
    with Run(contender, surroundings, surroundings.page_path) as run:
        started, loaded, probe = run.start(args.timeout)
        quiet, cpu = run.tree.wait_quiet(loaded, args.quiet_timeout)
        painted = probe.result(args.timeout)
        pss, pss_kinds = run.tree.pss()
        private_dirty = run.tree.private_dirty()
        cpu_kinds = run.tree.cpu_by_kind()
        started_kinds = run.tree.start_times()
        requested = page_requests(surroundings, started)
        asked, shown, probe = run.second_window(args.timeout)
        second_quiet, _ = run.tree.wait_quiet(shown, args.quiet_timeout)
        second_painted = probe.result(args.timeout)
        second_pss, second_kinds = run.tree.pss()
        second_requested = page_requests(surroundings, asked)
        trace = read_trace(run.log_path)

        def since(moment, base):
            return None if moment is None else (moment - base) * 1000

        # The phases of the start and of the second window, in milliseconds after the start and
        # after the ask: the program's own (its trace) and those seen from outside.
        asked_ms = since(asked, started)
        start_phases = {f"{kind} started": at for kind, at in started_kinds.items()}
        start_phases.update({
            "page requested (server)": since(requested[0] if requested else None, started),
            "load event (server)": since(loaded, started),
            "first paint (screen)": since(painted, started),
        })
        second_phases = {
            "page requested (server)": since(second_requested[0] if second_requested else None,
                                             asked),
            "load event (server)": since(shown, asked),
            "first paint (screen)": since(second_painted, asked),
        }
        for at, phase in trace:
            if at < asked_ms:
                start_phases.setdefault(phase, at)
            else:
                second_phases.setdefault(phase, at - asked_ms)
        result = {
            "startup_s": loaded - started,
            "quiet_after_load_s": None if quiet is None else quiet - loaded,
            "cpu_until_quiet_s": cpu,
            "cpu_by_process_s": cpu_kinds,
            "pss_mib": pss,
            "pss_by_process_mib": pss_kinds,
            "private_dirty_mib": private_dirty,
            "second_window_s": shown - asked,
            "second_window_quiet": second_quiet is not None,
            "second_window_added_mib": second_pss - pss,
            "second_window_added_by_process_mib": {
                name: second_kinds.get(name, 0) - pss_kinds.get(name, 0)
                for name in set(second_kinds) | set(pss_kinds)},
            "first_paint_s": None if painted is None else painted - started,
            "second_window_paint_s": None if second_painted is None else second_painted - asked,
            "start_phases_ms": start_phases,
            "second_window_phases_ms": second_phases,
        }
        if contender.kind == "tarnu":
            result.update(no_window(run, args))
        return result


def no_window(run, args):
    """Closes every window, waits for the web processes to end and the tree to go quiet, reads
    its PSS; then starts the program again, as its launcher does, and times the page's load."""
    run.close_windows()
    closed = time.monotonic()
    ended = run.wait_without("WebKitWebProcess", NO_WINDOW_TIMEOUT_S)
    run.tree.wait_quiet(time.monotonic(), args.quiet_timeout)
    pss, kinds = run.tree.pss()
    result = {
        "no_window_web_process_ended": ended,
        "no_window_ended_s": time.monotonic() - closed if ended else None,
        "no_window_pss_mib": pss,
        "no_window_pss_by_process_mib": kinds,
    }
    before = beacon_count(run.surroundings, "loaded")
    probe = PaintProbe(run.probe_binary, run.env, args.timeout)
    asked = time.monotonic()
    run.start_again()
    shown = run.wait_beacon("loaded", before, args.timeout)
    painted = probe.result(args.timeout)
    result["reopen_s"] = shown - asked
    result["reopen_paint_s"] = None if painted is None else painted - asked
    return result


def soak_run(contender, surroundings, args):
    """Idle CPU on the web client's home route, then the memory kept after the soak."""
    set_flag(surroundings, "soak", "")
    with Run(contender, surroundings, "/soak") as run:
        started, loaded, probe = run.start(args.timeout)
        quiet, _ = run.tree.wait_quiet(loaded, args.quiet_timeout)
        probe.result(0)
        result = {"quiet_before_soak": quiet is not None}
        if args.idle > 0:
            begin, begin_cpu = run.tree.sample()
            time.sleep(args.idle)
            end, end_cpu = run.tree.sample()
            result["idle_cores"] = (end_cpu - begin_cpu) / (end - begin)
        before, before_kinds = run.tree.pss()
        before_private = run.tree.private_dirty()
        if args.soak > 0:
            count = beacon_count(surroundings, "soaked")
            set_flag(surroundings, "soak", str(args.soak))
            done = run.wait_beacon("soaked", count, args.soak_timeout)
            run.tree.wait_quiet(done, args.quiet_timeout)
            after, after_kinds = run.tree.pss()
            after_private = run.tree.private_dirty()
            result.update({
                "soak_private_growth_percent": (after_private / before_private - 1) * 100,
                "soak_before_mib": before,
                "soak_after_mib": after,
                "soak_growth_percent": (after / before - 1) * 100,
                "soak_growth_by_process_mib": {
                    name: after_kinds.get(name, 0) - before_kinds.get(name, 0)
                    for name in set(after_kinds) | set(before_kinds)},
            })
        return result


# ----------------------------------------------------------------------------------------------
# Report

FIGURES = [
    # key, label, format, which runs
    ("startup_s", "start-up, exec → page load event (s)", "{:.3f}", "main"),
    ("first_paint_s", "first paint, exec → page on screen (s)", "{:.3f}", "main"),
    ("pss_mib", "PSS once quiet, whole tree (MiB)", "{:.0f}", "main"),
    ("private_dirty_mib", "private dirty memory once quiet (MiB)", "{:.0f}", "main"),
    ("cpu_until_quiet_s", "CPU from exec until quiet (CPU-s)", "{:.2f}", "main"),
    ("quiet_after_load_s", "load event → quiet (s)", "{:.2f}", "main"),
    ("second_window_s", "second window: ask → load event (s)", "{:.3f}", "main"),
    ("second_window_paint_s", "second window: ask → page on screen (s)", "{:.3f}", "main"),
    ("second_window_added_mib", "second window: added PSS (MiB)", "{:+.0f}", "main"),
    ("no_window_pss_mib", "no window: PSS of the tree (MiB)", "{:.0f}", "main"),
    ("no_window_ended_s", "no window: last close → web process gone (s)", "{:.2f}", "main"),
    ("reopen_s", "reopened: start → page load event (s)", "{:.3f}", "main"),
    ("reopen_paint_s", "reopened: start → page on screen (s)", "{:.3f}", "main"),
    ("idle_cores", "idle on the home route (cores)", "{:.4f}", "soak"),
    ("soak_before_mib", "soak: PSS before (MiB)", "{:.0f}", "soak"),
    ("soak_after_mib", "soak: PSS after (MiB)", "{:.0f}", "soak"),
    ("soak_growth_percent", "soak: PSS growth (%)", "{:+.1f}", "soak"),
    ("soak_private_growth_percent", "soak: private dirty growth (%)", "{:+.1f}", "soak"),
]


def median(contender, key, which):
    runs = contender.main_runs if which == "main" else contender.soak_runs
    values = [run.get(key) for run in runs if key in run]
    if not values:
        return None
    if any(value is None for value in values):
        # A run that never went quiet: the figure is only known to exceed the time-out.
        return None if sum(value is None for value in values) * 2 >= len(values) else \
            statistics.median(value for value in values if value is not None)
    return statistics.median(values)


def median_by_kind(runs, key):
    kinds = {}
    for run in runs:
        for name in run.get(key, {}):
            kinds.setdefault(name, [])
    for run in runs:
        for name in kinds:
            kinds[name].append(run.get(key, {}).get(name, 0))
    return {name: statistics.median(values) for name, values in sorted(kinds.items())}


def print_table(contenders, reference, args):
    columns = [contender.title for contender in contenders]
    width = max(14, *(len(title) + 9 for title in columns))
    print()
    if reference is None:
        print(f"Medians over {args.rounds} round(s); no Chromium, so no ratios")
    else:
        print(f"Medians over {args.rounds} round(s); ratio to {reference.title} in parentheses")
    print(f"{'figure':<40}" + "".join(f"{title:>{width}}" for title in columns))
    for key, label, form, which in FIGURES:
        if which == "soak" and not any(key in run for c in contenders for run in c.soak_runs):
            continue
        cells = []
        base = median(reference, key, which) if reference else None
        for contender in contenders:
            value = median(contender, key, which)
            if value is None:
                limit = args.quiet_timeout
                cells.append(f"> {limit:.0f}" if key == "quiet_after_load_s" else "—")
                continue
            text = form.format(value)
            if (reference is not None and contender is not reference and base
                    and not key.endswith("growth_percent")):
                text += f" ({value / base:.2f}×)"
            cells.append(text)
        print(f"{label:<40}" + "".join(f"{cell:>{width}}" for cell in cells))


def print_phases(contenders):
    """The phase tables: for each contender, the median time of each phase of the start (after
    exec) and of the second window (after the ask), in the order they come."""
    for key, title in (("start_phases_ms", "start, ms after exec"),
                       ("second_window_phases_ms", "second window, ms after the ask")):
        for contender in contenders:
            runs = [run[key] for run in contender.main_runs if key in run]
            if not runs:
                continue
            names = {name for phases in runs for name in phases}
            rows = []
            for name in names:
                values = [phases[name] for phases in runs if phases.get(name) is not None]
                if values:
                    rows.append((statistics.median(values), min(values), max(values),
                                 len(values), name))
            print()
            print(f"{contender.title}: {title} (median, min–max over the runs that have it)")
            for middle, low, high, count, name in sorted(rows):
                runs_note = "" if count == len(runs) else f"  ({count} of {len(runs)} runs)"
                print(f"  {middle:8.0f}  {low:6.0f}–{high:<6.0f}  {name}{runs_note}")


def print_details(contenders):
    for contender in contenders:
        print()
        print(f"{contender.title}: {contender.shown_command()}")
        for key, label in (("pss_by_process_mib", "PSS once quiet (MiB)"),
                           ("cpu_by_process_s", "CPU until quiet (CPU-s)"),
                           ("second_window_added_by_process_mib", "second window added (MiB)")):
            kinds = median_by_kind(contender.main_runs, key)
            print(f"  {label}: " + ", ".join(f"{n} {v:.1f}" for n, v in kinds.items()))
        if any("no_window_pss_by_process_mib" in run for run in contender.main_runs):
            kinds = median_by_kind(contender.main_runs, "no_window_pss_by_process_mib")
            print("  no window (MiB): " + ", ".join(f"{n} {v:.1f}" for n, v in kinds.items()))
        if contender.soak_runs and "soak_growth_by_process_mib" in contender.soak_runs[0]:
            kinds = median_by_kind(contender.soak_runs, "soak_growth_by_process_mib")
            print("  soak growth (MiB): " + ", ".join(f"{n} {v:+.1f}" for n, v in kinds.items()))


# ----------------------------------------------------------------------------------------------


def install_chromium():
    """Installs Debian's Chromium, the reference of the table, with apt-get (through sudo when
    not root), saying so first. Returns its path, or None when it could not be installed."""
    command = ["apt-get", "install", "-y", "--no-install-recommends", CHROMIUM_PACKAGE]
    if os.geteuid() != 0:
        if shutil.which("sudo") is None:
            return None
        command.insert(0, "sudo")
    print(f"Chromium is not installed; the bench installs Debian's package "
          f"{CHROMIUM_PACKAGE!r} to set Tarnu Mail against it: {shlex.join(command)}", flush=True)
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env={**os.environ,
                                                         "DEBIAN_FRONTEND": "noninteractive"})
    if result.returncode != 0:
        print(f"Installing Chromium failed (status {result.returncode}):\n"
              f"{result.stderr.decode('utf-8', 'replace')[-2000:]}", file=sys.stderr)
        return None
    return shutil.which(CHROMIUM)


def parse_variant(words, tarnu):
    """NAME [binary=PATH] [VAR=VALUE ...]: Tarnu Mail once more, with another binary or more
    environment, measured in the same interleaved run."""
    name, *settings = words
    binary = tarnu
    env = {}
    for setting in settings:
        variable, equals, value = setting.partition("=")
        if not equals:
            raise SystemExit(f"--variant {name}: {setting!r} is not VAR=VALUE")
        if variable == "binary":
            binary = Path(value).resolve()
        else:
            env[variable] = value
    return Contender("tarnu-" + name, f"Tarnu {name}", "tarnu", binary, env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="measured rounds (default 5)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured rounds first (default 1)")
    parser.add_argument("--idle", type=float, default=60.0,
                        help="seconds of idle CPU measured on the home route; 0 skips it "
                             "(default 60)")
    parser.add_argument("--soak", type=int, default=200,
                        help="navigations of the soak; 0 skips it (default 200)")
    parser.add_argument("--no-soak-runs", action="store_true",
                        help="skip the runs on the web client (idle and soak) altogether")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds a page may take to load (default 60)")
    parser.add_argument("--quiet-timeout", type=float, default=30.0,
                        help="seconds to wait for the tree to go quiet (default 30)")
    parser.add_argument("--soak-timeout", type=float, default=600.0)
    parser.add_argument("--contenders", default="tarnu,floor,chromium",
                        help="which of tarnu, floor and chromium to run (default all three)")
    parser.add_argument("--variant", nargs="+", action="append", default=[],
                        metavar="WORD",
                        help="NAME [binary=PATH] [VAR=VALUE ...]: one more Tarnu Mail contender")
    parser.add_argument("--json", metavar="FILE", help="also write every figure to FILE")
    parser.add_argument("--tarnu", type=Path, default=BUILD / "tarnu-mail")
    parser.add_argument("--floor", type=Path, default=BUILD / "bench" / "floor-launcher")
    parser.add_argument("--chromium", default=CHROMIUM)
    parser.add_argument("--no-trace", action="store_true",
                        help="run Tarnu Mail without TARNU_TRACE_STARTUP=1 (no phases of its own)")
    parser.add_argument("--no-install", action="store_true",
                        help="leave Chromium out when it is missing instead of installing it")
    parser.add_argument("--server", type=Path, default=BUILD / "tarnu-test-server")
    args = parser.parse_args()
    if args.rounds < 1 or args.warmup < 0:
        parser.error("--rounds must be at least 1 and --warmup at least 0")
    invocation = shlex.join(["python3", *sys.argv])

    wanted = set(args.contenders.split(","))
    contenders = []
    if "tarnu" in wanted:
        if not os.access(args.tarnu, os.X_OK):
            print(f"{args.tarnu} does not exist; build it with: make build", file=sys.stderr)
            return 1
        contenders.append(Contender("tarnu-mail", "Tarnu Mail", "tarnu", args.tarnu.resolve()))
    for words in args.variant:
        contenders.append(parse_variant(words, args.tarnu.resolve()))
    if "floor" in wanted:
        if args.floor == BUILD / "bench" / "floor-launcher":
            ensure_floor(args.floor)
        contenders.append(Contender("floor", "Floor", "floor", args.floor.resolve()))
    reference = None
    if "chromium" in wanted:
        chromium = shutil.which(args.chromium)
        if chromium is None and args.chromium == CHROMIUM and not args.no_install:
            chromium = install_chromium()
        if chromium is None:
            print(f"Chromium ({args.chromium}) is not installed, so it is left out; "
                  f"Debian's package is {CHROMIUM_PACKAGE!r}.")
        else:
            reference = Contender("chromium", "Chromium --app", "chromium", Path(chromium))
            contenders.append(reference)

    surroundings = Surroundings(args.server.resolve(), "/bench")
    surroundings.probe = BUILD / "bench" / "x-probe"
    surroundings.trace = not args.no_trace
    ensure_probe(surroundings.probe)
    try:
        surroundings.start()
        surroundings.clock_offset = server_clock_offset(surroundings)
        print(f"Command: {invocation}")
        print(f"Display {surroundings.display}, private D-Bus session, test server "
              f"{surroundings.origin}; pages {surroundings.origin}/bench/#/ and "
              f"{surroundings.origin}/soak/#/")
        for number in range(args.warmup + args.rounds):
            warmup = number < args.warmup
            label = f"warm-up {number + 1}" if warmup else f"round {number - args.warmup + 1}"
            for contender in contenders:
                run = main_run(contender, surroundings, args)
                quiet = run["quiet_after_load_s"]

                def seconds(key):
                    value = run.get(key)
                    return "  —  " if value is None else f"{value:5.3f}"

                no_window = (f"  no window {run['no_window_pss_mib']:4.0f} MiB"
                             f"{'' if run['no_window_web_process_ended'] else ' (web kept)'}"
                             f" reopen {seconds('reopen_s')} s"
                             if "no_window_pss_mib" in run else "")
                print(f"  {label:>10}  {contender.title:<16} start-up {run['startup_s']:5.3f} s "
                      f"paint {seconds('first_paint_s')} s  quiet {'>' if quiet is None else ''}"
                      f"{args.quiet_timeout if quiet is None else quiet:5.2f} s  "
                      f"CPU {run['cpu_until_quiet_s']:5.2f} s  PSS {run['pss_mib']:4.0f} MiB  "
                      f"second {run['second_window_s']:5.3f} s paint "
                      f"{seconds('second_window_paint_s')} s "
                      f"{run['second_window_added_mib']:+4.0f} MiB{no_window}"
                      f"{'  (not counted)' if warmup else ''}", flush=True)
                if not warmup:
                    contender.main_runs.append(run)
            if args.no_soak_runs or warmup:
                continue
            for contender in contenders:
                run = soak_run(contender, surroundings, args)
                idle = f"idle {run['idle_cores']:.4f} cores  " if "idle_cores" in run else ""
                soak = (f"soak {run['soak_before_mib']:.0f} → {run['soak_after_mib']:.0f} MiB "
                        f"({run['soak_growth_percent']:+.1f} %, private dirty "
                        f"{run['soak_private_growth_percent']:+.1f} %)") \
                    if "soak_growth_percent" in run else ""
                print(f"  {label:>10}  {contender.title:<16} {idle}{soak}", flush=True)
                contender.soak_runs.append(run)
    except BenchError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    finally:
        surroundings.stop()

    print_details(contenders)
    print_phases(contenders)
    print_table(contenders, reference, args)
    if args.json:
        Path(args.json).write_text(json.dumps({
            "command": invocation,
            "contenders": {c.key: {"title": c.title, "command": c.shown_command(),
                                   "main_runs": c.main_runs, "soak_runs": c.soak_runs}
                           for c in contenders},
        }, indent=2) + "\n")
        print(f"\nFigures written to {args.json}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
