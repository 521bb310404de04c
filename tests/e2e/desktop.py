# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for one end-to-end test.

Each Session owns a virtual X display, a window manager, a D-Bus session bus that offers only what
the tests need (the accessibility bus and the test's own fakes), temporary XDG folders, and the
local test web client. It starts the real program in it and ends every process it started. A
WaylandSession is the same desktop on a headless Wayland compositor.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import urllib.parse
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TARNU_BUILD_DIR", ROOT / "build")).resolve()
TOOLS = Path(__file__).resolve().parent / "tools"
PROGRAM = BUILD / "tarnu-mail"
TEST_SERVER = BUILD / "tarnu-test-server"
PYTHON = "/usr/bin/python3"  # Debian's, which has the GObject bindings

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

RECORDER_DESKTOP = """[Desktop Entry]
Type=Application
Name=URL Recorder
Exec={script} %u
MimeType={types}
NoDisplay=true
"""

# Everything the desktop could hand a URL or a file to; the recorder takes all of them, so a test
# sees whatever the program hands over, also what it must not.
RECORDED_TYPES = [
    "x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
    "x-scheme-handler/tel", "x-scheme-handler/file", "x-scheme-handler/smb",
    "x-scheme-handler/sftp", "x-scheme-handler/tarnu-custom", "x-scheme-handler/about",
    "x-scheme-handler/data", "x-scheme-handler/blob", "text/plain", "text/html",
    "application/octet-stream", "inode/directory", "application/x-shellscript",
]


class TimeoutExpired(AssertionError):
    pass


def wait_for(predicate, timeout=20.0, interval=0.05, message="condition"):
    """Polls until predicate() returns a truthy value, which is returned. `message` may be a
    function, called on time-out, so that it tells the state at the end rather than at the start."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            text = message() if callable(message) else message
            raise TimeoutExpired(f"timed out after {timeout:.0f} s waiting for {text}")
        time.sleep(interval)


class RunResult:
    def __init__(self, returncode, stderr, result, duration, exited_at):
        self.returncode = returncode
        self.stderr = stderr
        self.result = result  # the output file's text, or None when none was written
        self.duration = duration
        self.exited_at = exited_at

    def json(self):
        assert self.result is not None, "no result was written:\n" + self.stderr[-3000:]
        return json.loads(self.result)


class App:
    """A running instance of the program."""

    def __init__(self, session, process, stderr_path, stderr_pipe=None):
        self.session = session
        self.process = process
        self.stderr_path = stderr_path
        # The read end of a standard error that nobody reads until read_stderr() is called.
        self._stderr_pipe = stderr_pipe
        self._reader = None

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def read_stderr(self, bite=65536, pause=0.0):
        """Starts reading an unread standard error into the file that stderr() reads: what the
        pipe holds now, and whatever comes after, `bite` bytes at a time with `pause` seconds
        between reads (a slow reader)."""
        assert self._stderr_pipe is not None and self._reader is None

        def copy(pipe, path):
            with open(path, "ab", buffering=0) as out:
                while chunk := os.read(pipe, bite):
                    out.write(chunk)
                    time.sleep(pause)

        self._reader = threading.Thread(target=copy, args=(self._stderr_pipe, self.stderr_path),
                                        daemon=True)
        self._reader.start()

    def wait_for_log(self, line, timeout=30):
        return wait_for(lambda: line in self.stderr().splitlines(), timeout,
                        message=lambda: f"log line {line!r}; stderr:\n{self.stderr()[-2000:]}")

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutExpired(f"program still running after {timeout} s")

    def stop(self):
        if self.process.poll() is None:
            _kill_group(self.process)
        if self._stderr_pipe is not None and self._reader is None:
            os.close(self._stderr_pipe)
            self._stderr_pipe = None


def _kill_group(process, grace=3.0):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


class Session:
    def __init__(self, base: Path, window_manager=True, notifications=False, microphone=False,
                 capabilities_delay=0.0, portal=None, desktop_settings=None):
        self.base = Path(base)
        self.processes = []
        self.apps = []
        self.home = self.base / "home"
        self.config = self.base / "config"
        self.data = self.base / "data"
        self.cache = self.base / "cache"
        # The engine puts the sockets of its sandbox's bus proxies in the runtime folder, and a
        # socket's path holds at most 107 bytes: below a test's own folder, whose path grows with
        # the test's name and the parallel runner's worker, the web process could not reach the
        # bus and the page never ran. A short private folder of its own, removed at the end.
        self.runtime = Path(tempfile.mkdtemp(prefix="tarnu-run-"))
        self.bin = self.base / "bin"
        self.work = self.base / "work"
        for d in (self.home, self.config, self.data, self.cache, self.bin, self.work,
                  self.home / "Downloads"):
            d.mkdir(parents=True, exist_ok=True)
        self.opened_file = self.base / "opened-urls.txt"
        self.notifications_file = self.base / "notifications.jsonl"
        self.badge_file = self.base / "badge.jsonl"
        self.program = PROGRAM
        self._window_manager = window_manager
        self._notifications = notifications
        # How late the fake notification server answers a request for its capabilities.
        self._capabilities_delay = capabilities_delay
        self._microphone = microphone
        # None, or the answer of a fake Background portal: "grant" or "refuse".
        self._portal = portal
        # None, or what a fake Settings portal says of the desktop: {namespace: {key: GVariant
        # text}}.
        self._desktop_settings = desktop_settings
        self.portal_file = self.base / "portal.jsonl"
        self._bus = None

    # Start-up and teardown.

    def start(self):
        try:
            self._start_display()
            self._start_bus()
            if self._window_manager:
                self._spawn(["openbox", "--sm-disable"], "openbox")
            self._install_recorder()
            self._start_server()
            self._spawn([PYTHON, str(TOOLS / "bus_recorder.py"), str(self.badge_file)], "badge")
            wait_for(self.badge_file.exists, 10, message="badge recorder")
            if self._microphone:
                # A sound server whose one source is silent: the microphone the engine finds.
                self._spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                             "--disable-shm", "--load=module-native-protocol-unix",
                             "--load=module-null-source source_name=microphone"], "pulse")
                wait_for(lambda: "microphone" in subprocess.run(
                    ["pactl", "list", "short", "sources"], env=self.env, capture_output=True,
                    text=True).stdout, 10, interval=0.1, message="the sound server")
            if self._portal or self._desktop_settings is not None:
                # The program goes through portals where GLib would: here because it is asked to,
                # by the switch later GLib reads. This GLib reads GTK_USE_PORTAL instead, so its
                # own network monitor, proxy resolver and notifications stay off the portal,
                # which this fake would not answer. The Settings portal alone asks for nothing:
                # a desktop's portal is read by every program.
                if self._portal:
                    self.env["GIO_USE_PORTALS"] = "1"
                settings = [] if self._desktop_settings is None else [
                    json.dumps(self._desktop_settings)]
                self._spawn([PYTHON, str(TOOLS / "fake_portal.py"), str(self.portal_file),
                             self._portal or "none", *settings], "portal")
                wait_for(lambda: self.bus_has_owner("org.freedesktop.portal.Desktop"), 10,
                         message="fake portal")
            if self._notifications:
                self._spawn([PYTHON, str(TOOLS / "fake_notifications.py"),
                             str(self.notifications_file), str(self._capabilities_delay)],
                            "notifications")
                wait_for(lambda: self.bus_has_owner("org.freedesktop.Notifications"), 10,
                         message="fake notification service")
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        for app in self.apps:
            app.stop()
        if self._bus is not None:
            self._bus.close_sync(None)
            self._bus = None
        for process in reversed(self.processes):
            _kill_group(process)
        self.processes.clear()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def _spawn(self, command, name, env=None, **kwargs):
        log = open(self.base / f"{name}.log", "wb")
        process = subprocess.Popen(command, env=env or self.env, stdout=kwargs.pop("stdout", log),
                                   stderr=log, start_new_session=True, cwd=self.work, **kwargs)
        self.processes.append(process)
        return process

    def _start_display(self):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=[write_end], start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=open(self.base / "xvfb.log", "wb"))
        os.close(write_end)
        self.processes.append(process)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start: " + (self.base / "xvfb.log").read_text())
        self.display = f":{number}"

    def _start_bus(self):
        services = self.base / "dbus-services"
        services.mkdir()
        shutil.copy("/usr/share/dbus-1/services/org.a11y.Bus.service", services)
        socket = self.runtime / "bus"
        config = self.base / "bus.conf"
        config.write_text(BUS_CONFIG.format(socket=socket, services=services))
        self.bus_address = f"unix:path={socket}"
        self.env = self._environment()
        process = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address",
                                    f"--config-file={config}"], env=self.env,
                                   stdout=subprocess.PIPE, stderr=open(self.base / "dbus.log", "wb"),
                                   start_new_session=True)
        self.processes.append(process)
        process.stdout.readline()

    def _environment(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "USER": os.environ.get("USER", "root"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_DOWNLOAD_DIR": str(self.home / "Downloads"),
            "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory",
            "GIO_USE_VFS": "local",
            "GTK_USE_PORTAL": "0",
            # Keeps pages painting under Xvfb; a runner's setting, never the program's.
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "NO_AT_BRIDGE": "0",
        }
        return env

    def _install_recorder(self):
        script = self.bin / "record-url"
        script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened_file}'\n")
        script.chmod(0o755)
        applications = self.data / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "recorder.desktop").write_text(
            RECORDER_DESKTOP.format(script=script, types=";".join(RECORDED_TYPES) + ";"))
        lines = ["[Default Applications]"] + [f"{t}=recorder.desktop" for t in RECORDED_TYPES]
        lines += ["", "[Added Associations]"] + [f"{t}=recorder.desktop;" for t in RECORDED_TYPES]
        (self.config / "mimeapps.list").write_text("\n".join(lines) + "\n")
        (self.config / "user-dirs.dirs").write_text(
            f'XDG_DOWNLOAD_DIR="{self.home}/Downloads"\n')

    def _start_server(self):
        process = self._spawn([str(TEST_SERVER), "--port", "0"], "server", stdout=subprocess.PIPE)
        self.port = int(process.stdout.readline().strip())
        self.server = f"http://127.0.0.1:{self.port}"

    # The desktop as the tests see it.

    def bus_has_owner(self, name):
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
            env=self.env, capture_output=True, text=True)
        return "true" in result.stdout

    def opened_urls(self):
        if not self.opened_file.exists():
            return []
        return self.opened_file.read_text().splitlines()

    def portal_requests(self):
        return _read_jsonl(self.portal_file)

    def notifications(self):
        """Every notification the fake server was given, in order."""
        return [n for n in _read_jsonl(self.notifications_file) if "closed" not in n]

    def closed_notifications(self):
        """The server's ids of the notifications the program closed."""
        return [n["closed"] for n in _read_jsonl(self.notifications_file) if "closed" in n]

    def badge_updates(self):
        return _read_jsonl(self.badge_file)

    def invoke_notification(self, notification_id, action="default"):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications", "--method",
                        "app.tarnu.TestNotifications.Invoke", str(notification_id), action],
                       env=self.env, check=True, capture_output=True)

    def change_desktop_setting(self, namespace, key, value):
        """Has the fake Settings portal change one setting of the desktop, `value` a GVariant
        text, and signal it as the portal does."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop", "--method",
                        "app.tarnu.TestPortal.ChangeSetting", namespace, key, f"<{value}>"],
                       env=self.env, check=True, capture_output=True)

    def program_answer_time(self, timeout=30):
        """Seconds the program takes to answer a call on the bus (listing its actions). It answers
        from its main loop, so a loop that is busy with something else shows here."""
        started = time.monotonic()
        subprocess.run(["gdbus", "call", "--session", "--timeout", str(timeout), "--dest",
                        "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail", "--method",
                        "org.gtk.Actions.List"], env=self.env, check=True, capture_output=True)
        return time.monotonic() - started

    def settle(self):
        """Returns once the program has handled everything the test asked of it before over the
        session bus (a second start, a menu item, a notification's click), and the fake
        notification server has recorded every notification the program sent meanwhile.

        The program answers the call below from its main loop, which handles events in order, so
        it answers only after the earlier ones. The bus passes on one sender's messages in the
        order they were sent: whatever the program sent before its answer reaches the fake before
        the test's own call that follows the answer, and the fake answers that call after it has
        written down what came before."""
        self.program_answer_time()
        if self._notifications:
            subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                            "--object-path", "/org/freedesktop/Notifications", "--method",
                            "org.freedesktop.Notifications.GetServerInformation"],
                           env=self.env, check=True, capture_output=True)

    def open_page_window(self, title):
        """Hands the running program a page of its server, titled `title`, through a second start
        as a launcher does, and waits until the page shows in a window of its own.

        The program opens that window after everything it was asked before, and the window
        manager puts windows on the screen in the order they are asked for: once this window is
        there, so is any window the program opened earlier; and the page had to load first, by
        which time any page the program set out to load earlier has asked the server."""
        started = self.run_program(f"{self.server}/page?title={urllib.parse.quote(title)}")
        assert started.returncode == 0, started.stderr
        wait_for(lambda: title in subtitles(self),
                 message=lambda: f"the page {title!r} in a window; subtitles {subtitles(self)}")
    def bus(self):
        """A connection of the test's own to the session bus, kept for the session."""
        if self._bus is None:
            from gi.repository import Gio
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._bus

    def program_call_time(self, timeout=5):
        """Seconds the program takes to answer a call on the bus, like program_answer_time but from
        a connection that is already open, so that nothing but the program's answer is timed."""
        from gi.repository import Gio
        started = time.monotonic()
        self.bus().call_sync("app.tarnu.Mail", "/app/tarnu/Mail", "org.gtk.Actions", "List", None,
                             None, Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        return time.monotonic() - started

    def atspi(self, *arguments, timeout=20):
        """Runs one AT-SPI query in its own process (AT-SPI binds a process to one bus)."""
        result = subprocess.run([PYTHON, str(TOOLS / "atspi_tool.py"), *arguments], env=self.env,
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise AssertionError(f"atspi {' '.join(arguments)} failed:\n{result.stderr}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def choose_from_published_menu(self, menu, item):
        """Chooses a menu item through the menu bar the program publishes on the session bus, as a
        desktop shell's menu does; this works with no window open. Returns the action it ran, once
        the program has run it."""
        result = subprocess.run([PYTHON, str(TOOLS / "app_menu.py"), menu, item], env=self.env,
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"{menu} > {item} from the published menu failed:\n{result.stderr}")
        return json.loads(result.stdout)["action"]

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def window_ids(self, title="^Tarnu Mail$"):
        """The visible X windows whose title matches, oldest first."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                env=self.env, capture_output=True, text=True)
        # X hands out window ids in increasing order, so the oldest window comes first.
        return sorted(result.stdout.split(), key=int)

    def active_window(self):
        result = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True,
                                text=True)
        return result.stdout.strip()

    def close_window(self, window):
        """Closes a window as a task bar's Close or the window manager's Alt+F4 does: the window
        manager is asked to close it (_NET_CLOSE_WINDOW) and sends the window its close request.

        Alt+F4 itself would race: the session's first synthetic key event switches the keyboard's
        map, the window manager then drops its key bindings and takes them anew, and a chord
        pressed meanwhile goes to the program instead."""
        subprocess.run(["wmctrl", "-i", "-c", window], env=self.env, check=True)

    def dialog_in_front_of(self, window):
        """The visible window that the window manager keeps in front of `window` (its dialog), if
        there is one."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tarnu-mail"],
                                env=self.env, capture_output=True, text=True)
        for candidate in result.stdout.split():
            owner = subprocess.run(["xprop", "-id", candidate, "WM_TRANSIENT_FOR"], env=self.env,
                                   capture_output=True, text=True).stdout.split()
            if owner and owner[-1].startswith("0x") and int(owner[-1], 16) == int(window):
                return candidate
        return None

    def processes_of(self, program):
        """The process ids of this session's processes of one of the engine's programs
        (WebKitWebProcess, WebKitNetworkProcess), found by the session's folder in their
        environment.

        Where bubblewrap is installed the engine runs each of them in its sandbox, and the
        bubblewrap processes around it carry its command line too: only the program itself
        counts, so that a test that kills it does not find the sandbox gone with it."""
        out = subprocess.run(["pgrep", "-f", program], capture_output=True, text=True)
        mine = []
        for pid in out.stdout.split():
            try:
                executable = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0]
                environ = open(f"/proc/{pid}/environ", "rb").read()
            except OSError:
                continue
            if executable.endswith(b"/" + program.encode()) and str(self.base).encode() in environ:
                mine.append(int(pid))
        return mine

    def web_processes(self):
        """The process ids of this session's web processes (the engine's page processes)."""
        return self.processes_of("WebKitWebProcess")

    def engine_processes(self):
        """The process ids of this session's engine processes: web and network processes, and the
        sandbox processes that carry their command line."""
        mine = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                command = open(f"/proc/{pid}/cmdline", "rb").read()
                environ = open(f"/proc/{pid}/environ", "rb").read()
            except OSError:
                continue
            if (b"WebKitWebProcess" in command or b"WebKitNetworkProcess" in command) and \
                    str(self.base).encode() in environ:
                mine.append(int(pid))
        return mine

    def install_desktop_entry(self):
        """Puts the program's desktop entry where the desktop finds installed programs, and the
        program on the search path its Exec line needs (GIO ignores an entry whose program it
        cannot find). Call it before launching the program."""
        applications = self.data / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        shutil.copy(BUILD / "app.tarnu.Mail.desktop", applications)
        (self.bin / "tarnu-mail").symlink_to(self.program)
        self.env["PATH"] = f"{self.bin}:{self.env['PATH']}"

    def default_application(self, mime_type):
        """The desktop entry the desktop opens `mime_type` with, as `gio mime` tells it."""
        result = subprocess.run(["gio", "mime", mime_type], env=self.env, capture_output=True,
                                text=True, check=True)
        first = result.stdout.splitlines()[0] if result.stdout else ""
        return first.rsplit(": ", 1)[1] if ": " in first else None

    def requests(self):
        with urllib.request.urlopen(self.server + "/__requests", timeout=5) as response:
            return json.load(response)

    def server_get(self, path):
        with urllib.request.urlopen(self.server + path, timeout=5) as response:
            return response.read().decode()

    # Settings and program files.

    @property
    def settings_path(self):
        return self.config / "tarnu-mail" / "settings.ini"

    def write_settings(self, server=None, zoom=None, extra=""):
        server = self.server if server is None else server
        lines = ["[settings]"]
        if server is not False:
            lines.append(f"server={server}")
        if zoom is not None:
            lines.append(f"zoom={zoom}")
        self.settings_path.parent.mkdir(parents=True, exist_ok=True)
        self.settings_path.write_text("\n".join(lines) + "\n" + extra)

    def settings(self):
        import configparser
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        if self.settings_path.exists():
            parser.read_string(self.settings_path.read_text())
        return parser

    def use_info_json(self, text):
        """Runs a copy of the program whose Info.json holds `text`."""
        copy = self.base / "install" / "tarnu-mail"
        copy.parent.mkdir(exist_ok=True)
        shutil.copy2(PROGRAM, copy)
        (copy.parent / "web-process-extensions").symlink_to(BUILD / "web-process-extensions")
        (copy.parent / "Info.json").write_text(text)
        self.program = copy

    # Running the program.

    def write_script(self, source, name="script.js"):
        path = self.work / name
        path.write_text(textwrap.dedent(source))
        return path

    def launch(self, *arguments, name="app", env=None, unread_stderr=False):
        """Starts the program. With unread_stderr its standard error is a pipe that nobody reads
        until the test calls App.read_stderr(), as with a launcher that never reads it."""
        stderr_path = self.base / f"{name}.stderr"
        stderr_path.touch()
        read_end = None
        if unread_stderr:
            read_end, stderr = os.pipe()
        else:
            stderr = open(stderr_path, "wb")
        process = subprocess.Popen([str(self.program), *map(str, arguments)], env=env or self.env,
                                   cwd=self.work, stdout=subprocess.DEVNULL, stderr=stderr,
                                   start_new_session=True)
        if unread_stderr:
            os.close(stderr)
        app = App(self, process, stderr_path, read_end)
        self.apps.append(app)
        return app

    def run_program(self, *arguments, timeout=20):
        """Runs the program to its end as a terminal user does and returns what it printed."""
        return subprocess.run([str(self.program), *map(str, arguments)], env=self.env,
                              cwd=self.work, capture_output=True, text=True, timeout=timeout,
                              start_new_session=True)

    def launch_test(self, script, out="out.json", extra=(), **options):
        script_path = self.write_script(script) if "\n" in script or ";" in script else script
        return self.launch("--run-test", script_path, out, *extra, **options)

    def run_test(self, script, out="out.json", timeout=40, extra=()):
        """Runs a scripted test to its end and returns what it left behind."""
        out_path = self.work / out
        started = time.monotonic()
        app = self.launch_test(script, out, extra)
        returncode = app.wait(timeout)
        exited = time.monotonic()
        result = out_path.read_text() if out_path.exists() else None
        return RunResult(returncode, app.stderr(), result, exited - started, exited)


class WaylandSession(Session):
    """The same private desktop on Wayland: a headless weston in place of the X display and its
    window manager, which weston is too. The program runs with GDK_BACKEND=wayland and no DISPLAY,
    so that GTK cannot fall back to X. X tools (xdotool, wmctrl, xprop) have nothing to work on
    here, and the headless seat has neither keyboard nor pointer: tests drive the program through
    AT-SPI, its menu and actions on the session bus, and scripted runs."""

    SOCKET = "wayland-tarnu"

    def __init__(self, base, **options):
        super().__init__(base, window_manager=False, **options)

    def _start_display(self):
        # The socket goes into the session's own runtime folder, so that parallel sessions never
        # meet. No configuration file is read, and an idle desktop is never locked (a locked
        # desktop hides every window). The headless backend composites nothing by default, which
        # the tests do not need: the program draws its windows, and its snapshots, itself.
        log = open(self.base / "weston.log", "wb")
        process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}", "--no-config",
             "--idle-time=0", "--width=1920", "--height=1080"],
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.home),
                 "XDG_RUNTIME_DIR": str(self.runtime)},
            stdout=log, stderr=log, start_new_session=True, cwd=self.work)
        self.processes.append(process)
        path = str(self.runtime / self.SOCKET)

        def listening():
            if process.poll() is not None:
                raise RuntimeError("weston did not start: " +
                                   (self.base / "weston.log").read_text(errors="replace"))
            # weston makes the socket's file just before it listens on it, so only a connection
            # that is taken proves it ready. A client that connects before weston runs its loop
            # waits for it.
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(path)
                except OSError:
                    return False
            return True

        wait_for(listening, 10, message="weston's socket")
        self.display = None

    def _environment(self):
        env = super()._environment()
        del env["DISPLAY"]
        env["WAYLAND_DISPLAY"] = self.SOCKET
        env["GDK_BACKEND"] = "wayland"
        # Pages paint on Wayland without the remedy that Xvfb needs.
        del env["WEBKIT_DISABLE_COMPOSITING_MODE"]
        return env


