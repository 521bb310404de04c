# SPDX-License-Identifier: GPL-3.0-or-later
"""A real webmail that nobody here wrote: Debian's Roundcube on PHP's built-in server, with Dovecot
for IMAP and a small SMTP sink, all on 127.0.0.1 with state in a temporary folder.

The webmail starts once per test process (each pytest-xdist worker has its own) and every test
gets a mailbox of its own, so tests share nothing but the servers. Messages are seeded by writing
Maildir files, as a delivery agent does.

The scripted test mode puts its script into the first page only, and signing in through
Roundcube's form replaces that page. Tests that need a script in the signed-in mail page therefore
sign in over HTTP first and start the program with that session in its cookie store, the state a
browser that restores its session starts from; the form itself is tested on its own.
"""

import email.message
import email.utils
import grp
import html.parser
import http.cookiejar
import imaplib
import itertools
import json
import os
import pwd
import secrets
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from contextlib import closing
from mailbox import Maildir
from pathlib import Path

import pytest

from desktop import (PYTHON, TimeoutExpired, _kill_group, dialog_buttons, dialog_texts, walk_all,
                     wait_for)

ROUNDCUBE = Path("/var/lib/roundcube")
ROUNDCUBE_SQL = Path("/usr/share/roundcube/SQL/sqlite.initial.sql")
PRODUCT = "Roundcube Webmail"

# Bytes that careless handling would change: every byte value, NUL and CR LF among them.
ATTACHMENT = bytes(range(256)) * 4 + b"\r\n\x00end of report\n"
ATTACHMENT_NAME = "quarterly-report.bin"
EXTERNAL_LINK = "https://example.org/roundcube/project?from=mail&n=1"
# What Roundcube's compose page answers the engine's question before the page is left.
UNSENT_QUESTION = ("The message has not been sent and has unsaved changes. Do you want to discard "
                   "your changes?")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            return s.recv(64)
    except OSError:
        return b""


def _message(subject, body, sender="Ann Example <ann@example.org>", when=None, html_body=None,
             attachment=None):
    message = email.message.EmailMessage()
    message["From"] = sender
    message["To"] = "Tester <tester@example.org>"
    message["Subject"] = subject
    message["Date"] = email.utils.formatdate(when or time.time())
    message["Message-ID"] = email.utils.make_msgid(domain="example.org")
    message.set_content(body)
    if html_body:
        message.add_alternative(html_body, subtype="html")
    if attachment:
        name, data = attachment
        message.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    return message.as_bytes()


def seed_messages():
    """Four messages, the oldest read and three unread: one with an attachment, one with a link
    to another site."""
    now = time.time()
    return [
        (_message("Welcome to the team", "Glad to have you here.", when=now - 4000), "S"),
        (_message("Quarterly report", "The report is attached.", when=now - 3000,
                  attachment=(ATTACHMENT_NAME, ATTACHMENT)), ""),
        (_message("A link to the project", f"The project page: {EXTERNAL_LINK}", when=now - 2000,
                  html_body=f'<p>Read <a href="{EXTERNAL_LINK.replace("&", "&amp;")}">the project '
                            f'page</a> before Friday.</p>'), ""),
        (_message("Lunch on Friday", "Shall we meet at noon?", when=now - 1000), ""),
    ]


class _TokenFinder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.token = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "input" and attrs.get("name") == "_token":
            self.token = attrs.get("value")


