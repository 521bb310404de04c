# SPDX-License-Identifier: GPL-3.0-or-later
"""A second mail account: its own instance, window, cookies, badge, notifications, mail links and
files, beside the default account, which stays as it always was."""

import configparser
import json
import subprocess

from desktop import TEST_SERVER, dialog_buttons, nodes, wait_for, walk_all

WORK_ID = "app.tarnu.Mail.Account.work"
DEFAULT_URI = "application://app.tarnu.Mail.desktop"
WORK_URI = f"application://{WORK_ID}.desktop"


def second_server(session):
    """Another local web client, on a port of its own: another origin on the same host, whose
    cookies a shared cookie jar would hand to both."""
    process = session._spawn([str(TEST_SERVER), "--port", "0"], "server-2", stdout=subprocess.PIPE)
    port = int(process.stdout.readline().strip())
    return f"http://127.0.0.1:{port}"


def requests_of(server):
    import urllib.request
    with urllib.request.urlopen(server + "/__requests", timeout=5) as response:
        return json.load(response)


def account_files(session, account_id):
    return [session.config / "tarnu-mail" / "accounts" / account_id,
            session.data / "tarnu-mail" / "accounts" / account_id,
            session.cache / "tarnu-mail" / "accounts" / account_id,
            session.data / "applications" / f"app.tarnu.Mail.Account.{account_id}.desktop"]


def write_account(session, account_id, name, server):
    """An account's files as Add Account… leaves them (the desktop entry aside)."""
    settings = session.config / "tarnu-mail" / "accounts" / account_id / "settings.ini"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(f"[account]\nname={name}\n\n[settings]\nserver={server}\n")


def activate(session, application_id, action, target=None):
    """Runs an action of one instance over the bus, as a desktop shell's menu does."""
    path = "/" + application_id.replace(".", "/")
    parameter = f"[<'{target}'>]" if target is not None else "[]"
    subprocess.run(["gdbus", "call", "--session", "--dest", application_id, "--object-path", path,
                    "--method", "org.gtk.Actions.Activate", action, parameter, "{}"],
                   env=session.env, check=True, capture_output=True, text=True)


def action_enabled(session, application_id, action):
    path = "/" + application_id.replace(".", "/")
    result = subprocess.run(["gdbus", "call", "--session", "--dest", application_id,
                             "--object-path", path, "--method", "org.gtk.Actions.Describe",
                             action], env=session.env, check=True, capture_output=True, text=True)
    return result.stdout.startswith("((true,")


def window_titles(session):
    return sorted(n["name"] for n in nodes(session) if n["role"] == "frame")


def test_add_account_creates_its_files_and_opens_it(session):
    work = second_server(session)
    app = session.launch_test("__tarnuReport({type: 'test-log', line: 'ready'});")
    app.wait_for_log("ready")
    # The default account cannot be removed, only signed out of: its menu leaves the item out.
    assert not action_enabled(session, "app.tarnu.Mail", "remove-account")
    activate(session, "app.tarnu.Mail", "add-account")
    wait_for(lambda: "Add" in dialog_buttons(session), message="the Add Account dialog")
    # A name taken by letter case alone, and a bad address, are refused in words; what was typed
    # stays.
    session.atspi("set-text", "text", "Name", "  ")
    session.atspi("set-text", "text", "Server address", work)
    assert session.atspi("press", "push button", "Add")["done"]
    wait_for(lambda: any(n.get("text", n["name"]) == "Enter a name for the account."
                         for n in nodes(session)), message="the empty name refused")
    session.atspi("set-text", "text", "Name", "Work")
    session.atspi("set-text", "text", "Server address", "not a server")
    assert session.atspi("press", "push button", "Add")["done"]
    wait_for(lambda: any("is not a web address" in n.get("text", n["name"])
                         for n in nodes(session)), message="the bad address refused")
    session.atspi("set-text", "text", "Server address", work)
    assert session.atspi("press", "push button", "Add")["done"]

    # The new account opens in a window of its own, and both windows now say whose they are.
    host = session.server.removeprefix("http://")
    wait_for(lambda: window_titles(session) == sorted([f"Tarnu Mail \u2013 {host}",
                                                       "Tarnu Mail \u2013 Work"]),
             30, message=lambda: f"both windows titled, have {window_titles(session)}")
    wait_for(lambda: any(r["path"] == "/" for r in requests_of(work)), 30,
             message="the account's page from its own server")
    config, data, cache, entry = account_files(session, "work")
    settings = configparser.ConfigParser(interpolation=None)
    settings.read(config / "settings.ini")
    assert settings["account"]["name"] == "Work"
    assert settings["settings"]["server"] == work
    wait_for(lambda: data.exists() and cache.exists(), message="the account's web data folders")
    validate = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert validate.returncode == 0, validate.stdout + validate.stderr
    desktop = configparser.ConfigParser(interpolation=None)
    desktop.read(entry)
    assert desktop["Desktop Entry"]["Name"] == "Tarnu Mail \u2013 Work"
    assert desktop["Desktop Entry"]["Exec"].endswith("--account=work %U")
    # The default account's own files stayed where they were.
    assert session.settings_path.exists()
    assert not (session.config / "tarnu-mail" / "accounts" / "work" / "cookies.sqlite").exists()

    # Adding a second account named "work" is refused, however it is written.
    activate(session, "app.tarnu.Mail", "add-account")
    wait_for(lambda: "Add" in dialog_buttons(session), message="the Add Account dialog again")
    session.atspi("set-text", "text", "Name", "WORK ")
    session.atspi("set-text", "text", "Server address", work)
    assert session.atspi("press", "push button", "Add")["done"]
    wait_for(lambda: any(n.get("text", n["name"]) == "There is already an account named \u201cWork\u201d."
                         for n in nodes(session)), message="the taken name refused")
    app.stop()


