# SPDX-License-Identifier: GPL-3.0-or-later
"""Debian's SOGo (5.8) as the web front of a mail server: sogod with a PostgreSQL database and a
memcached of its own, and a small web server in front (tools/sogo_front.py) that serves SOGo's web
resources from their folder and passes the rest to sogod, as Apache does in Debian's own set-up.
Everything listens on 127.0.0.1 and keeps its state in the webmail's temporary folder; as root,
sogod, PostgreSQL and memcached (each of which refuses to run as root) run as Debian's `sogo`
system user.

The configuration is GNUstep defaults of sogod's own (GNUstep/Defaults/sogod.plist below a private
home): users from a table of the database, the private Dovecot for IMAP and the SMTP sink for
sending. sogod also reads /etc/sogo/sogo.conf beneath those defaults, and stops when that file is
there but unreadable (Debian makes it root:sogo 0640); it runs in a mount namespace of its own
(bubblewrap) where /etc/sogo is empty, so only this configuration counts.

What SOGo does, as the tests here have seen it:

- Signing in: the login page (titled "SOGo") posts JSON {userName, password, rememberLogin} to
  POST /SOGo/connect; the answer sets the cookies 0xHIGHFLYxSOGo and XSRF-TOKEN for /SOGo/, and
  the page goes to /SOGo/so/<user>/, which leads to the mail page
  /SOGo/so/<user>/Mail/view#!/Mail/0/INBOX. The user agent does not matter to /SOGo/connect, but
  a page asked for by a client that is not a known browser is a "browser not supported" page.
- The page's ApplicationBaseURL in the mail pages is /SOGo/so/<user>/Mail/.
- Titles: "Mail | SOGo" until the list has come, then "(3) Inbox | Mail | SOGo", the selected
  folder's unseen count, none at 0 ("Inbox | Mail | SOGo"); "Sent | Mail | SOGo" in Sent; an open
  message changes nothing; the stand-alone compose page is titled "SOGo".
- The counts live in the page's mailbox objects, not in a global: the Account service's
  $accounts[0].$$flattenMailboxes, the inbox being the one of type "inbox" (id "0/folderINBOX"),
  whose unseenCount stays the inbox's count while another folder is shown. The client refreshes
  them with Account.refreshUnseenCount(window.unseenCountFolders), a POST to
  <ApplicationBaseURL>unseenCount, on its own timer only when the user's SOGoRefreshViewCheck
  says so (not by default).
- The message list is sorted by arrival, newest first; each row is an
  md-list-item.sg-message-list-item labelled with its subject, of class "unread" while unread. A
  click on a row opens the message and marks it read on the server at once.
- Compose: the mail page offers
  origin + ApplicationBaseURL + "UIxMailPopupView#!/Mail/0/new?%s" as its mailto: handler
  (navigator.registerProtocolHandler); that address with the whole mailto: URL percent-encoded
  for %s shows the compose editor with To, Cc, Bcc, subject and body filled, recipients as chips
  reading "<bob@example.org>", the body in the HTML editor (CKEditor) by default.
- The page's Angular runs without debug information: element.scope() is undefined, so scripts
  read the page and reach SOGo's services through the application's injector (PAGE_HELPERS).
- sogod's watchdog does not end on SIGTERM; GNUstep finds a user's defaults below the home folder
  of the user's passwd entry, whatever $HOME says, unless GNUSTEP_CONFIG_FILE says otherwise.
"""
import base64
import hashlib
import http.cookiejar
import json
import os
import plistlib
import pwd
import secrets
import socket
import subprocess
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

import pytest

from desktop import PYTHON, TOOLS
from webmails import Mailbox, Webmail

SOGOD = Path("/usr/sbin/sogod")
RESOURCES = Path("/usr/lib/GNUstep/SOGo/WebServerResources")
MEMCACHED = Path("/usr/bin/memcached")
BWRAP = Path("/usr/bin/bwrap")
PRODUCT = "SOGo"
MAIL_DOMAIN = "example.org"