class Mailbox:
    """One user of the webmail, with a Maildir the test may deliver to."""

    counter = itertools.count(1)

    def __init__(self, webmail, user, password):
        self.webmail = webmail
        self.user = user
        self.password = password
        self.home = webmail.mail / user
        self.maildir = self.home / "Maildir"

    def deliver(self, message, flags=""):
        """Delivers as a delivery agent does: written into tmp, then moved into new (unread) or
        into cur with the given flags, so the server never sees half a message."""
        name = f"{time.time_ns()}.M{next(Mailbox.counter)}P{os.getpid()}.tarnu"
        temporary = self.maildir / "tmp" / name
        temporary.write_bytes(message)
        self.webmail.own(temporary)
        target = self.maildir / "cur" / f"{name}:2,{flags}" if flags else self.maildir / "new" / name
        os.rename(temporary, target)

    def sign_in(self):
        """Signs in through Roundcube's login form over HTTP; returns the session's cookies."""
        jar = http.cookiejar.CookieJar()
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
        with opener.open(self.webmail.url + "/?_task=login", timeout=10) as response:
            finder = _TokenFinder()
            finder.feed(response.read().decode())
        form = urllib.parse.urlencode({
            "_token": finder.token, "_task": "login", "_action": "login", "_timezone": "UTC",
            "_url": "", "_user": self.user, "_pass": self.password}).encode()
        try:
            with opener.open(self.webmail.url + "/?_task=login", form, timeout=10) as response:
                page = response.read().decode()
        except urllib.error.HTTPError as error:
            page = f"{error}"
        assert f"{PRODUCT} :: Inbox" in page, "signing in over HTTP failed:\n" + self.webmail.logs()
        return list(jar)

    def give_session_to(self, session):
        """Signs in and puts the session's cookies into the program's cookie store, with an expiry
        so that the store keeps them until the program starts."""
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
    """Dovecot, an SMTP sink and Roundcube on PHP's built-in server, each on a free port."""

    def __init__(self, base):
        self.base = Path(base)
        self.processes = []
        self.log_files = []
        self.mail = self.base / "mail"
        self.sent = self.base / "sent"
        self.users_dir = self.base / "users"
        self.users = []
        root = os.geteuid() == 0
        # Dovecot refuses to run its login processes or to access mail as root, so as root it uses
        # Debian's own unprivileged users and the mail system user owns the mail; otherwise every
        # part runs as the user who runs the tests.
        if root:
            mail_user = pwd.getpwnam("mail")
            self.mail_uid, self.mail_gid = mail_user.pw_uid, mail_user.pw_gid
            self.internal_user, self.internal_group, self.login_user = "dovecot", "dovecot", "dovenull"
        else:
            self.mail_uid, self.mail_gid = os.getuid(), os.getgid()
            me = pwd.getpwuid(self.mail_uid).pw_name
            self.internal_user, self.login_user = me, me
            self.internal_group = grp.getgrgid(self.mail_gid).gr_name

    # Start-up and teardown.

    def start(self):
        missing = [p for p in (ROUNDCUBE / "public_html", ROUNDCUBE_SQL,
                               Path("/usr/sbin/dovecot"), Path("/usr/bin/php"))
                   if not p.exists()]
        if missing or subprocess.run([PYTHON, "-c", "import aiosmtpd"]).returncode != 0:
            pytest.fail(f"the webmail is not installed ({missing or 'aiosmtpd'} missing): "
                        "scripts/install-deps.sh test installs it")
        try:
            # The sink makes its Maildir itself.
            for d in (self.mail, self.users_dir, self.base / "roundcube" / "temp",
                      self.base / "roundcube" / "logs", self.base / "dovecot"):
                d.mkdir(parents=True)
            self.mail.chmod(0o755)
            self.own(self.mail)
            self._start_dovecot()
            self._start_smtp_sink()
            self._start_roundcube()
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        for process in reversed(self.processes):
            _kill_group(process)
        self.processes.clear()
        for log in self.log_files:
            log.close()
        self.log_files.clear()

    def _spawn(self, command, name, env=None):
        log = open(self.base / f"{name}.log", "ab")
        self.log_files.append(log)
        process = subprocess.Popen(command, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                   env=env, cwd=self.base, start_new_session=True)
        self.processes.append(process)
        return process

    def _started(self, name, command_for_port, ready, env=None):
        """Starts a server on a free port, and on another one when the port was taken between
        finding it and binding it."""
        for _ in range(3):
            port = _free_port()
            process = self._spawn(command_for_port(port), name, env)
            try:
                wait_for(lambda: process.poll() is not None or ready(port), 20,
                         message=f"{name} on port {port}")
            except TimeoutExpired:
                raise AssertionError(f"{name} did not start:\n{self.logs()}")
            if process.poll() is None:
                return port
            self.processes.remove(process)
        raise AssertionError(f"{name} did not start:\n{self.logs()}")

    def _start_dovecot(self):
        state = self.base / "dovecot"

        def command(port):
            config = state / "dovecot.conf"
            config.write_text(DOVECOT_CONFIG.format(
                base=state, port=port, users=self.users_dir, log=self.base / "dovecot-mail.log",
                internal_user=self.internal_user, internal_group=self.internal_group,
                login_user=self.login_user, first_uid=min(self.mail_uid, 500)))
            return ["dovecot", "-F", "-c", str(config)]

        self.imap_port = self._started(
            "dovecot", command, lambda port: _listening(port).startswith(b"* OK"))

    def _start_smtp_sink(self):
        self.smtp_port = self._started(
            "smtp", lambda port: [PYTHON, "-m", "aiosmtpd", "-n", "-l", f"127.0.0.1:{port}",
                                  "-c", "aiosmtpd.handlers.Mailbox", str(self.sent)],
            lambda port: _listening(port).startswith(b"220"))

    def _start_roundcube(self):
        roundcube = self.base / "roundcube"
        config = roundcube / "config"
        config.mkdir()
        # Debian's defaults and MIME table, with this instance's settings on top.
        for name in ("defaults.inc.php", "mimetypes.php"):
            (config / name).symlink_to(Path("/etc/roundcube") / name)
        database = roundcube / "roundcube.db"
        with closing(sqlite3.connect(database)) as db:
            db.executescript(ROUNDCUBE_SQL.read_text())
        (config / "config.inc.php").write_text(ROUNDCUBE_CONFIG.format(
            database=database, imap_port=self.imap_port, smtp_port=self.smtp_port,
            temp=roundcube / "temp", logs=roundcube / "logs", key=secrets.token_hex(12),
            product=PRODUCT))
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

        self.port = self._started("roundcube", command, ready, env)
        self.url = f"http://127.0.0.1:{self.port}"

    # Mailboxes.

    def own(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.mail_uid, self.mail_gid)

    def mailbox(self):
        """A new user with a Maildir of its own, holding seed_messages()."""
        user = f"user{len(self.users) + 1}"
        mailbox = Mailbox(self, user, secrets.token_hex(8))
        for d in ("", "cur", "new", "tmp"):
            (mailbox.maildir / d).mkdir(parents=True)
        for path in (mailbox.home, *mailbox.maildir.rglob("*"), mailbox.maildir):
            self.own(path)
        for message, flags in seed_messages():
            mailbox.deliver(message, flags)
        self.users.append(mailbox)
        # One password file per user: Dovecot reads a file it has not seen at once, where it would
        # notice a change to a shared file only a second after its last look.
        (self.users_dir / user).write_text(
            f"{user}:{{PLAIN}}{mailbox.password}:{self.mail_uid}:{self.mail_gid}::{mailbox.home}::\n")
        # Dovecot looks at the mail once, as its delivery agent would have while delivering: a
        # STATUS that comes while another session makes the first index of a Maildir finds it
        # empty, and Roundcube asks both at once when its page starts.
        with imaplib.IMAP4("127.0.0.1", self.imap_port, timeout=10) as imap:
            imap.login(user, mailbox.password)
            imap.select("INBOX")
        return mailbox

    def sent_messages(self):
        """What reached the SMTP sink, oldest first."""
        if not (self.sent / "cur").exists():
            return []
        sink = Maildir(self.sent, factory=None, create=False)
        return sorted(sink, key=lambda message: message.get_date())

    def logs(self):
        """The ends of the servers' logs, for a failure's message."""
        parts = []
        logs = sorted(self.base.glob("*.log")) + sorted((self.base / "roundcube" / "logs").glob("*"))
        for path in logs:
            text = path.read_text(errors="replace")[-2000:]
            parts.append(f"--- {path.name}\n{text}")
        return "\n".join(parts)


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


