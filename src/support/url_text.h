// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// URL text checks shared by the settings, the window, the navigation rules and the web client
// profiles.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// Whether the text is an absolute URL that a request can be made for: a scheme, RFC 3986 syntax,
// and nothing but RFC 3986 characters. GLib's own parser alone would accept spaces, raw non-ASCII
// text and a second "#", which no valid URL holds.
bool isValidUrl(std::string_view text);

// The URL's scheme exactly as written (letter case kept), or nothing when it has none.
std::optional<std::string> schemeOf(std::string_view url);

struct HostAndPort {
  std::string host;
  std::optional<int> port;  // only when the URL names one
};

// The host (exactly as the parser gives it) and an explicit port of a valid absolute URL; nothing
// when the text is not a valid URL or names no host.
std::optional<HostAndPort> hostAndPortOf(std::string_view url);

// Whether the engine refuses to connect to the URL's port: ports that belong to other protocols
// (the Fetch standard's blocked ports, and port 0). The engine then shows nothing and reports no
// failure.
bool isPortRefusedByEngine(std::string_view url);

// The URL with a host written in letters other than ASCII turned into its ASCII (IDNA) form,
// which is the form requests and the engine's addresses use; any other text as it is.
std::string withAsciiHost(std::string_view url);

// A host in its readable form: ASCII-encoded (IDNA) labels turned back into their letters.
std::string readableHost(std::string_view host);

// Whether the URL is on the server: the server address itself, or it followed by "/", "#" or "?".
// A plain prefix test on the text; an absent URL is not on the server.
bool sameOrigin(const std::optional<std::string>& url, std::string_view server);

// The text with only letters, marks and numbers of every script kept; everything else becomes the
// upper-case percent-escapes of its UTF-8 bytes ("%" itself becomes "%25").
std::string percentEncodeAlphanumerics(std::string_view text);

}  // namespace tarnu