def test_an_unknown_account_is_an_error_naming_the_known_ones(session):
    write_account(session, "work", "Work", session.server)
    result = session.run_program("--account=club")
    assert result.returncode == 1
    assert result.stderr.strip() == ("There is no account \u201cclub\u201d. "
                                     "The accounts are: work.")
    assert "--account=ID" in session.run_program("--help").stdout


def test_two_accounts_keep_apart_and_mail_links_reach_the_default_mail_program(notifying_session):
    session = notifying_session
    work = second_server(session)
    write_account(session, "work", "Work", work)
    session.install_desktop_entry()
    # The account's desktop entry, as Add Account… writes it, for the desktop to start it by.
    entry = session.data / "applications" / f"{WORK_ID}.desktop"
    entry.write_text("[Desktop Entry]\nType=Application\nName=Tarnu Mail \u2013 Work\n"
                     f"Exec={session.program} --account=work %U\nIcon=app.tarnu.Mail\n")
    page = """
      document.cookie = 'who={who}; path=/';
      const seen = document.cookie;
      fetch('/page?title=after-cookie').then(() => {{
        __tarnuReport({{type: 'test-log', line: '{who} saw ' + seen}});
        window.TarnuNative.postMessage(JSON.stringify({{type: 'notify', title: 'From {who}'}}));
      }});
    """
    default = session.launch_test(page.format(who="default"), out="default.json", name="default")
    default.wait_for_log("default saw who=default")
    # The work account's page runs on another port of the same host: a shared cookie jar would
    # give it the default account's cookie.
    account = session.launch("--account=work", "--run-test",
                             session.write_script(page.format(who="work"), "work.js"), "work.json",
                             name="work")
    account.wait_for_log("work saw who=work")
    cookies = [r["cookie"] for r in requests_of(work) if r["path"] == "/page"]
    assert cookies and all(c == "who=work" for c in cookies), cookies
    assert all("who=work" not in (r["cookie"] or "") for r in session.requests())

    # Each account's badge goes to its own launcher entry, and its notifications carry its own.
    wait_for(lambda: {u["app_uri"] for u in session.badge_updates()} >= {DEFAULT_URI, WORK_URI},
             message=lambda: f"badges of both, have {session.badge_updates()}")
    wait_for(lambda: len(session.notifications()) == 2, message="a notification from each")
    entries = {n["summary"]: n["hints"].get("desktop-entry") for n in session.notifications()}
    assert entries == {"From default": "app.tarnu.Mail", "From work": WORK_ID}

    # The work account becomes the default mail program; a mail link from the desktop reaches it
    # alone.
    activate(session, WORK_ID, "make-default-mail-program")
    assert session.default_application("x-scheme-handler/mailto") == f"{WORK_ID}.desktop"
    subprocess.run(["gio", "open", "mailto:bob@example.org?subject=Hi"], env=session.env,
                   check=True, capture_output=True)
    wait_for(lambda: "Tarnu Mail \u2013 Work" in window_titles(session), message="the work window")

    wait_for(lambda: subtitles(session).get("Tarnu Mail \u2013 Work") == "New message", 20,
             message=lambda: f"the compose screen, have {subtitles(session)}")
    assert subtitles(session)[f"Tarnu Mail \u2013 {session.server.removeprefix('http://')}"] != (
        "New message")
    default.stop()
    account.stop()


def subtitles(session):
    """Each window's subtitle, by the window's title: the header bar's label after the title."""
    shown = {}
    for app in session.atspi("dump") or []:
        for frame in app.get("children", []):
            if frame["role"] != "frame":
                continue
            labels = [n.get("text", n["name"]) for n in walk_all(frame) if n["role"] == "label"]
            if frame["name"] in labels and labels.index(frame["name"]) + 1 < len(labels):
                shown[frame["name"]] = labels[labels.index(frame["name"]) + 1]
    return shown


def test_removing_an_account_deletes_its_files_and_nothing_else(session):
    write_account(session, "work", "Work", session.server)
    write_account(session, "home", "Home", session.server)
    for account_id in ("work", "home"):
        entry = session.data / "applications" / f"app.tarnu.Mail.Account.{account_id}.desktop"
        entry.parent.mkdir(parents=True, exist_ok=True)
        entry.write_text("[Desktop Entry]\nType=Application\nName=x\nExec=true\n")
    autostart = session.config / "autostart" / f"{WORK_ID}.desktop"
    autostart.parent.mkdir(parents=True, exist_ok=True)
    autostart.write_text("[Desktop Entry]\nType=Application\nName=x\nExec=true\n")
    script = session.write_script("""
      document.cookie = 'kept=yes; max-age=86400; path=/';
      __tarnuReport({type: 'test-log', line: 'ready'});
    """)
    home = session.launch("--account=home", "--run-test", script, "home.json", name="home")
    home.wait_for_log("ready")
    home.stop()
    work = session.launch("--account=work", "--run-test", script, "work.json", name="work")
    work.wait_for_log("ready")
    wait_for(lambda: (session.data / "tarnu-mail" / "accounts" / "work").exists(),
             message="the account's web data")
    activate(session, WORK_ID, "remove-account")
    wait_for(lambda: "Remove" in dialog_buttons(session), message="the confirmation")
    texts = [n.get("text", n["name"]) for n in nodes(session) if n["role"] == "label"]
    assert "Remove the account \u201cWork\u201d?" in texts
    assert session.atspi("press", "push button", "Remove")["done"]
    assert work.wait(30) == 0
    for path in account_files(session, "work") + [autostart]:
        assert not path.exists(), path
    for path in account_files(session, "home"):
        assert path.exists(), path