@pytest.fixture(scope="session")
def webmail():
    """The webmail, started once per test process; every test takes a mailbox of its own."""
    # Not in pytest's folders, which other users cannot enter: the mail user must reach its
    # Maildir through this one.
    base = Path(tempfile.mkdtemp(prefix="tarnu-webmail-"))
    base.chmod(0o711)
    try:
        server = Webmail(base).start()
        yield server
        server.close()
    finally:
        shutil.rmtree(base, ignore_errors=True)


# Page scripts. Each runs in the signed-in mail page (or the login page) and reports what it sees
# as "test-log" lines, which the test waits for; a real mouse click or key press from the test
# comes in between.
DRIVER = """
const log = line => __tarnuReport({type: 'test-log', line});
const fail = error => { log('failed: ' + error); __tarnuReport({type: 'test-result', error: String(error)}); };
const until = (check, what, timeout = 20000) => new Promise((resolve, reject) => {
  const started = Date.now();
  const poll = () => {
    let value;
    try { value = check(); } catch (e) { value = undefined; }
    if (value) resolve(value);
    else if (Date.now() - started > timeout) reject(new Error('timed out waiting for ' + what));
    else setTimeout(poll, 50);
  };
  poll();
});
const rows = () => rcmail.message_list ? rcmail.message_list.rows : {};
// A page of Roundcube's whose script has set it up: the document's load comes first, and a
// command given before the set-up goes to the frame's parent instead.
const ready = view => view && view.document.readyState == 'complete' && view.rcmail &&
                      view.rcmail.loaded;
// The list is shown and every request of the page's start has been answered: Roundcube keeps its
// state in the session, which the last request to finish writes whole, so a request sent while
// another is under way may find its state lost.
const listed = () => until(() => ready(window) && rcmail.env.task == 'mail' && !rcmail.busy &&
                                 Object.keys(rows()).length > 0 && $.active == 0,
                           'the message list').catch(error => {
  throw new Error(error.message + ' at ' + location.href + ' titled ' + document.title +
                  (window.rcmail ? ', busy ' + rcmail.busy + ', rows ' + Object.keys(rows()).length +
                                   ', requests ' + $.active + ', shown "' +
                                   $('#messagestack').text().trim() + '"' : ''));
});
const uidOf = subject => Object.keys(rows()).find(
  uid => rows()[uid].obj.querySelector('.subject').textContent.includes(subject));
// Shows a message in the preview pane, as a click on its row does; resolves to the preview frame.
const preview = async subject => {
  const uid = uidOf(subject);
  if (!uid) throw new Error('no message ' + subject);
  rcmail.message_list.select(uid);
  const frame = document.getElementById('messagecontframe');
  await until(() => ready(frame.contentWindow) && frame.contentWindow.rcmail.env.uid == uid,
              'the preview of ' + subject);
  return frame;
};
// Where to click an element with the real mouse: the test clicks the middle of the window, and the
// page answers with the element's offset from that point ("aim DX DY"), frames included.
const aim = (element, frame) => new Promise(resolve => {
  const cover = document.createElement('div');
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  cover.addEventListener('click', event => {
    cover.remove();
    element.scrollIntoView({block: 'center'});
    const box = element.getBoundingClientRect();
    let x = box.left + box.width / 2, y = box.top + box.height / 2;
    if (frame) {
      const outer = frame.getBoundingClientRect();
      x += outer.left + frame.clientLeft;
      y += outer.top + frame.clientTop;
    }
    log(`aim ${Math.round(x - event.clientX)} ${Math.round(y - event.clientY)}`);
    resolve();
  }, {once: true});
  document.body.appendChild(cover);
  log('aiming');
});
// Waits for the test to click the window: the test's way of saying "go on".
const clicked = () => new Promise(resolve => {
  const cover = document.createElement('div');
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  cover.addEventListener('click', () => { cover.remove(); resolve(); }, {once: true});
  document.body.appendChild(cover);
  log('waiting');
});
"""

