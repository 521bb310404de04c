# SPDX-License-Identifier: GPL-3.0-or-later
"""A server whose certificate the system does not trust: the program says so in plain words, and
trusts exactly that certificate for exactly that host when the user asks it to, from then on."""

import datetime
import http.server
import ipaddress
import json
import ssl
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from desktop import dialog_buttons, dialog_texts, wait_for

PAGE = b"""<!doctype html><meta charset=utf-8><title>Home server</title><p>Signed in"""
REPORT = """
  __tarnuReport({type: 'test-log',
                 line: 'shown ' + location.href + ' ' + document.body.innerText.replace(/\\n/g, ' | ')});
  const trust = [...document.querySelectorAll('a')].find(a => a.textContent.startsWith('Trust'));
  if (trust) trust.click();
"""


def make_certificate(folder, name, days_from, days_until):
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "home.example")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (
        x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
        .public_key(key.public_key()).serial_number(x509.random_serial_number())
        .not_valid_before(now + datetime.timedelta(days=days_from))
        .not_valid_after(now + datetime.timedelta(days=days_until))
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                       critical=False)
        .sign(key, hashes.SHA256()))
    cert_path, key_path = folder / f"{name}.pem", folder / f"{name}.key"
    cert_path.write_bytes(certificate.public_bytes(serialization.Encoding.PEM))
    key_path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    fingerprint = ":".join(f"{b:02X}" for b in certificate.fingerprint(hashes.SHA256()))
    return cert_path, key_path, fingerprint


class TlsServer:
    """An HTTPS server on 127.0.0.1 with the given certificate; it counts the page requests that
    got through."""

    def __init__(self, cert, key, port=0):
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                self.wfile.write(PAGE)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.httpd.allow_reuse_address = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.address = f"https://127.0.0.1:{self.port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def shown(app, prefix):
    lines = [line for line in app.stderr().splitlines() if line.startswith(prefix)]
    return lines[-1] if lines else None


def test_untrusted_certificate_is_named_trusted_once_and_remembered(session):
    cert, key, fingerprint = make_certificate(session.work, "first", -1, 30)
    server = TlsServer(cert, key)
    try:
        session.write_settings(server=server.address)
        app = session.launch_test(REPORT)
        wait_for(lambda: shown(app, "shown about:blank"), 30,
                 message=lambda: f"the certificate page; stderr:\n{app.stderr()[-2000:]}")
        page = shown(app, "shown about:blank")
        assert "127.0.0.1 is not proven to be your server" in page
        assert "The certificate was not issued by a known authority." in page
        assert fingerprint in page
        assert "home.example" in page
        assert server.requests == []
        # The script pressed the page's Trust link: the program asks once more, with the
        # fingerprint.
        wait_for(lambda: "Trust Certificate" in dialog_buttons(session), message="the question")
        assert any(fingerprint in text for text in dialog_texts(session))
        assert session.atspi("press", "push button", "Trust Certificate")["done"]
        wait_for(lambda: server.requests, 20, message="the page loaded with the trusted certificate")
        kept = json.loads((session.data / "tarnu-mail" / "trusted-certificates.json").read_text())
        assert [(k["host"], k["fingerprint"]) for k in kept] == [("127.0.0.1", fingerprint)]
        app.stop()

        # The next start loads the server without asking.
        again = session.launch_test(REPORT, out="again.json", name="again")
        wait_for(lambda: shown(again, "shown https://"), 30,
                 message=lambda: f"the server's page; stderr:\n{again.stderr()[-2000:]}")
        assert "Signed in" in shown(again, "shown https://")
        again.stop()
    finally:
        server.close()

    # Another certificate for the same host is asked about again; an expired one says so.
    cert, key, other = make_certificate(session.work, "expired", -30, -1)
    server = TlsServer(cert, key, port=server.port)
    try:
        third = session.launch_test(REPORT, out="third.json", name="third")
        wait_for(lambda: shown(third, "shown about:blank"), 30,
                 message=lambda: f"the certificate page again; stderr:\n{third.stderr()[-2000:]}")
        page = shown(third, "shown about:blank")
        assert "The certificate has expired." in page
        assert other in page and fingerprint not in page
        assert server.requests == []
        third.stop()
    finally:
        server.close()


WARNING = "Passwords are sent unencrypted to this address. Use https:// if the server offers it."


def test_settings_warn_of_a_plain_http_server_elsewhere(session):
    app = session.launch_test("__tarnuReport({type: 'test-log', line: 'ready'});")
    app.wait_for_log("ready")
    session.xdotool("windowactivate", "--sync", session.window_ids()[0])
    session.xdotool("key", "ctrl+comma")
    wait_for(lambda: "Server address" in dialog_texts(session), message="the server dialog")
    # The test web client is on this machine: nothing to warn of.
    assert WARNING not in dialog_texts(session)
    for typed, warns in [("http://mail.example.org", True), ("https://mail.example.org", False),
                         ("http://192.168.1.20", False), ("mail.example.org", False),
                         ("http://203.0.113.7:8080", True)]:
        session.atspi("set-text", "text", "Server address", typed)
        wait_for(lambda: (WARNING in dialog_texts(session)) == warns,
                 message=lambda: f"the warning {'shown' if warns else 'hidden'} for {typed}")
    app.stop()
