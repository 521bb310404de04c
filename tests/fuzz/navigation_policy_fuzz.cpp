// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation, response and pop-up decisions. Nothing but http, https, mailto and tel is ever
// handed to the desktop, and what is handed on is the URL itself; a page stays in the window only
// on the server or for an in-place scheme; the compose route holds the mailto: URL losslessly in
// letters, digits and percent-escapes alone, so it cannot end the route early or add to it.
//
// Input: one byte of flags, then the URL, a NUL, and the server address.

#include <glib.h>

#include "fuzz_support.h"
#include "navigation/policy.h"
#include "settings/settings.h"
#include "support/url_text.h"

namespace {

using namespace tarnu;
using fuzz::expect;

// The scheme as RFC 3986 writes it, in lower case, or the empty text.
std::string lowerScheme(std::string_view url) {
  size_t at = 0;
  while (at < url.size() &&
         (g_ascii_isalnum(url[at]) || url[at] == '+' || url[at] == '-' || url[at] == '.'))
    ++at;
  if (at == 0 || at >= url.size() || url[at] != ':' || !g_ascii_isalpha(url[0])) return {};
  std::string scheme(url.substr(0, at));
  for (char& c : scheme) c = g_ascii_tolower(c);
  return scheme;
}

bool handedToTheDesktopMayBe(std::string_view url) {
  std::string scheme = lowerScheme(url);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // upper case only: the encoding never writes a lower-case digit
}

// The text an encoding stands for, or nothing when it holds anything but kept characters (ASCII
// letters and digits, or non-ASCII UTF-8) and upper-case percent-escapes.
std::optional<std::string> percentDecoded(std::string_view encoded) {
  std::string out;
  for (size_t at = 0; at < encoded.size(); ++at) {
    char c = encoded[at];
    if (c == '%') {
      if (at + 2 >= encoded.size()) return std::nullopt;
      int high = hexValue(encoded[at + 1]), low = hexValue(encoded[at + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      at += 2;
    } else if (g_ascii_isalnum(c) || static_cast<unsigned char>(c) >= 0x80) {
      out += c;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void checkEncoding(std::string_view text) {
  std::string encoded = percentEncodeAlphanumerics(text);
  expect(percentDecoded(encoded) == std::string(text),
         "the encoding is letters, digits and escapes that decode to the text itself");
  expect(fuzz::isUtf8(encoded), "the encoding is UTF-8 whatever the text");
}

void checkNavigation(const std::optional<std::string>& url, bool download,
                     std::string_view server) {
  NavigationDecision decision = decideNavigationAction(url, download, server);
  using enum PolicyDecision;
  if (!url) {
    expect(decision == NavigationDecision{Cancel, PolicyEffect::None, {}}, "no URL, no action");
    return;
  }
  bool onServer = sameOrigin(url, server);
  std::string scheme = lowerScheme(*url);
  std::optional<std::string> writtenScheme = schemeOf(*url);
  bool inPlace = writtenScheme == "about" || writtenScheme == "blob" || writtenScheme == "data";
  switch (decision.effect) {
    case PolicyEffect::OpenElsewhere:
      expect(decision.decision == Cancel, "a URL handed on is not loaded as well");
      expect(handedToTheDesktopMayBe(*url), "only http, https, mailto and tel reach the desktop");
      expect(decision.target == *url, "the desktop gets the URL itself");
      expect(!onServer, "a server page is never handed on");
      break;
    case PolicyEffect::OpenMailLink: {
      expect(decision.decision == Cancel, "a mail link is not loaded as it is");
      expect(writtenScheme == "mailto", "the compose route comes from a mailto: URL");
      expect(decision.target.starts_with(kMailLinkRoutePrefix), "the compose route");
      std::string_view encoded =
          std::string_view(decision.target).substr(kMailLinkRoutePrefix.size());
      expect(percentDecoded(encoded) == *url, "the compose route holds the mailto: URL whole");
      break;
    }
    case PolicyEffect::ShowSettings:
      expect(decision.decision == Cancel && writtenScheme == "tarnu-app",
             "only tarnu-app: opens the settings");
      break;
    case PolicyEffect::TrustCertificate:
      expect(decision.decision == Cancel && *url == kTrustCertificateUrl,
             "only the certificate page's own link asks to trust a certificate");
      break;
    case PolicyEffect::None:
      if (decision.decision == Allow) expect(inPlace || onServer, "only the server loads here");
      if (decision.decision == Download) expect(onServer && download, "downloads from the server");
      if (decision.decision == Cancel) {
        expect(!inPlace && !onServer, "in-place schemes and server pages are never refused");
        expect(!handedToTheDesktopMayBe(*url), "a URL the desktop may open is not dropped");
      }
      break;
  }
  if (decision.effect == PolicyEffect::None || decision.effect == PolicyEffect::ShowSettings ||
      decision.effect == PolicyEffect::TrustCertificate)
    expect(decision.target.empty(), "a target only for an effect that needs one");
}

void checkSameOrigin(const std::string& url, std::string_view server) {
  if (!sameOrigin(url, server)) return;
  // A server page is the server address, or it followed by a path, a query or a fragment: the
  // host and port a parser reads from it are the server's own.
  std::optional<HostAndPort> serverHost = hostAndPortOf(server);
  std::optional<HostAndPort> pageHost = hostAndPortOf(url);
  if (serverHost && pageHost) {
    expect(pageHost->host == serverHost->host && pageHost->port == serverHost->port,
           "a page on the server has the server's host and port");
  }
}

void checkPopup(const std::optional<std::string>& url, std::string_view server) {
  PopupDecision popup = decidePopup(url, server);
  if (!url) {
    expect(popup == PopupDecision::None, "no URL, no window");
    return;
  }
  bool marked = url->find(kBrowserMarker) != std::string::npos;
  if (popup == PopupDecision::OpenWindow)
    expect(!marked && sameOrigin(url, server), "a pop-up window only for an unmarked server page");
  if (popup == PopupDecision::OpenElsewhere)
    expect(handedToTheDesktopMayBe(*url), "only http, https, mailto and tel reach the desktop");
  if (popup == PopupDecision::None)
    expect(!handedToTheDesktopMayBe(*url), "a pop-up the desktop may open is not dropped");
}

void checkResponse(bool isHttp, const std::string& disposition, bool canShow) {
  PolicyDecision decision = decideResponse(isHttp, disposition, canShow);
  bool attachment =
      disposition.size() >= 10 && g_ascii_strncasecmp(disposition.c_str(), "attachment", 10) == 0;
  expect(decision == ((isHttp && attachment) || !canShow ? PolicyDecision::Download
                                                         : PolicyDecision::Allow),
         "an attachment or what cannot be shown downloads; the rest is shown");
  expect(decideResponse(isHttp, std::nullopt, canShow) ==
             (canShow ? PolicyDecision::Allow : PolicyDecision::Download),
         "without a disposition, what can be shown is shown");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::vector<std::string> parts = fuzz::fields(fuzz::asText(data + 1, size - 1), 2);
  std::optional<std::string> url;
  if (!(flags & 0x01)) url = parts[0];
  bool download = flags & 0x02;
  // The program's server address is always normalised; the raw text is tried as well.
  std::string server = (flags & 0x04) ? parts[1] : normalise(parts[1]);

  checkEncoding(parts[0]);
  checkNavigation(url, download, server);
  checkSameOrigin(parts[0], server);
  checkPopup(url, server);
  checkResponse(flags & 0x08, parts[0], flags & 0x10);
  return 0;
}