# The point of the window that aim() measures from; inside the page at every window size here.
CENTRE = (600, 500)


def logged(app, prefix, timeout=30):
    """Waits for the page's first log line that starts with `prefix`, and returns its rest. A page
    whose script failed fails the test at once."""
    def rest():
        lines = app.stderr().splitlines()
        failed = next((line for line in lines if line.startswith("failed: ")), None)
        assert failed is None, failed
        return next(([line[len(prefix):]] for line in lines if line.startswith(prefix)), None)
    return wait_for(rest, timeout, message=lambda: f"log line {prefix!r}; the page logged:\n"
                                                  f"{app.stderr()[-2000:]}")[0]


def chrome(session):
    """What the windows show of the page titles: their subtitles, and the launcher badge."""
    return f"subtitles {subtitles(session)}, badge {badge(session)}"


def click_aimed(session, app, window=None):
    """Answers aim(): clicks the middle of the window, then the element the page measured."""
    logged(app, "aiming")
    window = window or session.window_ids()[0]
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, *map(str, CENTRE), "click", "1")
    dx, dy = map(int, logged(app, "aim ").split())
    session.xdotool("mousemove", "--window", window, str(CENTRE[0] + dx), str(CENTRE[1] + dy),
                    "click", "1")


def go_on(session, app, window):
    """Answers clicked(): a click into the window."""
    logged(app, "waiting")
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, *map(str, CENTRE), "click", "1")