class SilentServer:
    """A server that accepts every connection and never answers, as a hung server does. It counts
    the HTTP requests it has been sent; every connection is closed when the block ends."""

    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.address = f"http://127.0.0.1:{self._listener.getsockname()[1]}"
        self._connections = []
        self._requests = 0
        self._lock = threading.Lock()

    def __enter__(self):
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._listener.close()
        with self._lock:
            for connection in self._connections:
                connection.close()

    def requests(self):
        with self._lock:
            return self._requests

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self._connections.append(connection)
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        # Each request ends its head with an empty line; a client that sends a new request on the
        # same connection is counted again.
        received = b""
        while True:
            try:
                chunk = connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            received += chunk
            while b"\r\n\r\n" in received:
                _, received = received.split(b"\r\n\r\n", 1)
                with self._lock:
                    self._requests += 1


# Page scripts that several tests put into the page.

# Reports the page's address, user agent, title and layout width as the test result.
REPORT_PAGE = """
__tarnuReport({type: 'test-result', href: location.href, ua: navigator.userAgent,
               title: document.title, width: window.innerWidth});
"""

# Logs "route URL" at every route change of the page.
ROUTE_REPORTER = """
addEventListener('hashchange', () =>
  __tarnuReport({type: 'test-log', line: 'route ' + location.href}));
"""


