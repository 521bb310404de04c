# SPDX-License-Identifier: GPL-3.0-or-later
"""The window's subtitle and the launcher badge follow the page title."""

import json

from desktop import subtitle, wait_for


TITLES = [
    # (page title, subtitle, badge label or None)
    ("(3) Inbox \u00b7 Tarnu", "(3) Inbox", 3),
    ("Drafts \u00b7 Tarnu", "Drafts", None),
    ("(007) Sent \u2014 Tarnu", "(007) Sent", 7),
    ("Tarnu Mail \u2014 Sign in", "127.0.0.1:{port}", None),
    ("", "127.0.0.1:{port}", None),
    ("(0)", "(0)", 0),
    ("(12345678901234567890) Big", "(12345678901234567890) Big", 2**63 - 1),
]


def test_subtitle_and_badge_follow_the_page_title(session):
    steps = json.dumps([t for t, _, _ in TITLES])
    app = session.launch_test(f"""
    (async () => {{
      const titles = {steps};
      for (let i = 0; i < titles.length; i++) {{
        document.title = titles[i];
        __tarnuReport({{type: 'test-log', line: 'title ' + i}});
        while ((await (await fetch('/__flag?name=next')).text()) !== String(i + 1))
          await new Promise(r => setTimeout(r, 50));
      }}
    }})();
    """)
    for i, (title, expected_subtitle, badge) in enumerate(TITLES):
        app.wait_for_log(f"title {i}")
        expected_subtitle = expected_subtitle.format(port=session.port)
        wait_for(lambda: subtitle(session) == expected_subtitle,
                 message=lambda: f"subtitle {expected_subtitle!r} for {title!r}, have {subtitle(session)!r}")

        def badge_is_current():
            updates = session.badge_updates()
            if not updates:
                return False
            last = updates[-1]
            assert last["member"] == "Update"
            assert last["app_uri"] == "application://app.tarnu.Mail.desktop"
            properties = last["properties"]
            if badge is None:
                return properties["count-visible"] is False
            return properties["count-visible"] is True and properties["count"] == badge

        wait_for(badge_is_current, message=lambda: f"badge {badge} for {title!r}: {session.badge_updates()[-1:]}")
        session.server_get(f"/__flag?name=next&value={i + 1}")
    app.stop()