def postgresql_bin():
    """The folder of the newest installed PostgreSQL server's programs, or None."""
    found = sorted(Path("/usr/lib/postgresql").glob("*/bin/postgres"),
                   key=lambda path: int(path.parent.parent.name))
    return found[-1].parent if found else None


def password_hash(password):
    """The password as SOGo's "ssha256" scheme stores it: SHA-256 of the password and a salt, with
    the salt after the digest, in base 64."""
    salt = secrets.token_bytes(8)
    digest = hashlib.sha256(password.encode() + salt).digest()
    return "{SSHA256}" + base64.b64encode(digest + salt).decode()


def memcached_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.sendall(b"version\r\n")
            return s.recv(64).startswith(b"VERSION")
    except OSError:
        return False


def http_answers(url, expected=None):
    """Whether a web server answers `url` (with `expected` in its page, when given)."""
    try:
        with urllib.request.urlopen(url, timeout=5) as response:
            return expected is None or expected in response.read().decode(errors="replace")
    except urllib.error.HTTPError:
        return expected is None
    except OSError:
        return False


# Helpers for a test's page script in SOGo's pages, after page_driver.PAGE_DRIVER. SOGo's own
# objects are reached through the page's Angular services; `view` is a window of SOGo's (the page's
# own by default, or a pop-up the page opened).
PAGE_HELPERS = """
const sogoService = (name, view = window) =>
  view.angular.element(view.document.body).injector().get(name);
// The inbox's mailbox object: its unseenCount is the inbox's count wherever the user is.
const inbox = (view = window) => {
  const accounts = sogoService('Account', view).$accounts || [];
  return accounts.length ? (accounts[0].$$flattenMailboxes || []).find(m => m.type == 'inbox')
                         : undefined;
};
const selectedFolder = (view = window) => sogoService('Mailbox', view).selectedFolder;
// Asks the server for the unseen counts now, as the client's own refresh timer does.
const refreshCounts = () => sogoService('Account').refreshUnseenCount(window.unseenCountFolders);
// Every title the page has had since the script started.
const titles = [document.title];
new MutationObserver(() => {
  if (titles[titles.length - 1] != document.title) titles.push(document.title);
}).observe(document.head, {subtree: true, childList: true, characterData: true});
// The message list's rows, newest first, each labelled with its subject; one of them by subject.
const rows = () => [...document.querySelectorAll('md-list-item.sg-message-list-item[aria-label]')];
const row = subject => rows().find(item => item.getAttribute('aria-label') == subject);
// The selected folder's messages are listed and its title, with its count, is set.
const listed = () => until(() => rows().length > 0 && selectedFolder() &&
                                 !selectedFolder().$isLoading && document.title != 'Mail | SOGo',
                           'the message list').catch(error => {
  throw new Error(error.message + ' at ' + location.href + ' titled ' + document.title);
});
// The fields of SOGo's compose editor in `view` as the user sees them (recipients as their chips
// read), or null while the editor is not up. The body is the HTML editor's text, or the plain
// text editor's when the user composes in plain text.
const composeFields = (view = window) => {
  const dialog = view.document.querySelector('md-dialog#mailEditor');
  const subject = dialog && dialog.querySelector('input[name=subject]');
  if (!subject) return null;
  let body;
  const plain = dialog.querySelector('textarea[name=content]');
  if (plain) {
    body = plain.value;
  } else {
    const editors = view.CKEDITOR ? Object.values(view.CKEDITOR.instances) : [];
    const frame = dialog.querySelector('iframe.cke_wysiwyg_frame');
    if (!editors.length || editors.some(editor => editor.status != 'ready') || !frame ||
        !frame.contentDocument || !frame.contentDocument.body)
      return null;
    body = frame.contentDocument.body.innerText.trim();
  }
  const chips = kind => [...dialog.querySelectorAll(
      `md-chips[ng-model="editor.message.editable.${kind}"] md-chip md-chip-template`)]
    .map(chip => chip.textContent.trim());
  return {to: chips('to'), cc: chips('cc'), bcc: chips('bcc'), subject: subject.value, body};
};
// Resolves to the compose editor's fields once it is up in `view`.
const composed = (view = window) => until(() => composeFields(view), 'the compose editor');
"""


