# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the pictures of the main window that README and the AppStream metadata show: the
program's own snapshots of itself (its scripted test mode) on the demo web client, once in GTK's
light style and once in its dark one.

Run from the top of the tree after a build: /usr/bin/python3 scripts/screenshot.py
It writes docs/screenshots/main-window-light.png and main-window-dark.png; the AppStream metadata
(data/app.tarnu.Mail.metainfo.xml.in) names their size, which the installation test compares.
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
    __tarnuReport({type: 'snapshot', name: 'screenshot'});
    setTimeout(() => __tarnuReport({type: 'test-result'}), 1500);
  }, 800);
}, 800);
"""

# GTK's own style in its two variants; the engine tells the page which one the window has, and
# the demo web client follows it.
STYLES = {"light": "Adwaita", "dark": "Adwaita:dark"}

folder = ROOT / "docs" / "screenshots"
folder.mkdir(parents=True, exist_ok=True)
for style, theme in STYLES.items():
    with tempfile.TemporaryDirectory() as base:
        session = Session(Path(base)).start()
        try:
            session.env["GTK_THEME"] = theme
            session.write_settings()
            run = session.run_test(SCRIPT)
            picture = session.work / "mac-screenshot.png"
            if not picture.exists():
                sys.exit(f"no {style} snapshot was written:\n" + run.stderr[-2000:])
            target = folder / f"main-window-{style}.png"
            shutil.copy(picture, target)
            print(f"{target.relative_to(ROOT)} written")
        finally:
            session.close()