# Puts a link over the whole page, for the test to click as a user does (click_page); logs "armed".
ARM_LINK = """
const armLink = (href, target) => {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  a.textContent = 'link';
  a.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block';
  document.body.appendChild(a);
  __tarnuReport({type: 'test-log', line: 'armed'});
};
"""


def click_page(session, window=None):
    """Clicks the middle of a window's page with the mouse: a click the page cannot fake."""
    window = window or session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, "600", "500", "click", "1")


# The program's windows as a screen reader sees them.

def walk_all(node):
    yield node
    for child in node.get("children", []):
        yield from walk_all(child)


def nodes(session):
    """Every accessible node of the program, depth first."""
    return [n for a in session.atspi("dump") or [] for n in walk_all(a)]


def frames(session):
    return [n for a in session.atspi("dump") for n in a.get("children", []) if n["role"] == "frame"]


def subtitle(session):
    """The header bar's subtitle as a screen reader reads it."""
    try:
        tree = session.atspi("dump")
    except Exception:
        return None
    labels = [n.get("text", n["name"]) for a in tree or [] for n in walk_all(a)
              if n["role"] == "label"]
    if "Tarnu Mail" not in labels:
        return None
    index = labels.index("Tarnu Mail")
    return labels[index + 1] if index + 1 < len(labels) else None


