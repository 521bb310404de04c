# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's screenshots: the program's own snapshots of itself on the demo web client,
in the light style (docs/screenshot.png) and in the dark one (docs/screenshot-dark.png).

Run from the top of the tree after a build: /usr/bin/python3 scripts/screenshot.py
The AppStream metadata (data/app.tarnu.Mail.metainfo.xml.in) shows them too and names their size,
which the installation test compares with the pictures.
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

def take(name, environment):
    with tempfile.TemporaryDirectory() as base:
        session = Session(Path(base)).start()
        try:
            session.env.update(environment)
            session.write_settings()
            run = session.run_test(SCRIPT)
            picture = session.work / "mac-readme.png"
            if not picture.exists():
                sys.exit("no snapshot was written:\n" + run.stderr[-2000:])
            (ROOT / "docs").mkdir(exist_ok=True)
            shutil.copy(picture, ROOT / "docs" / name)
            print(f"docs/{name} written")
        finally:
            session.close()


take("screenshot.png", {})
# GTK's own setting for the dark style, which the engine hands on to the page.
take("screenshot-dark.png", {"GTK_THEME": "Adwaita:dark"})
