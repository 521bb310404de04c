# SPDX-License-Identifier: GPL-3.0-or-later
"""Debian's Roundcube on PHP's built-in server, as the web front of a mail server."""

import html.parser
import http.cookiejar
import os
import secrets
import sqlite3
import urllib.error
import urllib.parse
import urllib.request
from contextlib import closing
from pathlib import Path

import pytest

from webmails import Webmail

ROUNDCUBE = Path("/var/lib/roundcube")
ROUNDCUBE_SQL = Path("/usr/share/roundcube/SQL/sqlite.initial.sql")
PRODUCT = "Roundcube Webmail"


class _TokenFinder(html.parser.HTMLParser):
    """Finds the login form's request token."""

    def __init__(self):
        super().__init__()
        self.token = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "input" and attrs.get("name") == "_token":
            self.token = attrs.get("value")


class Roundcube(Webmail):
    product = PRODUCT

    def start_front(self):
        missing = [p for p in (ROUNDCUBE / "public_html", ROUNDCUBE_SQL, Path("/usr/bin/php"))
                   if not p.exists()]
        if missing:
            pytest.fail(f"Roundcube is not installed ({missing} missing): "
                        "scripts/install-deps.sh test installs it")
        config = self.base / "config"
        for d in (config, self.base / "temp", self.base / "logs"):
            d.mkdir()
        # Debian's defaults and MIME table, with this instance's settings on top.
        for name in ("defaults.inc.php", "mimetypes.php"):
            (config / name).symlink_to(Path("/etc/roundcube") / name)
        database = self.base / "roundcube.db"
        with closing(sqlite3.connect(database)) as db:
            db.executescript(ROUNDCUBE_SQL.read_text())
        (config / "config.inc.php").write_text(ROUNDCUBE_CONFIG.format(
            database=database, imap_port=self.mail_server.imap_port,
            smtp_port=self.mail_server.smtp_port, temp=self.base / "temp", logs=self.base / "logs",
            key=secrets.token_hex(12), product=PRODUCT))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ROUNDCUBE_CONFIG_DIR": str(config),
               # Roundcube asks for several things at once: the list, the preview, a refresh.
               "PHP_CLI_SERVER_WORKERS": "4"}

        def command(port):
            return ["php", "-d", "date.timezone=UTC", "-d", "display_errors=0",
                    "-S", f"127.0.0.1:{port}", "-t", str(ROUNDCUBE / "public_html")]

        def ready(port):
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5) as response:
                    return PRODUCT in response.read().decode()
            except OSError:
                return False

        port = self.servers.start_on_free_port("roundcube", command, ready, env)
        self.url = f"http://127.0.0.1:{port}"

    def log_folders(self):
        return [self.base / "logs"]

    def sign_in(self, mailbox):
        """Signs in through Roundcube's login form over HTTP: the form's page first, for its
        request token, then the form sent with the user's name and password."""
        jar = http.cookiejar.CookieJar()
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
        with opener.open(self.url + "/?_task=login", timeout=10) as response:
            finder = _TokenFinder()
            finder.feed(response.read().decode())
        form = urllib.parse.urlencode({
            "_token": finder.token, "_task": "login", "_action": "login", "_timezone": "UTC",
            "_url": "", "_user": mailbox.user, "_pass": mailbox.password}).encode()
        try:
            with opener.open(self.url + "/?_task=login", form, timeout=10) as response:
                page = response.read().decode()
        except urllib.error.HTTPError as error:
            page = f"{error}"
        assert f"{PRODUCT} :: Inbox" in page, "signing in over HTTP failed:\n" + self.logs()
        return list(jar)


ROUNDCUBE_CONFIG = """<?php
$config = [];
$config['db_dsnw'] = 'sqlite:///{database}?mode=0600';
$config['imap_host'] = '127.0.0.1:{imap_port}';
$config['smtp_host'] = '127.0.0.1:{smtp_port}';
$config['smtp_user'] = '';
$config['smtp_pass'] = '';
$config['temp_dir'] = '{temp}/';
$config['log_dir'] = '{logs}/';
$config['des_key'] = '{key}';
$config['product_name'] = '{product}';
$config['language'] = 'en_US';
$config['skin'] = 'elastic';
$config['enable_spellcheck'] = false;
$config['enable_installer'] = false;
$config['support_url'] = '';
// Compose opens in a window of its own, as many users set it.
$config['compose_extwin'] = true;
$config['plugins'] = ['newmail_notifier'];
$config['newmail_notifier_desktop'] = true;
// Long enough that only a click closes a notification while a test looks at it.
$config['newmail_notifier_desktop_timeout'] = 60;
"""