def subtitles(session):
    """Each window's subtitle as a screen reader reads it, oldest window first."""
    found = []
    for frame in frames(session):
        labels = [n.get("text", n["name"]) for n in walk_all(frame) if n["role"] == "label"]
        if "Tarnu Mail" in labels and labels.index("Tarnu Mail") + 1 < len(labels):
            found.append(labels[labels.index("Tarnu Mail") + 1])
    return found


def badge(session):
    """The launcher badge's last state: the count, or None when it is hidden."""
    updates = session.badge_updates()
    if not updates:
        return None
    properties = updates[-1]["properties"]
    return properties.get("count") if properties.get("count-visible") else None


# The menu bar's menus, in order.
MENU_BAR = ["Tarnu Mail", "File", "Edit", "View", "Window", "Help"]


def open_menu_items(session):
    """The items of the open menu, with the shortcut each shows."""
    items = []
    for node in nodes(session):
        if node["role"] == "menu item" and "click" in (node.get("actions") or []):
            labels = [c.get("text", "") for c in node.get("children", []) if c["role"] == "label"]
            items.append((node["name"], labels[1] if len(labels) > 1 else None))
    return items


def expanded_menu(session):
    for node in nodes(session):
        if node["role"] == "menu item" and "expanded" in node["states"]:
            return node["name"]
    return None


