# SPDX-License-Identifier: GPL-3.0-or-later
"""Real webmails that nobody here wrote, for the end-to-end tests to run the program against.

A webmail is a mail server (mailserver.MailServer: Dovecot for IMAP, an SMTP sink, Maildirs seeded
by the test) with a web front on it (roundcube.Roundcube), all on 127.0.0.1 with their state in one
temporary folder. Every webmail offers the same small interface:

    webmail.url                    the base URL the program is pointed at
    webmail.product                the name the web front puts into its page titles
    webmail.mailbox()              a user of the test's own, whose inbox holds the seed messages
    mailbox.user, mailbox.password
    mailbox.deliver(message)       one more message, delivered as a delivery agent does
    mailbox.sign_in()              signs in over HTTP, returns the session's cookies
    mailbox.give_session_to(s)     puts that session into the cookie store of session s's program
    webmail.sent_messages()        what reached the SMTP sink, oldest first
    webmail.logs()                 the ends of the servers' logs, for a failure's message

A web front is a subclass of Webmail that names its product and implements start_front() and
sign_in(). running() starts one for a test process; every test takes a mailbox of its own, so tests
share nothing but the servers.
"""

import shutil
import sqlite3
import tempfile
import time
from contextlib import closing, contextmanager
from pathlib import Path

from webmails.mailserver import MailServer
from webmails.processes import LocalServers


class Mailbox:
    """A user of a webmail: a user of its mail server, who signs in through its web front."""

    def __init__(self, webmail, mail_user):
        self.webmail = webmail
        self.mail_user = mail_user

    @property
    def user(self):
        return self.mail_user.user

    @property
    def password(self):
        return self.mail_user.password

    def deliver(self, message, flags=""):
        self.mail_user.deliver(message, flags)

    def sign_in(self):
        return self.webmail.sign_in(self)

    def give_session_to(self, session):
        """Signs in and puts the session's cookies into the program's cookie store, with an expiry
        so that the store keeps them until the program starts.

        The scripted test mode puts its script into the first page only, and signing in through a
        web front's form replaces that page. Tests that need a script in the signed-in mail page
        therefore start the program with this session in its cookie store, the state a browser
        that restores its session starts from."""
        store = session.data / "tarnu-mail" / "cookies.sqlite"
        store.parent.mkdir(parents=True, exist_ok=True)
        with closing(sqlite3.connect(store)) as db, db:
            # The table of the engine's cookie store, exactly as it creates it.
            db.execute("CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT,"
                       " value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,"
                       " isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)")
            for cookie in self.sign_in():
                rest = {key.lower(): value for key, value in cookie._rest.items()}
                same_site = {"lax": 1, "strict": 2}.get(str(rest.get("samesite", "")).lower(), 0)
                db.execute("INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure,"
                           " isHttpOnly, sameSite) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           (cookie.name, cookie.value, cookie.domain, cookie.path,
                            int(time.time()) + 3600, int(cookie.secure), int("httponly" in rest),
                            same_site))


class Webmail:
    """A web front on a mail server. Its servers run in `base`, beside the mail server's."""

    # The name the web front puts into its page titles.
    product = None

    def __init__(self, base, mail_server):
        self.base = Path(base)
        self.mail_server = mail_server
        self.servers = LocalServers(self.base)
        self.url = None

    def start(self):
        self.base.mkdir(parents=True)
        try:
            self.start_front()
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        self.servers.close()

    def start_front(self):
        """Starts the web front on the mail server and sets self.url."""
        raise NotImplementedError

    def sign_in(self, mailbox):
        """Signs `mailbox` in over HTTP, as the login form does; returns the session's cookies."""
        raise NotImplementedError

    def mailbox(self):
        return Mailbox(self, self.mail_server.add_user())

    def sent_messages(self):
        return self.mail_server.sent_messages()

    def logs(self):
        return self.mail_server.logs() + "\n" + self.servers.logs(*self.log_folders())

    def log_folders(self):
        """Folders in which the web front keeps logs of its own."""
        return []


@contextmanager
def running(front):
    """A webmail with the web front `front` (a Webmail class) on a mail server of its own, ended
    and removed when the block ends."""
    # Not in pytest's folders, which other users cannot enter: the mail user must reach its
    # Maildir through this one.
    base = Path(tempfile.mkdtemp(prefix="tarnu-webmail-"))
    base.chmod(0o711)
    try:
        mail_server = MailServer(base / "mail-server").start()
        try:
            webmail = front(base / "web-front", mail_server).start()
            try:
                yield webmail
            finally:
                webmail.close()
        finally:
            mail_server.close()
    finally:
        shutil.rmtree(base, ignore_errors=True)
