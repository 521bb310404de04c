# SPDX-License-Identifier: GPL-3.0-or-later
"""Driving a webmail's page from a test: the page script reports what it sees as "test-log"
lines, which the test waits for, and a real mouse click or key press from the test comes in
between.

PAGE_DRIVER goes in front of a test's page script; a web front's own helpers go after it."""

from desktop import wait_for

PAGE_DRIVER = """
const log = line => __tarnuReport({type: 'test-log', line});
const fail = error => { log('failed: ' + error); __tarnuReport({type: 'test-result', error: String(error)}); };
const until = (check, what, timeout = 20000) => new Promise((resolve, reject) => {
  const started = Date.now();
  const poll = () => {
    let value;
    try { value = check(); } catch (e) { value = undefined; }
    if (value) resolve(value);
    else if (Date.now() - started > timeout) reject(new Error('timed out waiting for ' + what));
    else setTimeout(poll, 50);
  };
  poll();
});
// Where to click an element with the real mouse: the test clicks the middle of the window, and the
// page answers with the element's offset from that point ("aim DX DY"), frames included.
const aim = (element, frame) => new Promise(resolve => {
  const cover = document.createElement('div');
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  cover.addEventListener('click', event => {
    cover.remove();
    element.scrollIntoView({block: 'center'});
    const box = element.getBoundingClientRect();
    let x = box.left + box.width / 2, y = box.top + box.height / 2;
    if (frame) {
      const outer = frame.getBoundingClientRect();
      x += outer.left + frame.clientLeft;
      y += outer.top + frame.clientTop;
    }
    log(`aim ${Math.round(x - event.clientX)} ${Math.round(y - event.clientY)}`);
    resolve();
  }, {once: true});
  document.body.appendChild(cover);
  log('aiming');
});
// Waits for the test to click the window: the test's way of saying "go on".
const clicked = () => new Promise(resolve => {
  const cover = document.createElement('div');
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  cover.addEventListener('click', () => { cover.remove(); resolve(); }, {once: true});
  document.body.appendChild(cover);
  log('waiting');
});
"""

# The point of the window that aim() measures from; inside the page at every window size here.
CENTRE = (600, 500)


def logged(app, prefix, timeout=30):
    """Waits for the page's first log line that starts with `prefix`, and returns its rest. A page
    whose script failed fails the test at once."""
    def rest():
        lines = app.stderr().splitlines()
        failed = next((line for line in lines if line.startswith("failed: ")), None)
        assert failed is None, failed
        return next(([line[len(prefix):]] for line in lines if line.startswith(prefix)), None)
    return wait_for(rest, timeout, message=lambda: f"log line {prefix!r}; the page logged:\n"
                                                  f"{app.stderr()[-2000:]}")[0]


def click_aimed(session, app, window=None):
    """Answers aim(): clicks the middle of the window, then the element the page measured."""
    logged(app, "aiming")
    window = window or session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, *map(str, CENTRE), "click", "1")
    dx, dy = map(int, logged(app, "aim ").split())
    session.xdotool("mousemove", "--window", window, str(CENTRE[0] + dx), str(CENTRE[1] + dy),
                    "click", "1")


def go_on(session, app, window):
    """Answers clicked(): a click into the window."""
    logged(app, "waiting")
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, *map(str, CENTRE), "click", "1")
