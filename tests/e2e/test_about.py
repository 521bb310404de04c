# SPDX-License-Identifier: GPL-3.0-or-later
"""The About dialog: in front of the mail window it was opened from, with credits, licence and
website, and without a complaint from GTK."""

from desktop import choose, subtitle, top_levels, transient_parent, wait_for, walk_all

ABOUT = "About Tarnu Mail"


def about_window(session):
    return [w for a in session.atspi("dump") or [] for w in a.get("children", [])
            if w["name"] == ABOUT]


def about_labels(session):
    return [n.get("text", n["name"]) for w in about_window(session) for n in walk_all(w)
            if n["role"] == "label"]


def open_about(session, window):
    session.xdotool("windowactivate", "--sync", window)
    wait_for(lambda: session.active_window() == window, message="the mail window in front")
    choose(session, "Tarnu Mail", ABOUT)
    wait_for(lambda: about_window(session), message="the About dialog")


def test_about_stands_before_its_mail_window_with_credits_and_licence(session):
    app = session.launch()
    wait_for(lambda: subtitle(session) == "(3) Inbox", message="home page")
    [window] = session.window_ids()
    open_about(session, window)
    # GTK complains on standard error about a window made transient for itself.
    assert "CRITICAL" not in app.stderr(), app.stderr()
    [about] = session.window_ids(f"^{ABOUT}$")
    assert transient_parent(session, about) == window

    shown = about_labels(session)
    assert "\u00a9 2026 The Tarnu Mail developers" in shown and "Website" in shown
    assert any("GNU General Public License, version 3 or later" in text for text in shown)
    assert session.atspi("press", "page tab", "Credits")["done"]
    wait_for(lambda: "The Tarnu Mail developers" in about_labels(session),
             message=lambda: f"the authors among {about_labels(session)}")

    # Asked for again, the same dialog comes forward, still in front of the mail window.
    open_about(session, window)
    assert session.window_ids(f"^{ABOUT}$") == [about]
    assert [name for _, name in top_levels(session)].count(ABOUT) == 1
    assert transient_parent(session, about) == window

    assert "CRITICAL" not in app.stderr(), app.stderr()
    app.stop()
