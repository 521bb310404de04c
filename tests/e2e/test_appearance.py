# SPDX-License-Identifier: GPL-3.0-or-later
"""The windows' and the pages' look: light or dark as the desktop's Settings portal prefers, live,
unless View > Appearance says otherwise; high contrast where the desktop asks for it; GTK's own
setting where no portal answers."""

import time

import gi
import pytest

from desktop import choose, wait_for

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

APPEARANCE = "org.freedesktop.appearance"

# Reports the page's colour scheme with a picture of the window: at the start, at every change of
# prefers-color-scheme, and at each step the test asks for (a flag on the test server), as
# "look N dark|light" with the picture "look-N".
LOOKS = """
const log = (line) => __tarnuReport({type: 'test-log', line});
const dark = matchMedia('(prefers-color-scheme: dark)');
let shot = 0;
const report = (why) => {
  shot += 1;
  __tarnuReport({type: 'snapshot', name: 'look-' + shot});
  log('look ' + shot + ' ' + (dark.matches ? 'dark' : 'light') + ' ' + why);
};
dark.addEventListener('change', () => report('change'));
const step = async (n) => {
  await fetch('/__wait?name=step' + n);
  report('step');
  step(n + 1);
};
report('start');
step(1);
"""


def picture(session, number):
    """The window's picture "look-N", once it is written whole."""
    path = session.work / f"mac-look-{number}.png"

    def load():
        try:
            return GdkPixbuf.Pixbuf.new_from_file(str(path))
        except GLib.Error:
            return None

    return wait_for(load, message=f"the picture {path.name}")


def pixel(image, x, y):
    data, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    offset = y * stride + x * channels
    return tuple(data[offset:offset + 3])


def luminance(colour):
    red, green, blue = colour
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def header_is_dark(image):
    """Whether the window's header bar is drawn dark: a pixel of its background, above the title."""
    shade = luminance(pixel(image, image.get_width() // 2, 6))
    assert shade < 90 or shade > 180, f"header bar neither light nor dark: {shade}"
    return shade < 90


def edge_contrast(image):
    """How strongly the header bar's first button stands out: the largest step in luminance from
    one pixel to the next along a line through its left edge. High contrast draws it harder."""
    row = [luminance(pixel(image, x, 26)) for x in range(40)]
    return max(abs(a - b) for a, b in zip(row, row[1:]))


def look(app, number, timeout=30):
    """Waits for the page's report "look N …" and returns its colour scheme and its cause."""
    def reported():
        for line in app.stderr().splitlines():
            words = line.split()
            if words[:2] == ["look", str(number)]:
                return words[2:]
        return None

    return wait_for(reported, timeout, message=lambda: f"look {number}; stderr:\n"
                    + app.stderr()[-1500:])


def step(session, number):
    session.server_get(f"/__flag?name=step{number}&value=go")


def start(session):
    app = session.launch_test(LOOKS)
    scheme, why = look(app, 1)
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    return app, scheme


def choose_appearance(session, item):
    choose(session, "View", "Appearance")
    wait_for(lambda: session.atspi("press", "menu item", item)["done"],
             message=f"View > Appearance > {item}")


def test_the_window_and_page_follow_the_desktop_live_unless_the_user_chooses(desktop_session):
    session = desktop_session
    # The desktop prefers dark: the first page and its window are dark.
    app, scheme = start(session)
    assert scheme == "dark"
    assert header_is_dark(picture(session, 1))

    # The desktop changes to no preference: both turn light within a second, without a restart.
    changed = time.monotonic()
    session.change_desktop_setting(APPEARANCE, "color-scheme", "uint32 0")
    assert look(app, 2) == ["light", "change"]
    assert time.monotonic() - changed < 1.0
    assert not header_is_dark(picture(session, 2))

    # View > Appearance > Dark overrides the desktop, and is stored.
    choose_appearance(session, "Dark")
    assert look(app, 3) == ["dark", "change"]
    assert header_is_dark(picture(session, 3))
    wait_for(lambda: session.settings()["settings"].get("appearance") == "dark",
             message="the stored appearance")
    # The desktop's next change leaves the chosen appearance alone. The program has handled the
    # signal once it answers on the bus; the page's picture is taken after that.
    session.change_desktop_setting(APPEARANCE, "color-scheme", "uint32 2")
    session.settle()
    step(session, 1)
    assert look(app, 4) == ["dark", "step"]
    assert header_is_dark(picture(session, 4))

    # Following the system again takes the desktop's light at once.
    choose_appearance(session, "Follow System")
    assert look(app, 5) == ["light", "change"]
    assert not header_is_dark(picture(session, 5))
    wait_for(lambda: session.settings()["settings"].get("appearance") == "system",
             message="the stored appearance")
    app.stop()


@pytest.mark.parametrize("desktop_session, appearance, dark", [
    (1, None, True),
    (2, None, False),
    (0, None, False),
    (2, "system", False),
    (1, "light", False),
    (2, "dark", True),
    (1, "Dark ", True),
    (1, "sepia", True),
], indirect=["desktop_session"])
def test_the_first_page_already_has_its_look(desktop_session, appearance, dark):
    session = desktop_session
    if appearance is not None:
        session.write_settings(extra=f"appearance={appearance}\n")
    app, scheme = start(session)
    assert scheme == ("dark" if dark else "light")
    assert header_is_dark(picture(session, 1)) == dark
    app.stop()


def gtk_prefers_dark(session):
    settings = session.config / "gtk-4.0" / "settings.ini"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text("[Settings]\ngtk-application-prefer-dark-theme=true\n")


def test_without_a_portal_gtks_own_setting_still_works(session):
    gtk_prefers_dark(session)
    app, scheme = start(session)
    assert scheme == "dark"
    assert header_is_dark(picture(session, 1))
    # The user's choice still overrides it.
    choose_appearance(session, "Light")
    assert look(app, 2) == ["light", "change"]
    assert not header_is_dark(picture(session, 2))
    app.stop()


@pytest.mark.parametrize("desktop_session", [0], indirect=True)
def test_a_desktop_without_a_preference_leaves_gtks_own_setting(desktop_session):
    gtk_prefers_dark(desktop_session)
    app, scheme = start(desktop_session)
    assert scheme == "dark"
    app.stop()


@pytest.mark.parametrize("desktop_session", [1, 2], indirect=True)
def test_high_contrast_where_the_desktop_asks_for_it(desktop_session):
    session = desktop_session
    app, scheme = start(session)
    before = edge_contrast(picture(session, 1))
    # GNOME's switch, as its portal gives it.
    session.change_desktop_setting("org.gnome.desktop.a11y.interface", "high-contrast", "true")
    session.settle()
    step(session, 1)
    assert look(app, 2) == [scheme, "step"]
    high = edge_contrast(picture(session, 2))
    assert high > 1.5 * before, (before, high)
    assert header_is_dark(picture(session, 2)) == (scheme == "dark")
    # And off again.
    session.change_desktop_setting("org.gnome.desktop.a11y.interface", "high-contrast", "false")
    session.settle()
    step(session, 2)
    look(app, 3)
    assert edge_contrast(picture(session, 3)) < 1.2 * before
    app.stop()
