// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Origins of web addresses, and the paths on the server that a page may name, for the addresses
// the program builds from what a web client's page reports.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// The origin of an http or https address, as the HTML standard compares origins: the scheme and
// host in lower case and the port, the scheme's default when none is written.
struct WebOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const WebOrigin&) const = default;
};

// The origin of a valid http or https URL; nothing for any other text.
std::optional<WebOrigin> originOf(std::string_view url);

// The server address up to its path, exactly as written ("https://mail.example.org:8443" of
// "https://mail.example.org:8443/webmail"), so that an address built on it is on the server by
// the program's own prefix rule; nothing when the address does not begin with "http://" or
// "https://" or names no host.
std::optional<std::string_view> writtenOrigin(std::string_view server);

// Whether the text is an absolute path that may stand between an origin and more path: it begins
// and ends with "/", does not begin with "//", holds only the characters RFC 3986 allows in a path
// (percent-escapes of two hex digits included) and no "." or ".." segment, and is at most 2048
// characters long.
bool isBasePath(std::string_view path);

// Whether an address built by the program may be loaded as one of the server's pages: a valid URL
// on the server by the program's prefix rule, with the server's origin.
bool isServerAddress(std::string_view address, std::string_view server);

}  // namespace tarnu