class SOGoMailbox(Mailbox):
    @property
    def address(self):
        return f"{self.user}@{MAIL_DOMAIN}"

    @property
    def user_url(self):
        """The path of the user's own part of SOGo, where signing in leads."""
        return f"/SOGo/so/{self.user}/"

    @property
    def mail_base_url(self):
        """The page's ApplicationBaseURL in SOGo's mail pages: the user's Mail module."""
        return f"/SOGo/so/{self.user}/Mail/"

    def compose_url(self, mailto=""):
        """SOGo's stand-alone compose page for a mailto: URL, the address it offers as its own
        mailto: handler: the whole URL, percent-encoded, after "new?"."""
        query = "?" + urllib.parse.quote(mailto, safe="") if mailto else ""
        return f"{self.webmail.url}{self.mail_base_url}UIxMailPopupView#!/Mail/0/new{query}"


class SOGo(Webmail):
    product = PRODUCT

    def start_front(self):
        pg_bin = postgresql_bin()
        missing = [str(p) for p in (SOGOD, RESOURCES, MEMCACHED, BWRAP) if not p.exists()]
        if pg_bin is None:
            missing.append("PostgreSQL's server")
        if missing:
            pytest.fail(f"SOGo is not installed ({', '.join(missing)} missing): "
                        "scripts/install-deps.sh test installs it")
        # sogod, PostgreSQL and memcached each refuse to run as root; as root every part runs as
        # the system user that Debian's sogo package made for sogod.
        self.run_as = "sogo" if os.geteuid() == 0 else None
        self.state = self.base / "state"
        self.home = self.state / "home"
        for d in (self.state, self.home, self.state / "tmp", self.state / "spool",
                  self.home / "GNUstep", self.home / "GNUstep" / "Defaults"):
            d.mkdir(mode=0o700)
            self.own(d)
        self.db_password = secrets.token_hex(16)
        self._start_postgresql(pg_bin)
        self._start_memcached()
        self._start_sogod()
        self._start_web_server()

    def own(self, path):
        if self.run_as is not None:
            entry = pwd.getpwnam(self.run_as)
            os.chown(path, entry.pw_uid, entry.pw_gid)

    def write_private(self, path, data):
        path.touch(mode=0o600)
        self.own(path)
        path.write_bytes(data)

    # PostgreSQL.

    def _start_postgresql(self, pg_bin):
        self.pg_bin = pg_bin
        data = self.state / "postgresql"
        password_file = self.state / "db-password"
        self.write_private(password_file, self.db_password.encode())
        initdb = ["initdb", "-D", str(data), "-U", "sogo", "--auth=scram-sha-256",
                  f"--pwfile={password_file}", "-E", "UTF8", "--locale=C", "--no-sync",
                  "--no-instructions"]
        result = subprocess.run([str(pg_bin / initdb[0]), *initdb[1:]], capture_output=True,
                                text=True, cwd=self.state, env=self._env(), **self._identity())
        password_file.unlink()
        if result.returncode != 0:
            raise AssertionError(f"initdb failed:\n{result.stdout}\n{result.stderr}")

        def command(port):
            # On loopback only, with no socket in the file system, and with nothing forced to disk:
            # the database lives as long as the test run.
            return [str(pg_bin / "postgres"), "-D", str(data), "-h", "127.0.0.1", "-p", str(port),
                    "-k", "", "-c", "fsync=off", "-c", "synchronous_commit=off",
                    "-c", "full_page_writes=off", "-c", "shared_buffers=16MB"]

        def ready(port):
            return subprocess.run([str(pg_bin / "pg_isready"), "-q", "-h", "127.0.0.1",
                                   "-p", str(port)]).returncode == 0

        self.pg_port = self.servers.start_on_free_port("postgresql", command, ready, self._env(),
                                                       self.run_as)
        self.sql("CREATE DATABASE sogo", database="postgres")
        self.sql(TABLES)

    def sql(self, statements, database="sogo", **variables):
        """Runs SQL statements in the database; `variables` are psql variables, which the
        statements quote as :'name', so that no value changes what a statement does."""
        command = [str(self.pg_bin / "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1",
                   "-h", "127.0.0.1", "-p", str(self.pg_port), "-U", "sogo", "-d", database]
        for name, value in variables.items():
            command += ["-v", f"{name}={value}"]
        env = dict(self._env(), PGPASSWORD=self.db_password)
        result = subprocess.run(command, input=statements, capture_output=True, text=True, env=env)
        if result.returncode != 0:
            raise AssertionError(f"SQL failed: {result.stderr}\n{self.logs()}")
        return result.stdout

    def db_url(self, table):
        return f"postgresql://sogo:{self.db_password}@127.0.0.1:{self.pg_port}/sogo/{table}"

    # memcached and sogod.

    def _start_memcached(self):
        self.memcached_port = self.servers.start_on_free_port(
            "memcached", lambda port: [str(MEMCACHED), "-l", "127.0.0.1", "-p", str(port),
                                       "-U", "0", "-m", "16"],
            memcached_answers, self._env(), self.run_as)

    def _start_sogod(self):
        defaults = {
            "SOGoUserSources": [{
                "type": "sql", "id": "users", "viewURL": self.db_url("sogo_users"),
                "canAuthenticate": "YES", "isAddressBook": "NO",
                "userPasswordAlgorithm": "ssha256", "displayName": "Users"}],
            "SOGoProfileURL": self.db_url("sogo_user_profile"),
            "OCSFolderInfoURL": self.db_url("sogo_folder_info"),
            "OCSSessionsFolderURL": self.db_url("sogo_sessions_folder"),
            "OCSEMailAlarmsFolderURL": self.db_url("sogo_alarms_folder"),
            "SOGoIMAPServer": f"imap://127.0.0.1:{self.mail_server.imap_port}",
            "SOGoSMTPServer": f"smtp://127.0.0.1:{self.mail_server.smtp_port}",
            "SOGoMailingMechanism": "smtp",
            "SOGoMailDomain": MAIL_DOMAIN,
            "SOGoMemcachedHost": f"127.0.0.1:{self.memcached_port}",
            "SOGoMailSpoolPath": str(self.state / "spool"),
            "SOGoSentFolderName": "Sent", "SOGoDraftsFolderName": "Drafts",
            "SOGoTrashFolderName": "Trash",
            "SOGoLanguage": "English", "SOGoTimeZone": "UTC",
            "SOGoSieveScriptsEnabled": "NO", "SOGoVacationEnabled": "NO",
            "SOGoForwardEnabled": "NO", "SOGoPasswordChangeEnabled": "NO",
            "SOGoEnableEMailAlarms": "NO", "SOGoAppointmentSendEMailNotifications": "NO",
            "WOPidFile": str(self.state / "sogod.pid"),
            "WOLogFile": "-",
        }
        self.write_private(self.home / "GNUstep" / "Defaults" / "sogod.plist",
                           plistlib.dumps(defaults))
        # GNUstep finds its user's defaults below the home folder of the user's passwd entry,
        # not below $HOME: a configuration file of this instance's own points it here instead.
        self.write_private(self.state / "GNUstep.conf", (
            "GNUSTEP_USER_CONFIG_FILE=\n"
            f"GNUSTEP_USER_DEFAULTS_DIR={self.home / 'GNUstep' / 'Defaults'}\n").encode())

        def command(port):
            # sogod reads the system's configuration below the instance's own defaults, and stops
            # when it finds that file but may not read it, as a user outside Debian's sogo group
            # may not: in a mount namespace of its own, the system's folder is an empty one.
            return [str(BWRAP), "--dev-bind", "/", "/", "--tmpfs", "/etc/sogo", "--die-with-parent",
                    "--", str(SOGOD), "-WONoDetach", "YES", "-WOPort", f"127.0.0.1:{port}",
                    "-WOWorkersCount", "3"]

        # sogod's watchdog answers SIGTERM by waiting for its workers, and goes on waiting once
        # they have ended; nothing of it outlives the test run, so it is killed at once.
        self.sogod_port = self.servers.start_on_free_port(
            "sogod", command, lambda port: http_answers(f"http://127.0.0.1:{port}/SOGo"),
            self._env(), self.run_as, grace=0)

    def _start_web_server(self):
        port = self.servers.start_on_free_port(
            "front", lambda port: [PYTHON, str(TOOLS / "sogo_front.py"), str(port),
                                   str(self.sogod_port), str(RESOURCES)],
            lambda port: http_answers(f"http://127.0.0.1:{port}/SOGo/", PRODUCT))
        self.url = f"http://127.0.0.1:{port}"

    def _env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.home),
                "TMPDIR": str(self.state / "tmp"), "LANG": "C.UTF-8",
                "GNUSTEP_CONFIG_FILE": str(self.state / "GNUstep.conf")}

    def _identity(self):
        if self.run_as is None:
            return {}
        entry = pwd.getpwnam(self.run_as)
        return {"user": entry.pw_uid, "group": entry.pw_gid, "extra_groups": []}

    # Users.

    def mailbox(self, messages=None):
        mail_user = self.mail_server.add_user(messages)
        self.sql("INSERT INTO sogo_users (c_uid, c_name, c_password, c_cn, mail)"
                 " VALUES (:'uid', :'uid', :'password', :'name', :'mail')",
                 uid=mail_user.user, password=password_hash(mail_user.password),
                 name=f"Tester {mail_user.user}", mail=f"{mail_user.user}@{MAIL_DOMAIN}")
        return SOGoMailbox(self, mail_user)

    def sign_in(self, mailbox):
        """Signs in as SOGo's login form does: its user name and password, posted to
        /SOGo/connect as JSON."""
        jar = http.cookiejar.CookieJar()
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
        form = json.dumps({"userName": mailbox.user, "password": mailbox.password,
                           "rememberLogin": 0}).encode()
        request = urllib.request.Request(self.url + "/SOGo/connect", form,
                                         {"Content-Type": "application/json"})
        try:
            with opener.open(request, timeout=30) as response:
                status = response.status
        except urllib.error.HTTPError as error:
            status = error.code
        assert status == 200, f"signing in over HTTP failed ({status}):\n" + self.logs()
        return list(jar)


