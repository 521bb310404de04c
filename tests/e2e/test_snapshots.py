# SPDX-License-Identifier: GPL-3.0-or-later
"""Window snapshots written by a scripted test run."""

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


MAGENTA = (255, 0, 255)

PAINT_AND_SNAP = """
document.body.innerHTML = '';
document.documentElement.style.background = 'rgb(255, 0, 255)';
document.body.style.background = 'rgb(255, 0, 255)';
requestAnimationFrame(() => requestAnimationFrame(() => {
  %s
  setTimeout(() => __tarnuReport({type: 'test-result'}), 1500);
}));
"""


def pixels(path):
    image = GdkPixbuf.Pixbuf.new_from_file(str(path))
    data = image.get_pixels()
    stride, channels = image.get_rowstride(), image.get_n_channels()

    def at(x, y):
        offset = y * stride + x * channels
        return tuple(data[offset:offset + 3])

    return image.get_width(), image.get_height(), at


def window_size(session):
    """The drawn size of the program's window as a screen reader reports it. On X11 the X window
    is a little larger: it holds GTK's invisible resize border around the drawn window."""
    [frame] = [node for app in session.atspi("dump") for node in app.get("children", [])
               if node["role"] == "frame"]
    return tuple(frame["size"])


def test_snapshot_shows_the_whole_window_with_the_page(session):
    app = session.launch_test(PAINT_AND_SNAP % """
      __tarnuReport({type: 'snapshot', name: 'inbox'});
      __tarnuReport({type: 'test-log', line: 'asked'});""")
    app.wait_for_log("asked")
    size = window_size(session)
    app.wait(30)
    path = session.work / "mac-inbox.png"
    assert path.exists()
    width, height, at = pixels(path)
    assert (width, height) == size
    # The header bar is drawn at the top, the page below it.
    assert at(width // 2, 5) != MAGENTA
    assert at(width // 2, height // 2) == MAGENTA
    assert at(5, height - 5) == MAGENTA


def test_snapshot_names_and_places(session):
    (session.work / "runs").mkdir()
    session.run_test(PAINT_AND_SNAP % """
      __tarnuReport({type: 'snapshot'});
      __tarnuReport({type: 'snapshot', name: 7});
      __tarnuReport({type: 'snapshot', name: 'a/b'});
      __tarnuReport({type: 'snapshot', name: '../escape'});
      __tarnuReport({type: 'snapshot', name: 'twice'});
      setTimeout(() => __tarnuReport({type: 'snapshot', name: 'twice'}), 300);""",
                     out="runs/result.json")
    files = sorted(p.name for p in (session.work / "runs").iterdir())
    assert files == ["mac-snap.png", "mac-twice.png", "result.json"]
    assert not list(session.work.glob("mac-*"))
    assert not list(session.base.glob("mac-*"))


def test_bare_output_name_puts_snapshots_in_the_working_directory(session):
    session.run_test(PAINT_AND_SNAP % "__tarnuReport({type: 'snapshot', name: 'here'});")
    assert (session.work / "mac-here.png").exists()


def test_missing_output_directory_writes_nothing_and_the_run_goes_on(session):
    run = session.run_test(PAINT_AND_SNAP % "__tarnuReport({type: 'snapshot', name: 'lost'});",
                           out="missing/result.json")
    assert run.returncode == 0
    assert not list(session.base.rglob("mac-lost.png"))


def test_snapshot_outside_a_test_run_writes_nothing(session):
    session.write_settings(server=session.server + "/post-snapshot")
    app = session.launch()
    # The page says "posted" after asking for its snapshot, which the program has handled by then.
    # A key pressed after that reaches the page after the engine has drawn any picture the
    # program asked of it, and the key's line comes after the picture would have been written.
    app.wait_for_log("posted")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "x")
    app.wait_for_log("key x")
    assert not list(session.base.rglob("mac-*.png"))
    app.stop()
