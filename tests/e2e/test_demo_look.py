# SPDX-License-Identifier: GPL-3.0-or-later
"""What a newcomer sees of the demo web client: its home in the program's own snapshot, drawn with
the client's colours in the light style and in the dark one."""

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

# The demo's accent, the same in both styles, and its page background in each.
ACCENT = (0x6D, 0x5B, 0xFF)
SURFACE = {"light": (0xFF, 0xFF, 0xFF), "dark": (0x1E, 0x1E, 0x22)}

# Waits until the home page has drawn, then reports where the New message button and the empty
# end of the message view are, in the page's own pixels, and asks for a snapshot.
SNAP_HOME = """
const ready = () => document.fonts.ready.then(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));
ready().then(() => {
  const box = document.getElementById('compose-button').getBoundingClientRect();
  const view = document.getElementById('view').getBoundingClientRect();
  __tarnuReport({type: 'snapshot', name: 'home'});
  setTimeout(() => __tarnuReport({
    type: 'test-result', innerWidth, innerHeight, zoom: devicePixelRatio,
    dark: matchMedia('(prefers-color-scheme: dark)').matches,
    button: [box.left, box.top, box.width, box.height],
    view: [view.left, view.top, view.width, view.height],
  }), 1500);
});
"""


def pixels(path):
    image = GdkPixbuf.Pixbuf.new_from_file(str(path))
    data = image.get_pixels()
    stride, channels = image.get_rowstride(), image.get_n_channels()

    def at(x, y):
        offset = int(y) * stride + int(x) * channels
        return tuple(data[offset:offset + 3])

    return image.get_width(), image.get_height(), at


def near(colour, wanted, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def luminance(colour):
    red, green, blue = colour
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


@pytest.mark.parametrize("style", ["light", "dark"])
def test_demo_home_is_drawn_in_its_colours(session, style):
    if style == "dark":
        # GTK's own way of asking for the dark style; the engine hands it to the page as
        # prefers-color-scheme, as it does the desktop's.
        session.env["GTK_THEME"] = "Adwaita:dark"
    run = session.run_test(SNAP_HOME)
    page = run.json()
    assert page["dark"] == (style == "dark")
    width, height, at = pixels(session.work / "mac-home.png")
    assert page["zoom"] == 1 and width == page["innerWidth"]
    # The page fills the window below its header bar.
    top = height - page["innerHeight"]
    assert top > 0

    # The button's padding, beside its label: the accent, not the white of its text on white.
    left, button_top, button_width, button_height = page["button"]
    middle = top + button_top + button_height / 2
    for x in (left + 5, left + button_width - 5):
        assert near(at(x, middle), ACCENT), f"{style} button at {x}: {at(x, middle)}"

    # The empty end of the message view shows the page's background in the style asked for.
    view_left, view_top, view_width, view_height = page["view"]
    corner = at(view_left + view_width - 8, top + view_top + view_height - 8)
    assert near(corner, SURFACE[style]), f"{style} background: {corner}"

    # The header bar follows the same style.
    header = at(width // 2, 6)
    assert (luminance(header) > 180) if style == "light" else (luminance(header) < 90), header
