# SPDX-License-Identifier: GPL-3.0-or-later
"""The first window's size: its default and its minimum, and the size it was given kept across a
restart."""

from desktop import subtitle, wait_for


def window_geometry(session):
    ids = session.window_ids()
    assert ids, "no Tarnu Mail window"
    output = session.xdotool("getwindowgeometry", "--shell", ids[0])
    values = dict(line.split("=") for line in output.split())
    return ids[0], int(values["WIDTH"]), int(values["HEIGHT"])


def test_main_window_size_is_kept_across_a_restart(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    window, width, height = window_geometry(session)
    assert (width, height) != (1000, 700)
    session.xdotool("windowsize", "--sync", window, "1000", "700")
    wait_for(lambda: session.settings().has_option("TarnuMainWindow", "width")
             and session.settings()["TarnuMainWindow"]["width"] != str(width),
             message="saved size")
    app.stop()

    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page after restart")
    _, width, height = window_geometry(session)
    assert (width, height) == (1000, 700)
    app.stop()


def test_first_window_default_and_minimum_size(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    window, width, height = window_geometry(session)
    assert (width, height) == (1320, 860)
    session.xdotool("windowsize", "--sync", window, "300", "200")
    # The window manager may first give the window the size asked for, which the program then
    # takes back to its minimum.
    def at_least_the_minimum():
        _, width, height = window_geometry(session)
        return width >= 760 and height >= 520

    wait_for(at_least_the_minimum,
             message=lambda: f"the minimum size, have {window_geometry(session)[1:]}")
    app.stop()
