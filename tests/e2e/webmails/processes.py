# SPDX-License-Identifier: GPL-3.0-or-later
"""The server processes of a webmail: each on a free port of 127.0.0.1, with its log in the
webmail's folder, and all of them ended together."""

import socket
import subprocess
from pathlib import Path

from desktop import TimeoutExpired, _kill_group, wait_for


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def greeting(port):
    """What a server on `port` says first when a client connects (b"" when nothing listens)."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            return s.recv(64)
    except OSError:
        return b""


class LocalServers:
    """Servers started in one folder, which holds their logs; close() ends every one."""

    def __init__(self, base):
        self.base = Path(base)
        self.processes = []
        self.log_files = []

    def spawn(self, command, name, env=None):
        log = open(self.base / f"{name}.log", "ab")
        self.log_files.append(log)
        process = subprocess.Popen(command, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                   env=env, cwd=self.base, start_new_session=True)
        self.processes.append(process)
        return process

    def start_on_free_port(self, name, command_for_port, ready, env=None):
        """Starts a server on a free port, and on another one when the port was taken between
        finding it and binding it. Returns the port once ready(port) is true."""
        for _ in range(3):
            port = free_port()
            process = self.spawn(command_for_port(port), name, env)
            try:
                wait_for(lambda: process.poll() is not None or ready(port), 20,
                         message=f"{name} on port {port}")
            except TimeoutExpired:
                raise AssertionError(f"{name} did not start:\n{self.logs()}")
            if process.poll() is None:
                return port
            self.processes.remove(process)
        raise AssertionError(f"{name} did not start:\n{self.logs()}")

    def close(self):
        for process in reversed(self.processes):
            _kill_group(process)
        self.processes.clear()
        for log in self.log_files:
            log.close()
        self.log_files.clear()

    def logs(self, *more):
        """The ends of the servers' logs, and of the files in the folders `more`, for a failure's
        message."""
        paths = sorted(self.base.glob("*.log"))
        for folder in more:
            paths += sorted(Path(folder).glob("*"))
        return "\n".join(f"--- {path.name}\n{path.read_text(errors='replace')[-2000:]}"
                         for path in paths if path.is_file())