def subtitles(session):
    """Every window's subtitle as a screen reader reads it, oldest window first."""
    found = []
    for application in session.atspi("dump") or []:
        for frame in application.get("children", []):
            labels = [n.get("text", n["name"]) for n in walk_all(frame) if n["role"] == "label"]
            if "Tarnu Mail" in labels and labels.index("Tarnu Mail") + 1 < len(labels):
                found.append(labels[labels.index("Tarnu Mail") + 1])
    return found


def badge(session):
    """The launcher badge's last state: the count, or None when it is hidden."""
    updates = session.badge_updates()
    if not updates:
        return None
    properties = updates[-1]["properties"]
    return properties.get("count") if properties.get("count-visible") else None


def sign_in_through_the_form(session, mailbox):
    """Starts the program on the login page and signs in as a user does: a click into the user
    field, the name and password typed, Enter."""
    app = session.launch_test(DRIVER + """
      until(() => document.getElementById('rcmloginuser'), 'the login form')
        .then(field => aim(field)).catch(fail);
    """)
    click_aimed(session, app)
    session.xdotool("type", "--delay", "10", mailbox.user)
    session.xdotool("key", "Tab")
    session.xdotool("type", "--delay", "10", mailbox.password)
    session.xdotool("key", "Return")
    return app


def test_signing_in_through_the_form_shows_the_inbox_in_title_and_badge(session, webmail):
    mailbox = webmail.mailbox()
    session.write_settings(server=webmail.url)
    app = sign_in_through_the_form(session, mailbox)
    wait_for(lambda: subtitles(session) == [f"(3) {PRODUCT} :: Inbox"] and badge(session) == 3,
             30, message=lambda: f"the inbox with three unread; {chrome(session)}")
    # The login page's title has no count: the badge was hidden before.
    assert any(not u["properties"].get("count-visible") for u in session.badge_updates()[:-1])
    app.stop()


def test_reading_a_message_and_changing_folder_follow_the_titles(session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        log('title ' + document.title);
        await preview('Lunch on Friday');
        await until(() => document.title.startsWith('(2)'), 'the count to drop');
        log('read');
        await clicked();
        rcmail.command('list', 'Sent');
        await until(() => rcmail.env.mailbox == 'Sent' && !rcmail.busy, 'the Sent folder');
        log('sent folder');
      })().catch(fail);
    """)
    assert logged(app, "title ") == f"(3) {PRODUCT} :: Inbox"
    logged(app, "read")
    wait_for(lambda: subtitles(session) == [f"(2) {PRODUCT} :: Inbox"] and badge(session) == 2,
             message=lambda: f"two unread; {chrome(session)}")
    go_on(session, app, session.window_ids()[0])
    logged(app, "sent folder")
    wait_for(lambda: subtitles(session) == [f"{PRODUCT} :: Sent"] and badge(session) is None,
             message=lambda: f"the Sent folder without a badge; {chrome(session)}")
    app.stop()


def test_a_clicked_link_in_a_message_goes_to_the_browser(session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        const frame = await preview('A link to the project');
        const link = frame.contentDocument.querySelector('#messagebody a[href^="https://example.org"]');
        log('link ' + link.href + ' target ' + link.target);
        await aim(link, frame);
      })().catch(fail);
    """)
    assert logged(app, "link ") == f"{EXTERNAL_LINK} target _blank"
    # The page showing a link hands nothing over by itself.
    assert session.opened_urls() == []
    click_aimed(session, app)
    wait_for(lambda: session.opened_urls() == [EXTERNAL_LINK],
             message=lambda: f"the link handed over; handed over {session.opened_urls()}")
    # Nothing opened in the program: one window, still on the inbox.
    assert len(session.window_ids()) == 1
    assert subtitles(session) == [f"(2) {PRODUCT} :: Inbox"]
    app.stop()


