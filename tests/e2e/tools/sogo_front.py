# SPDX-License-Identifier: GPL-3.0-or-later
"""The web server in front of SOGo, as Apache is in Debian's own set-up: sogod answers only its
application's requests, so this serves SOGo's web resources (scripts, style sheets, fonts,
pictures) from their folder and passes everything else under /SOGo to sogod, with the headers
that tell sogod the address its pages are seen at.

    sogo_front.py PORT SOGOD_PORT RESOURCES

Everything is on 127.0.0.1; the request log goes to standard error.
"""

import http.client
import http.server
import mimetypes
import sys
import urllib.parse
from pathlib import Path

# The two places SOGo's pages load their resources from.
RESOURCE_PREFIXES = ("/SOGo.woa/WebServerResources/", "/SOGo/WebServerResources/")
# Headers of one connection, which a proxy never passes on.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te",
              "trailer", "trailers", "transfer-encoding", "upgrade"}


class Front(http.server.BaseHTTPRequestHandler):
    # Keep-alive towards the engine, which loads many resources at once.
    protocol_version = "HTTP/1.1"
    sogod_port = None
    resources = None

    def do_GET(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def handle_any(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/":
            # Where a user who types the server's name lands, as a site's own redirect does.
            self.answer(302, b"", [("Location", "/SOGo/")])
        elif path.startswith(RESOURCE_PREFIXES):
            self.serve_resource(path)
        elif path == "/SOGo" or path.startswith("/SOGo/"):
            self.pass_to_sogod()
        else:
            self.answer(404, b"not found\n", [("Content-Type", "text/plain")])

    def serve_resource(self, path):
        prefix = next(p for p in RESOURCE_PREFIXES if path.startswith(p))
        relative = urllib.parse.unquote(path[len(prefix):])
        target = (self.resources / relative).resolve()
        # A name with "..", or a link out of the folder, finds nothing.
        if (self.command not in ("GET", "HEAD") or not target.is_relative_to(self.resources)
                or not target.is_file()):
            self.answer(404, b"not found\n", [("Content-Type", "text/plain")])
            return
        kind = mimetypes.guess_type(target.name)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind in ("application/javascript", "application/json"):
            kind += "; charset=utf-8"
        self.answer(200, target.read_bytes(),
                    [("Content-Type", kind), ("Cache-Control", "max-age=3600")])

    def pass_to_sogod(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        host = self.headers.get("Host") or f"127.0.0.1:{self.server.server_port}"
        headers = [(name, value) for name, value in self.headers.items()
                   if name.lower() not in HOP_BY_HOP and not name.lower().startswith("x-webobjects-")]
        headers += [("x-webobjects-server-port", str(self.server.server_port)),
                    ("x-webobjects-server-name", host),
                    ("x-webobjects-server-url", f"http://{host}"),
                    ("x-webobjects-server-protocol", "HTTP/1.0"),
                    ("x-webobjects-remote-host", self.client_address[0])]
        connection = http.client.HTTPConnection("127.0.0.1", self.sogod_port, timeout=120)
        try:
            connection.putrequest(self.command, self.path, skip_host=True,
                                  skip_accept_encoding=True)
            for name, value in headers:
                connection.putheader(name, value)
            if body is not None:
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            response = connection.getresponse()
            data = response.read()
            status = response.status
            answer_headers = [(name, value) for name, value in response.getheaders()
                              if name.lower() not in HOP_BY_HOP and name.lower() != "content-length"]
        except OSError as error:
            self.answer(502, f"sogod did not answer: {error}\n".encode(),
                        [("Content-Type", "text/plain")])
            return
        finally:
            connection.close()
        self.answer(status, data, answer_headers)

    def answer(self, status, data, headers):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)


def main():
    port, sogod_port, resources = int(sys.argv[1]), int(sys.argv[2]), Path(sys.argv[3])
    Front.sogod_port = sogod_port
    Front.resources = resources.resolve()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Front)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
