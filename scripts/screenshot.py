# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's screenshot: the program's own snapshot of itself on the demo web client.

Run from the top of the tree after a build: /usr/bin/python3 scripts/screenshot.py
"""

import shutil
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import Session  # noqa: E402

SCRIPT = """
setTimeout(() => {
  document.querySelector('#message-list [id^="message-row-"]')?.click();
  setTimeout(() => {
    __tarnuReport({type: 'snapshot', name: 'readme'});
    setTimeout(() => __tarnuReport({type: 'test-result'}), 1500);
  }, 800);
}, 800);
"""

with tempfile.TemporaryDirectory() as base:
    session = Session(Path(base)).start()
    try:
        session.write_settings()
        run = session.run_test(SCRIPT)
        picture = session.work / "mac-readme.png"
        if not picture.exists():
            sys.exit("no snapshot was written:\n" + run.stderr[-2000:])
        (ROOT / "docs").mkdir(exist_ok=True)
        shutil.copy(picture, ROOT / "docs" / "screenshot.png")
        print("docs/screenshot.png written")
    finally:
        session.close()