def choose(session, menu, item):
    """Opens `menu` from the keyboard, as a user does, and chooses `item`."""
    session.xdotool("key", "F10")
    wait_for(lambda: expanded_menu(session) == MENU_BAR[0], message="the menu bar")
    for name in MENU_BAR[1:MENU_BAR.index(menu) + 1]:
        session.xdotool("key", "Right")
        wait_for(lambda: expanded_menu(session) == name, message=f"the {name} menu")
    wait_for(lambda: item in [name for name, _ in open_menu_items(session)],
             message=f"{item} in the {menu} menu")
    assert session.atspi("press", "menu item", item)["done"]


def top_levels(session):
    """The program's top-level windows as (role, name), oldest first."""
    return [(n["role"], n["name"]) for a in session.atspi("dump") or [] for n in a.get("children", [])]


def transient_parent(session, window):
    """The X window that `window` (an X window id) is a dialog of, as an id like window_ids()."""
    text = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"], env=session.env,
                          capture_output=True, text=True).stdout
    return str(int(text.split("#")[-1].strip(), 16)) if "#" in text else None


def labels(session):
    """The text of every label of the program, in tree order."""
    return [n.get("text", n["name"]) for n in nodes(session) if n["role"] == "label"]


def context_menu_items(session):
    """The items of the open context menu (the page's popover menu)."""
    menus = [n for n in nodes(session) if n["role"] == "menu" and n["name"] == "GtkPopoverMenu"]
    return [n["name"] for m in menus[:1] for n in walk_all(m) if n["role"] == "menu item"]


