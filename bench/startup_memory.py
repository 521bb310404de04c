#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time and memory of Tarnu Mail against the floor launcher.

Both programs are started in turn (Tarnu Mail, floor, Tarnu Mail, floor, ...) under one private
X server and one private D-Bus session that this script starts itself, each with fresh, empty
home and XDG directories, and each loads the same page of the local test web client. For every
run the script records how long it took from starting the program until the page's load event
reached the test server, then, once the process tree has settled, the proportional set size
(PSS) summed over the program and every process it started.

Run it from anywhere as: python3 bench/startup_memory.py --rounds 5
"""

import argparse
import json
import os
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
FLOOR_SOURCE = ROOT / "bench" / "floor_launcher.cpp"

BEACON_NAME = "loaded"
POLL_INTERVAL_S = 0.010
SCREEN = "1920x1080x24"
TERM_GRACE_S = 5.0

# A request to the local test server must never go through a proxy named in the environment.
HTTP = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class BenchError(Exception):
    """A failure that ends the benchmark with a message instead of a traceback."""


# ----------------------------------------------------------------------------------------------
# Processes


def read_stat(pid):
    """The parent id and state of a process, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("utf-8", "replace")
    except OSError:
        return None
    # The command name may itself hold spaces and parentheses, so the fields are read after the
    # last closing parenthesis.
    fields = text[text.rfind(")") + 2 :].split()
    return int(fields[1]), fields[0]