# The users SOGo signs in, and the tables of its own that sogod would make at its start: its
# workers start together and would each try at once, all but one failing.
TABLES = """
CREATE TABLE sogo_users (
  c_uid VARCHAR(64) PRIMARY KEY,
  c_name VARCHAR(64) NOT NULL,
  c_password VARCHAR(128) NOT NULL,
  c_cn VARCHAR(128),
  mail VARCHAR(128)
);
CREATE TABLE sogo_folder_info (
  c_folder_id SERIAL,
  c_path VARCHAR(255) PRIMARY KEY,
  c_path1 VARCHAR(255) NOT NULL,
  c_path2 VARCHAR(255),
  c_path3 VARCHAR(255),
  c_path4 VARCHAR(255),
  c_foldername VARCHAR(255) NOT NULL,
  c_location VARCHAR(2048),
  c_quick_location VARCHAR(2048),
  c_acl_location VARCHAR(2048),
  c_folder_type VARCHAR(255) NOT NULL
);
CREATE TABLE sogo_sessions_folder (
  c_id VARCHAR(255) PRIMARY KEY,
  c_value VARCHAR(4096) NOT NULL,
  c_creationdate INT4 NOT NULL,
  c_lastseen INT4 NOT NULL
);
CREATE TABLE sogo_user_profile (
  c_uid VARCHAR(255) PRIMARY KEY,
  c_defaults TEXT,
  c_settings TEXT
);
"""