def test_an_attachment_downloads_with_its_exact_bytes(session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + f"""
      (async () => {{
        await listed();
        const frame = await preview('Quarterly report');
        const item = [...frame.contentDocument.querySelectorAll('#attachment-list li')]
          .find(li => li.textContent.includes({json.dumps(ATTACHMENT_NAME)}));
        log('attachment ' + item.querySelector('a.filename').textContent.trim());
        item.querySelector('a.filename').click();
      }})().catch(fail);
    """)
    assert ATTACHMENT_NAME in logged(app, "attachment ")
    target = session.work / ATTACHMENT_NAME
    wait_for(lambda: target.exists() and target.read_bytes() == ATTACHMENT,
             message="the attachment beside the output file")
    assert subtitles(session) == [f"(2) {PRODUCT} :: Inbox"]
    app.stop()


def test_a_message_opens_in_a_popup_that_the_page_closes(session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        const frame = await preview('Lunch on Friday');
        let popup;
        frame.contentWindow.rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        // "Open in new window" from the message's menu.
        frame.contentWindow.rcmail.command('extwin');
        await until(() => ready(popup) && popup.rcmail.env.action == 'show', 'the pop-up');
        log('popup ' + popup.location.search);
        log('popup title ' + popup.document.title);
        await clicked();
        // The pop-up's own close, as its Close button gives it.
        popup.rcmail.command('close');
        await until(() => popup.closed, 'the pop-up to close');
        log('closed');
      })().catch(fail);
    """)
    assert "_extwin=1" in logged(app, "popup ")
    assert logged(app, "popup title ") == f"{PRODUCT} :: Lunch on Friday"
    wait_for(lambda: len(session.window_ids()) == 2, message="the pop-up window")
    wait_for(lambda: subtitles(session) == [f"(2) {PRODUCT} :: Inbox",
                                            f"{PRODUCT} :: Lunch on Friday"],
             message=lambda: f"the inbox and the message in the pop-up; {chrome(session)}")
    go_on(session, app, session.window_ids()[0])
    logged(app, "closed")
    wait_for(lambda: len(session.window_ids()) == 1, message="the pop-up window to close")
    assert subtitles(session) == [f"(2) {PRODUCT} :: Inbox"]
    assert session.opened_urls() == []
    app.stop()


def test_leaving_a_changed_compose_page_asks_natively(session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        let popup;
        rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        rcmail.command('compose');
        await until(() => ready(popup) && popup.rcmail.env.action == 'compose', 'the compose window');
        const body = () => popup.document.getElementById('composebody');
        const page = popup.document;
        body().focus();
        log('compose ready');
        await until(() => body().value.includes('Dear team'), 'the typed text');
        log('typed');
        await clicked();
        log('after cancel: ' + (popup.document === page ? 'same page' : 'another page') +
            ', text ' + (body().value.includes('Dear team') ? 'kept' : 'lost'));
        await until(() => popup.document !== page && popup.document.readyState == 'complete',
                    'the page to go', 60000);
        log('left');
      })().catch(fail);
    """)
    logged(app, "compose ready")
    wait_for(lambda: len(session.window_ids()) == 2, message="the compose window")
    compose = session.window_ids()[1]
    session.xdotool("windowactivate", "--sync", compose)
    # Real keys, so the page has seen the user, as the engine requires before it asks.
    session.xdotool("type", "--delay", "10", "Dear team")
    logged(app, "typed")

    def reload_and_answer(button):
        session.xdotool("windowactivate", "--sync", compose)
        session.xdotool("key", "ctrl+r")
        wait_for(lambda: dialog_buttons(session) == ["OK", "Cancel"],
                 message=lambda: f"the leave-page question; buttons {dialog_buttons(session)}")
        question = dialog_texts(session)[0]
        session.atspi("press", "push button", button)
        wait_for(lambda: dialog_buttons(session) == [], message="the question to go")
        return question

    # The question is the page's own.
    assert reload_and_answer("Cancel") == UNSENT_QUESTION
    go_on(session, app, session.window_ids()[0])
    assert logged(app, "after cancel: ") == "same page, text kept"
    reload_and_answer("OK")
    logged(app, "left")
    assert len(session.window_ids()) == 2
    app.stop()


