# SPDX-License-Identifier: GPL-3.0-or-later
"""The mail server under every webmail: Dovecot for IMAP and a small SMTP sink, each on a free
port of 127.0.0.1, with its users' Maildirs and its state in a folder of its own.

A web front signs its users in over IMAP here and sends their mail to the sink. A test adds a user
of its own (add_user), whose inbox starts with seed_messages(), and delivers more by writing
Maildir files, as a delivery agent does.
"""

import email.message
import email.utils
import grp
import imaplib
import itertools
import os
import pwd
import secrets
import subprocess
import time
from mailbox import Maildir
from pathlib import Path

import pytest

from desktop import PYTHON
from webmails.processes import LocalServers, greeting

# Bytes that careless handling would change: every byte value, NUL and CR LF among them.
ATTACHMENT = bytes(range(256)) * 4 + b"\r\n\x00end of report\n"
ATTACHMENT_NAME = "quarterly-report.bin"
EXTERNAL_LINK = "https://example.org/webmail/project?from=mail&n=1"


def message(subject, body, sender="Ann Example <ann@example.org>", when=None, html_body=None,
            attachment=None):
    """A message to the test user, as bytes ready for delivery."""
    built = email.message.EmailMessage()
    built["From"] = sender
    built["To"] = "Tester <tester@example.org>"
    built["Subject"] = subject
    built["Date"] = email.utils.formatdate(when or time.time())
    built["Message-ID"] = email.utils.make_msgid(domain="example.org")
    built.set_content(body)
    if html_body:
        built.add_alternative(html_body, subtype="html")
    if attachment:
        name, data = attachment
        built.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    return built.as_bytes()


def seed_messages():
    """Four messages with their Maildir flags, the oldest read and three unread: one with an
    attachment, one with a link to another site."""
    now = time.time()
    return [
        (message("Welcome to the team", "Glad to have you here.", when=now - 4000), "S"),
        (message("Quarterly report", "The report is attached.", when=now - 3000,
                 attachment=(ATTACHMENT_NAME, ATTACHMENT)), ""),
        (message("A link to the project", f"The project page: {EXTERNAL_LINK}", when=now - 2000,
                 html_body=f'<p>Read <a href="{EXTERNAL_LINK.replace("&", "&amp;")}">the project '
                           f'page</a> before Friday.</p>'), ""),
        (message("Lunch on Friday", "Shall we meet at noon?", when=now - 1000), ""),
    ]


class MailUser:
    """One user of the mail server, with a Maildir the test may deliver to."""

    counter = itertools.count(1)

    def __init__(self, server, user, password):
        self.server = server
        self.user = user
        self.password = password
        self.home = server.mail / user
        self.maildir = self.home / "Maildir"

    def deliver(self, message, flags=""):
        """Delivers as a delivery agent does: written into tmp, then moved into new (unread) or
        into cur with the given flags, so the server never sees half a message."""
        name = f"{time.time_ns()}.M{next(MailUser.counter)}P{os.getpid()}.tarnu"
        temporary = self.maildir / "tmp" / name
        temporary.write_bytes(message)
        self.server.own(temporary)
        target = self.maildir / "cur" / f"{name}:2,{flags}" if flags else self.maildir / "new" / name
        os.rename(temporary, target)


