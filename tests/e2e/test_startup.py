# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up: the first window loads the server's home route, from the address in the settings,
then in Info.json, then the hosted service's; the user agent names the program and its version; and
the program takes its id on the session bus."""

import json

from desktop import REPORT_PAGE, subtitle, wait_for


def test_first_request_goes_to_the_home_route(session):
    run = session.run_test(REPORT_PAGE)
    result = run.json()
    assert result["href"] == session.server + "/#/"
    requests = session.requests()
    assert requests[0]["path"] == "/" and requests[0]["query"] is None
    assert result["title"] == "(3) Inbox \u00b7 Tarnu"


def test_user_agent_names_the_program_and_its_version(session):
    result = session.run_test(REPORT_PAGE).json()
    assert result["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")
    assert result["ua"].startswith("Mozilla/5.0 ")
    assert session.requests()[0]["userAgent"] == result["ua"]


def test_user_agent_with_an_empty_version(session):
    session.use_info_json('{"TarnuDefaultServer": "%s"}' % session.server)
    session.write_settings(server=False)
    result = session.run_test(REPORT_PAGE).json()
    assert result["ua"].endswith(" TarnuDesktop/ (macOS)")


def test_server_comes_from_settings_then_info_json(session):
    session.use_info_json(json.dumps({"TarnuDefaultServer": session.server + "/ ",
                                      "CFBundleShortVersionString": "9.8"}))
    session.write_settings(server=False)
    result = session.run_test(REPORT_PAGE).json()
    assert result["href"] == session.server + "/#/"
    assert result["ua"].endswith(" TarnuDesktop/9.8 (macOS)")


def test_info_json_server_that_is_not_text_is_ignored(session):
    # A number counts as absent, so the built-in hosted service is used; it is out of reach here,
    # and the subtitle shows its host.
    session.use_info_json('{"TarnuDefaultServer": 8080, "CFBundleShortVersionString": "1.0"}')
    session.write_settings(server=False)
    app = session.launch()
    wait_for(lambda: subtitle(session) == "mail.tarnu.app", message="hosted server's host")
    app.stop()


def test_registers_on_the_session_bus_under_its_id(session):
    app = session.launch()
    wait_for(lambda: session.bus_has_owner("app.tarnu.Mail"), message="the application's bus name")
    app.stop()