def process_tree(root_pid):
    """The root and all of its living descendants, found through the parent ids in /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = read_stat(int(entry))
        if stat is None or stat[1] == "Z":
            continue
        children.setdefault(stat[0], []).append(int(entry))
    tree = []
    pending = [root_pid]
    while pending:
        pid = pending.pop()
        stat = read_stat(pid)
        if stat is None or stat[1] == "Z":
            continue
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def process_name(pid):
    """The base name of the program a process runs, for the per-process breakdown."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            first = cmdline.read().split(b"\0", 1)[0].decode("utf-8", "replace")
        if first:
            return os.path.basename(first)
    except OSError:
        pass
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def pss_kib(pid):
    """The Pss line of a process's smaps_rollup in KiB, or None once the process has gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def alive(pid):
    stat = read_stat(pid)
    return stat is not None and stat[1] != "Z"


def end_tree(process, extra_pids=()):
    """Ends a process started in a session of its own and everything it started.

    SIGTERM goes to its process group and to every descendant found now or earlier (the engine's
    sandbox starts some in sessions of their own, out of the group's reach); whatever still lives
    after the grace period gets SIGKILL.
    """
    pids = set(extra_pids)
    if process.poll() is None:
        pids.update(process_tree(process.pid))

    def signal_all(number):
        try:
            os.killpg(process.pid, number)
        except (ProcessLookupError, PermissionError):
            pass
        for pid in pids:
            if alive(pid):
                try:
                    os.kill(pid, number)
                except ProcessLookupError:
                    pass

    signal_all(signal.SIGTERM)
    deadline = time.monotonic() + TERM_GRACE_S
    while time.monotonic() < deadline:
        process.poll()
        if process.returncode is not None and not any(alive(pid) for pid in pids):
            break
        time.sleep(0.05)
    else:
        signal_all(signal.SIGKILL)
    try:
        process.wait(timeout=TERM_GRACE_S)
    except subprocess.TimeoutExpired:
        pass


def read_line(stream, timeout, what):
    """One line from a child's pipe, or a BenchError when none comes in time."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise BenchError(f"{what} did not answer within {timeout:.0f} s")
        chunk = os.read(stream.fileno() if hasattr(stream, "fileno") else stream, 1)
        if not chunk:
            raise BenchError(f"{what} closed its output before answering")
        data += chunk
    return data.decode().strip()


def drain(stream):
    """Keeps reading a child's pipe so that it never blocks on a full one."""

    def run():
        while stream.read(65536):
            pass

    threading.Thread(target=run, daemon=True).start()


# ----------------------------------------------------------------------------------------------
# The shared surroundings: X server, D-Bus session and test web client


class Surroundings:
    """Xvfb, a private D-Bus session and the test server, started once for every run."""

    def __init__(self, server_binary, page_path):
        self.processes = []
        self.directory = Path(tempfile.mkdtemp(prefix="tarnu-bench-session-"))
        self.server_binary = server_binary
        self.page_path = page_path

    def start(self):
        self._start_xvfb()
        self._start_dbus()
        self._start_server()

    def _spawn(self, command, **options):
        process = subprocess.Popen(command, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        # Xvfb picks a free display itself and writes its number to the descriptor it is given.
        reader, writer = os.pipe()
        log = open(self.directory / "xvfb.log", "wb")
        self._spawn(["Xvfb", "-displayfd", str(writer), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                    pass_fds=(writer,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        os.close(writer)
        try:
            self.display = ":" + read_line(reader, 20, "Xvfb")
        finally:
            os.close(reader)

    def _session_environment(self):
        # The D-Bus services it activates (portals, accessibility bus) keep their files here,
        # never in the real home of whoever runs the benchmark.
        env = clean_environment()
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            path = self.directory / name.lower()
            path.mkdir(mode=0o700)
            env[name] = str(path)
        env["DISPLAY"] = self.display
        return env

    def _start_dbus(self):
        log = open(self.directory / "dbus.log", "wb")
        bus = self._spawn(["dbus-daemon", "--session", "--print-address", "--nofork"],
                          stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
                          env=self._session_environment())
        self.bus_address = read_line(bus.stdout, 20, "dbus-daemon")
        drain(bus.stdout)

    def _start_server(self):
        if not os.access(self.server_binary, os.X_OK):
            raise BenchError(f"{self.server_binary} does not exist; build the project first")
        log = open(self.directory / "server.log", "wb")
        server = self._spawn([str(self.server_binary), "--port", "0"], stdout=subprocess.PIPE,
                             stderr=log, stdin=subprocess.DEVNULL, env=clean_environment())
        line = read_line(server.stdout, 20, "the test server")
        drain(server.stdout)
        if not line.isdigit():
            raise BenchError(f"the test server printed {line!r} instead of its port")
        self.origin = f"http://127.0.0.1:{line}"
        self.server_setting = self.origin + self.page_path
        # Tarnu Mail loads its server address followed by "/#/"; the floor is given that same URL.
        self.url = self.server_setting + "/#/"
        self._check_server()

    def _check_server(self):
        page = self.origin + self.page_path + "/"
        try:
            with HTTP.open(page, timeout=10) as response:
                response.read()
        except urllib.error.HTTPError as error:
            raise BenchError(
                f"the test server answers {error.code} for {page}; Tarnu Mail loads "
                f"{self.url}, so the server must serve {self.page_path}/ as well as "
                f"{self.page_path}") from None
        except OSError as error:
            raise BenchError(f"the test server cannot be reached at {page}: {error}") from None
        self.beacons()

    def beacons(self):
        """How many times the page has reported its load event so far."""
        try:
            with HTTP.open(self.origin + "/__beacons", timeout=10) as response:
                entries = json.loads(response.read())
        except (OSError, ValueError) as error:
            raise BenchError(f"{self.origin}/__beacons cannot be read: {error}") from None
        return sum(1 for entry in entries if entry.get("name") == BEACON_NAME)

    def stop(self):
        for process in reversed(self.processes):
            end_tree(process)
        shutil.rmtree(self.directory, ignore_errors=True)


def clean_environment():
    """The script's environment without anything that would reach the user's own desktop."""
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                 "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                 "GDK_BACKEND", "GTK_MODULES", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
                 "WEBKIT_FORCE_SANDBOX"):
        env.pop(name, None)
    return env


# ----------------------------------------------------------------------------------------------
# One run


class Program:
    def __init__(self, key, title, command, settings_text):
        self.key = key
        self.title = title
        self.command = command
        self.settings_text = settings_text
        self.runs = []


def run_once(program, surroundings, settle_s, timeout_s):
    """Starts the program, times its first page load, measures its memory and ends it."""
    directory = Path(tempfile.mkdtemp(prefix=f"tarnu-bench-{program.key}-"))
    env = clean_environment()
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        path = directory / name.lower()
        path.mkdir(mode=0o700)
        env[name] = str(path)
    env["DISPLAY"] = surroundings.display
    env["DBUS_SESSION_BUS_ADDRESS"] = surroundings.bus_address
    env["GDK_BACKEND"] = "x11"
    if program.settings_text is not None:
        settings = directory / "xdg_config_home" / "tarnu-mail" / "settings.ini"
        settings.parent.mkdir()
        settings.write_text(program.settings_text)

    log_path = directory / "program.log"
    log = open(log_path, "wb")
    before = surroundings.beacons()
    process = None
    try:
        started = time.monotonic()
        process = subprocess.Popen(program.command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=log, start_new_session=True)
        # The page reports its load event to the server; the first poll that sees the new report
        # marks the end of start-up on this script's own clock, late by at most one poll.
        while True:
            time.sleep(POLL_INTERVAL_S)
            if surroundings.beacons() > before:
                loaded = time.monotonic()
                break
            if process.poll() is not None:
                raise BenchError(f"{program.title} exited with status {process.returncode} "
                                 f"before the page loaded\n{log_tail(log_path)}")
            if time.monotonic() - started > timeout_s:
                raise BenchError(f"{program.title} did not load the page within {timeout_s:.0f} s"
                                 f"\n{log_tail(log_path)}")

        time.sleep(settle_s)
        if process.poll() is not None:
            raise BenchError(f"{program.title} exited with status {process.returncode} after the "
                             f"page loaded\n{log_tail(log_path)}")
        processes = []
        for pid in process_tree(process.pid):
            kib = pss_kib(pid)
            if kib is not None:
                processes.append({"pid": pid, "name": process_name(pid), "pss_kib": kib})
        tree = [entry["pid"] for entry in processes]
        end_tree(process, tree)
        leftovers = [pid for pid in tree if alive(pid)]
        if leftovers:
            raise BenchError(f"{program.title} left processes running after SIGKILL: {leftovers}")
        process = None
    finally:
        if process is not None:
            end_tree(process)
        log.close()
        shutil.rmtree(directory, ignore_errors=True)

    return {
        "startup_s": loaded - started,
        "pss_mib": sum(entry["pss_kib"] for entry in processes) / 1024,
        "processes": processes,
    }


def log_tail(path, lines=20):
    try:
        text = Path(path).read_text(errors="replace").splitlines()
    except OSError:
        return ""
    return "\n".join("    " + line for line in text[-lines:])


# ----------------------------------------------------------------------------------------------
# The floor launcher


def ensure_floor(binary):
    """Builds the floor launcher when it is missing or older than its source."""
    if binary.exists() and binary.stat().st_mtime >= FLOOR_SOURCE.stat().st_mtime:
        return
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk4", "webkitgtk-6.0"],
                           check=True, capture_output=True, text=True).stdout.split()
    binary.parent.mkdir(parents=True, exist_ok=True)
    command = ["g++", "-std=c++20", "-O2", "-o", str(binary), str(FLOOR_SOURCE), *flags]
    print("Building the floor launcher:", shlex.join(command), flush=True)
    subprocess.run(command, check=True)


# ----------------------------------------------------------------------------------------------
# Report


def by_process_kind(program):
    """Median PSS in MiB for each program name seen in the tree, summed within each run."""
    kinds = {}
    for run in program.runs:
        totals = {}
        for entry in run["processes"]:
            totals[entry["name"]] = totals.get(entry["name"], 0) + entry["pss_kib"]
        for name in set(totals) | set(kinds):
            kinds.setdefault(name, []).append(totals.get(name, 0) / 1024)
    return {name: statistics.median(values) for name, values in sorted(kinds.items())}


def print_report(programs, surroundings, args):
    for program in programs:
        print()
        print(f"{program.title}: {shlex.join(program.command)}")
        print(f"  {'round':>6}  {'start-up (s)':>12}  {'PSS (MiB)':>10}  {'processes':>9}")
        for number, run in enumerate(program.runs, 1):
            print(f"  {number:>6}  {run['startup_s']:>12.3f}  {run['pss_mib']:>10.1f}  "
                  f"{len(run['processes']):>9}")
        print(f"  {'median':>6}  {program.median_startup:>12.3f}  {program.median_pss:>10.1f}")
        print("  PSS by process (MiB, median of each over the rounds): " +
              ", ".join(f"{name} {mib:.1f}" for name, mib in by_process_kind(program).items()))
    tarnu, floor = programs
    print()
    print(f"Tarnu / floor, medians: start-up {tarnu.median_startup / floor.median_startup:.2f}x "
          f"({tarnu.median_startup - floor.median_startup:+.3f} s), "
          f"PSS {tarnu.median_pss / floor.median_pss:.2f}x "
          f"({tarnu.median_pss - floor.median_pss:+.1f} MiB)")


def write_json(path, programs, surroundings, args, invocation):
    tarnu, floor = programs
    document = {
        "command": invocation,
        "url": surroundings.url,
        "rounds": args.rounds,
        "warmup_rounds": args.warmup,
        "settle_s": args.settle,
        "poll_interval_s": POLL_INTERVAL_S,
        "screen": SCREEN,
        "programs": {
            program.key: {
                "command": program.command,
                "runs": program.runs,
                "median_startup_s": program.median_startup,
                "median_pss_mib": program.median_pss,
                "median_pss_mib_by_process": by_process_kind(program),
            }
            for program in programs
        },
        "ratios": {
            "startup": tarnu.median_startup / floor.median_startup,
            "pss": tarnu.median_pss / floor.median_pss,
        },
    }
    Path(path).write_text(json.dumps(document, indent=2) + "\n")


# ----------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="measured rounds (default 5)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured rounds first, so that the first measured run does not "
                             "alone pay for D-Bus activations and a cold file cache (default 1)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the page load and the memory reading (default 3)")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds a program may take to load the page (default 60)")
    parser.add_argument("--json", metavar="FILE", help="also write the figures to FILE as JSON")
    parser.add_argument("--tarnu", type=Path, default=BUILD / "tarnu-mail")
    parser.add_argument("--floor", type=Path, default=BUILD / "bench" / "floor-launcher",
                        help="the floor launcher; built from bench/floor_launcher.cpp at the "
                             "default place when it is missing or out of date")
    parser.add_argument("--server", type=Path, default=BUILD / "tarnu-test-server")
    parser.add_argument("--page-path", default="/bench",
                        help="path on the test server that both programs load, followed by /#/ "
                             "(default /bench)")
    args = parser.parse_args()
    if args.rounds < 1 or args.warmup < 0:
        parser.error("--rounds must be at least 1 and --warmup at least 0")
    invocation = shlex.join(["python3", *sys.argv])

    if not os.access(args.tarnu, os.X_OK):
        print(f"{args.tarnu} does not exist; build it with: cmake --build {BUILD} -j8",
              file=sys.stderr)
        return 1
    if args.floor == BUILD / "bench" / "floor-launcher":
        ensure_floor(args.floor)

    surroundings = Surroundings(args.server.resolve(), args.page_path.rstrip("/"))
    try:
        surroundings.start()
        settings = f"[settings]\nserver={surroundings.server_setting}\n"
        programs = [
            Program("tarnu-mail", "Tarnu Mail", [str(args.tarnu.resolve())], settings),
            Program("floor", "Floor launcher", [str(args.floor.resolve()), surroundings.url], None),
        ]
        print(f"Command: {invocation}")
        print(f"Display {surroundings.display} ({SCREEN}), private D-Bus session, "
              f"test server {surroundings.origin}")
        print(f"Both programs load {surroundings.url} "
              f"(Tarnu Mail through settings.ini server={surroundings.server_setting})")
        total = args.warmup + args.rounds
        for number in range(total):
            warmup = number < args.warmup
            label = f"warm-up {number + 1}" if warmup else f"round {number - args.warmup + 1}"
            for program in programs:
                run = run_once(program, surroundings, args.settle, args.timeout)
                print(f"  {label:>10}  {program.title:<15} start-up {run['startup_s']:6.3f} s  "
                      f"PSS {run['pss_mib']:7.1f} MiB{'  (not counted)' if warmup else ''}",
                      flush=True)
                if not warmup:
                    program.runs.append(run)
    except BenchError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    finally:
        surroundings.stop()

    for program in programs:
        program.median_startup = statistics.median(run["startup_s"] for run in program.runs)
        program.median_pss = statistics.median(run["pss_mib"] for run in program.runs)
    print_report(programs, surroundings, args)
    if args.json:
        write_json(args.json, programs, surroundings, args, invocation)
        print(f"\nFigures written to {args.json}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
