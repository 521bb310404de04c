# SPDX-License-Identifier: GPL-3.0-or-later
import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import PROGRAM, TEST_SERVER, Session  # noqa: E402


def pytest_configure(config):
    for binary in (PROGRAM, TEST_SERVER):
        if not binary.exists():
            raise pytest.UsageError(f"{binary} is missing: build first (make build)")


def _session(tmp_path, **options):
    s = Session(tmp_path, **options).start()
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
