// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who may speak through the page bridge: the server's own pages, and nobody else. A bridge
// message raises desktop notifications whose click loads a route in the window, and in a test run
// writes the log and the result, so a frame of another site (a sign-in site the user allowed, an
// advertisement, a mail's embedded content) must not be able to post one.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// The origin of an http or https URL as the engine writes one: the scheme and the host in lower
// case (a host in letters other than ASCII in its ASCII form, an IPv6 address in brackets), and
// the port when it is not the scheme's own: "https://mail.example.org", "http://127.0.0.1:8080".
// Nothing for any other scheme, a URL with no host, or text that is no URL.
std::optional<std::string> webOrigin(std::string_view url);

// What the web process knows of the document that posted a bridge message, all as the engine
// gives it: its origin and that of its page's main frame (a page's `self.origin`: an about:blank
// or srcdoc frame has its creator's origin, a blob: page the origin that made it, and a data:
// page, a sandboxed frame and any other opaque origin "null"), whether it is the main frame, and
// its address.
struct BridgeSender {
  std::string_view frameOrigin;
  std::string_view mainOrigin;
  bool isMainFrame = false;
  std::string_view url;
};

// Whether a bridge message is acted on: when it comes from the server, that is when both origins
// are exactly an origin, no more, and the server address's own: the main frame on the server, or
// a frame of the server's origin in a page on the server. In a test run, whose pages are the
// tester's own, the test script also reports from the pages the program shows in place of the
// server's (the offline page, the stopped page): the main frame at about:blank with an opaque
// origin. Outside a test run no page of an opaque origin speaks.
bool bridgeSenderAccepted(const BridgeSender& sender, std::string_view server, bool testRun);

}  // namespace tarnu