class MailServer:
    """Dovecot and an SMTP sink, each on a free port."""

    def __init__(self, base):
        self.base = Path(base)
        self.servers = LocalServers(self.base)
        self.mail = self.base / "mail"
        self.sent = self.base / "sent"
        self.users_dir = self.base / "users"
        self.users = []
        # Dovecot refuses to run its login processes or to access mail as root, so as root it uses
        # Debian's own unprivileged users and the mail system user owns the mail; otherwise every
        # part runs as the user who runs the tests.
        if os.geteuid() == 0:
            mail_user = pwd.getpwnam("mail")
            self.mail_uid, self.mail_gid = mail_user.pw_uid, mail_user.pw_gid
            self.internal_user, self.internal_group, self.login_user = "dovecot", "dovecot", "dovenull"
        else:
            self.mail_uid, self.mail_gid = os.getuid(), os.getgid()
            me = pwd.getpwuid(self.mail_uid).pw_name
            self.internal_user, self.login_user = me, me
            self.internal_group = grp.getgrgid(self.mail_gid).gr_name

    def start(self):
        if not Path("/usr/sbin/dovecot").exists() or subprocess.run(
                [PYTHON, "-c", "import aiosmtpd"]).returncode != 0:
            pytest.fail("the mail server is not installed (Dovecot or aiosmtpd missing): "
                        "scripts/install-deps.sh test installs it")
        try:
            # The sink makes its Maildir itself.
            for d in (self.mail, self.users_dir, self.base / "dovecot"):
                d.mkdir(parents=True)
            # The mail user reaches the Maildirs through this folder.
            self.base.chmod(0o711)
            self.mail.chmod(0o755)
            self.own(self.mail)
            self._start_dovecot()
            self._start_smtp_sink()
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        self.servers.close()

    def _start_dovecot(self):
        state = self.base / "dovecot"

        def command(port):
            config = state / "dovecot.conf"
            config.write_text(DOVECOT_CONFIG.format(
                base=state, port=port, users=self.users_dir, log=self.base / "dovecot-mail.log",
                internal_user=self.internal_user, internal_group=self.internal_group,
                login_user=self.login_user, first_uid=min(self.mail_uid, 500)))
            return ["dovecot", "-F", "-c", str(config)]

        self.imap_port = self.servers.start_on_free_port(
            "dovecot", command, lambda port: greeting(port).startswith(b"* OK"))

    def _start_smtp_sink(self):
        self.smtp_port = self.servers.start_on_free_port(
            "smtp", lambda port: [PYTHON, "-m", "aiosmtpd", "-n", "-l", f"127.0.0.1:{port}",
                                  "-c", "aiosmtpd.handlers.Mailbox", str(self.sent)],
            lambda port: greeting(port).startswith(b"220"))

    def own(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.mail_uid, self.mail_gid)

    def add_user(self, messages=None):
        """A new user with a Maildir of its own, holding `messages` (seed_messages() unless
        given) as (message, flags) pairs."""
        user = MailUser(self, f"user{len(self.users) + 1}", secrets.token_hex(8))
        for d in ("", "cur", "new", "tmp"):
            (user.maildir / d).mkdir(parents=True)
        for path in (user.home, *user.maildir.rglob("*"), user.maildir):
            self.own(path)
        for text, flags in seed_messages() if messages is None else messages:
            user.deliver(text, flags)
        self.users.append(user)
        # One password file per user: Dovecot reads a file it has not seen at once, where it would
        # notice a change to a shared file only a second after its last look.
        (self.users_dir / user.user).write_text(
            f"{user.user}:{{PLAIN}}{user.password}:{self.mail_uid}:{self.mail_gid}::{user.home}::\n")
        # Dovecot looks at the mail once, as its delivery agent would have while delivering: a
        # STATUS that comes while another session makes the first index of a Maildir finds it
        # empty, and a web front asks both at once when its page starts.
        with imaplib.IMAP4("127.0.0.1", self.imap_port, timeout=10) as imap:
            imap.login(user.user, user.password)
            imap.select("INBOX")
        return user

    def sent_messages(self):
        """What reached the SMTP sink, oldest first."""
        if not (self.sent / "cur").exists():
            return []
        sink = Maildir(self.sent, factory=None, create=False)
        return sorted(sink, key=lambda sent: sent.get_date())

    def logs(self):
        return self.servers.logs()


DOVECOT_CONFIG = """\
base_dir = {base}/run
state_dir = {base}/state
instance_name = tarnu-webmail-test
protocols = imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
log_path = {log}
default_internal_user = {internal_user}
default_internal_group = {internal_group}
default_login_user = {login_user}
first_valid_uid = {first_uid}
mail_location = maildir:~/Maildir
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {users}/%n
}}
userdb {{
  driver = passwd-file
  args = {users}/%n
}}
namespace inbox {{
  inbox = yes
  separator = /
  mailbox Drafts {{
    auto = subscribe
    special_use = \\Drafts
  }}
  mailbox Sent {{
    auto = subscribe
    special_use = \\Sent
  }}
  mailbox Trash {{
    auto = subscribe
    special_use = \\Trash
  }}
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
service pop3-login {{
  chroot =
}}
service submission-login {{
  chroot =
}}
"""