def open_context_menu(session, window, x=600, y=400):
    """Right-clicks the page at (x, y) in the window, as a user opens the context menu."""
    session.xdotool("mousemove", "--window", window, str(x), str(y))
    session.xdotool("click", "3")
    return wait_for(lambda: context_menu_items(session), message="the context menu")


def press_in_context_menu(session, item):
    return session.atspi("press-under", "menu", "GtkPopoverMenu", "menu item", item)["done"]


def _in_modal_windows(session, role):
    found = []

    def walk(node, inside):
        inside = inside or "modal" in node["states"]
        if inside and node["role"] == role:
            found.append(node)
        for child in node.get("children", []):
            walk(child, inside)

    for app in session.atspi("dump") or []:
        walk(app, False)
    return found


def dialog_texts(session):
    """The labels of the program's modal windows, as a screen reader reads them."""
    return [n.get("text", n["name"]) for n in _in_modal_windows(session, "label")]


def dialog_buttons(session):
    """The names of the buttons of the program's modal windows."""
    return [n["name"] for n in _in_modal_windows(session, "push button")]


def _read_jsonl(path):
    if not path.exists():
        return []
    entries = []
    for line in path.read_text().splitlines():
        if line.strip():
            entries.append(json.loads(line))
    return entries


if __name__ == "__main__":
    # Opens a session and a shell in it, for exploring by hand; on Wayland with --wayland.
    base = Path(tempfile.mkdtemp(prefix="tarnu-session-"))
    session = (WaylandSession if "--wayland" in sys.argv[1:] else Session)(base).start()
    print(f"display {session.display or session.env['WAYLAND_DISPLAY']}, "
          f"bus {session.bus_address}, server {session.server}")
    try:
        subprocess.run([os.environ.get("SHELL", "/bin/sh")], env=session.env, cwd=session.work)
    finally:
        session.close()
    sys.exit(0)
