# SPDX-License-Identifier: GPL-3.0-or-later
import shutil
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import webmails  # noqa: E402
from desktop import PROGRAM, TEST_SERVER, Session, WaylandSession  # noqa: E402
from webmails.roundcube import Roundcube  # noqa: E402
from webmails.sogo import SOGo  # noqa: E402


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    # pytest keeps the temporary folders of its last three runs under one shared parent and
    # removes older ones as a run starts: a second run beside this one would delete the folders
    # (runtime directories, sockets, settings) of the programs this run is testing. Each run gets
    # a parent of its own instead; xdist hands it on to its workers.
    if config.option.basetemp is None and not hasattr(config, "workerinput"):
        config.option.basetemp = tempfile.mkdtemp(prefix="tarnu-e2e-")
        config._tarnu_basetemp = config.option.basetemp
    for binary in (PROGRAM, TEST_SERVER):
        if not binary.exists():
            raise pytest.UsageError(f"{binary} is missing: build first (make build)")


def pytest_unconfigure(config):
    basetemp = getattr(config, "_tarnu_basetemp", None)
    if basetemp:
        shutil.rmtree(basetemp, ignore_errors=True)


def _session(tmp_path, kind=Session, **options):
    s = kind(tmp_path, **options).start()
    s.write_settings()
    return s


@pytest.fixture
def session(tmp_path):
    """A private desktop with the test web client; settings point the program at it."""
    s = _session(tmp_path)
    yield s
    s.close()


@pytest.fixture
def notifying_session(tmp_path):
    """The same, with a fake notification server on the bus."""
    s = _session(tmp_path, notifications=True)
    yield s
    s.close()


@pytest.fixture
def microphone_session(tmp_path):
    """The same, with a sound server that offers one (silent) microphone."""
    s = _session(tmp_path, microphone=True)
    yield s
    s.close()


@pytest.fixture
def portal_session(tmp_path, request):
    """The same, with a Background portal that grants what is asked (or refuses, by the test's
    parameter "refuse")."""
    answer = getattr(request, "param", "grant")
    s = _session(tmp_path, portal=answer)
    yield s
    s.close()


@pytest.fixture
def wayland_session(tmp_path):
    """The private desktop on Wayland (a headless weston), with a fake notification server."""
    s = _session(tmp_path, kind=WaylandSession, notifications=True)
    yield s
    s.close()


@pytest.fixture
def desktop_session(tmp_path, request):
    """The same, with a desktop whose Settings portal prefers the colour scheme given by the
    test's parameter (0 no preference, 1 dark, 2 light; 1 by default)."""
    scheme = getattr(request, "param", 1)
    s = _session(tmp_path, desktop_settings={
        "org.freedesktop.appearance": {"color-scheme": f"uint32 {scheme}"}})
    yield s
    s.close()


@pytest.fixture(scope="session")
def roundcube():
    """Roundcube on a mail server of its own, started once per test process; every test takes a
    mailbox of its own."""
    with webmails.running(Roundcube) as webmail:
        yield webmail


@pytest.fixture(scope="session")
def sogo():
    """SOGo on a mail server of its own, started once per test process; every test takes a
    mailbox of its own."""
    with webmails.running(SOGo) as webmail:
        yield webmail