def test_a_message_sent_from_the_compose_window_goes_out_and_the_window_closes_itself(
        session, webmail):
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      (async () => {
        await listed();
        let popup;
        rcmail.addEventListener('openwindow', event => { popup = event.handle; });
        rcmail.command('compose');
        await until(() => ready(popup) && popup.rcmail.env.action == 'compose', 'the compose window');
        const field = name => popup.document.querySelector(`[name="${name}"]`);
        field('_to').value = 'Bob Example <bob@example.org>';
        field('_subject').value = 'Minutes of the meeting';
        field('_message').value = 'The minutes are below.\\nSee you on Monday.';
        popup.rcmail.command('send', '');
        log('sending');
        // After sending, the compose window closes itself a second later.
        await until(() => popup.closed, 'the compose window to close', 30000);
        log('closed');
      })().catch(fail);
    """)
    logged(app, "sending")
    wait_for(lambda: len(session.window_ids()) == 2, message="the compose window")
    logged(app, "closed")
    wait_for(lambda: len(session.window_ids()) == 1, message="the compose window to go")
    [sent] = wait_for(lambda: webmail.sent_messages(), message="the message at the SMTP server")
    assert sent["Subject"] == "Minutes of the meeting"
    assert sent["To"] == "Bob Example <bob@example.org>"
    assert "See you on Monday." in sent.get_payload(decode=True).decode()
    assert subtitles(session) == [f"(3) {PRODUCT} :: Inbox"]
    app.stop()


def test_new_mail_raises_a_web_notification_whose_click_brings_the_window_back(
        notifying_session, webmail):
    session = notifying_session
    mailbox = webmail.mailbox()
    mailbox.give_session_to(session)
    session.write_settings(server=webmail.url)
    app = session.launch_test(DRIVER + """
      // The page asks once while the script still counts as the user's doing, as a click on
      // "Allow" would; from then on the page is on its own, as it is when mail comes hours later.
      Notification.requestPermission().then(answer => log('asked ' + answer));
      (async () => {
        await listed();
        rcmail.addEventListener('plugin.newmail_notifier', () => log('new mail'));
        // Asks the server for news again and again, as Roundcube's own timer does every minute.
        // Roundcube tells new mail from what it saw at the refresh before, so the test delivers
        // only once one refresh is done.
        let refreshes = 0;
        rcmail.addEventListener('responseafterrefresh', () => {
          if (++refreshes == 1) log('refreshed');
          if (!document.title.startsWith('(4)')) setTimeout(() => rcmail.refresh(), 200);
        });
        rcmail.refresh();
        await until(() => document.title.startsWith('(4)'), 'the new message', 60000);
        log('title ' + document.title);
      })().catch(fail);
    """)
    assert logged(app, "asked ") == "granted"
    logged(app, "refreshed")
    mailbox.deliver(_message("Fresh news", "Something happened."))
    assert logged(app, "title ") == f"(4) {PRODUCT} :: Inbox"
    logged(app, "new mail")
    wait_for(lambda: len(session.notifications()) == 1,
             message=lambda: f"the new-mail notification; saw {session.notifications()}")
    notification = session.notifications()[0]
    # Literal text, escaped for a server that renders markup.
    assert (notification["summary"], notification["body"]) == (
        "New Email!", "You&apos;ve received a new message.")
    wait_for(lambda: badge(session) == 4, message=lambda: f"badge 4; {chrome(session)}")
    # A click on it brings the mail window back from wherever it was.
    window = session.window_ids()[0]
    session.xdotool("windowminimize", "--sync", window)
    wait_for(lambda: session.active_window() != window, message="the window out of the way")
    session.invoke_notification(notification["id"])
    wait_for(lambda: session.active_window() == window, message="the window in front again")
    app.stop()


def test_still_signed_in_after_quit_and_restart(session, webmail):
    mailbox = webmail.mailbox()
    session.write_settings(server=webmail.url)
    app = sign_in_through_the_form(session, mailbox)
    wait_for(lambda: subtitles(session) == [f"(3) {PRODUCT} :: Inbox"], 30,
             message=lambda: f"the inbox; {chrome(session)}")
    session.xdotool("key", "ctrl+q")
    assert app.wait(30) == 0
    # Signed in, the restarted program shows the inbox; Roundcube puts the unread count into the
    # title once its first listing request has answered, so the page reports after that.
    run = session.run_test(DRIVER + """
      until(() => document.title.startsWith('('), 'the unread count', 15000).catch(() => {})
        .then(() => __tarnuReport({type: 'test-result', title: document.title}));
    """)
    assert run.json()["title"] == f"(3) {PRODUCT} :: Inbox"
