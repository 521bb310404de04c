// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/web_origin.h"

#include <glib.h>

#include "support/glib_memory.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr size_t kLongestBasePath = 2048;

bool isPathCharacter(char c) {
  if (g_ascii_isalnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<WebOrigin> originOf(std::string_view url) {
  if (!isValidUrl(url)) return std::nullopt;
  std::string copy(url);
  GUriPtr parsed(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return std::nullopt;
  GCharPtr lowerScheme(g_ascii_strdown(g_uri_get_scheme(parsed.get()), -1));
  std::string scheme = lowerScheme.get();
  int defaultPort = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
  if (defaultPort < 0) return std::nullopt;
  const char* host = g_uri_get_host(parsed.get());
  if (!host || !*host) return std::nullopt;
  GCharPtr lowerHost(g_ascii_strdown(host, -1));
  int port = g_uri_get_port(parsed.get());
  return WebOrigin{scheme, lowerHost.get(), port >= 0 ? port : defaultPort};
}

std::optional<std::string_view> writtenOrigin(std::string_view server) {
  size_t begin;
  if (server.starts_with("https://")) {
    begin = 8;
  } else if (server.starts_with("http://")) {
    begin = 7;
  } else {
    return std::nullopt;
  }
  size_t end = server.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = server.size();
  if (end == begin) return std::nullopt;
  return server.substr(0, end);
}

bool isBasePath(std::string_view path) {
  if (path.size() > kLongestBasePath || !path.starts_with('/') || !path.ends_with('/') ||
      path.starts_with("//"))
    return false;
  for (size_t at = 0; at < path.size(); ++at) {
    char c = path[at];
    if (c == '%') {
      if (at + 2 >= path.size() || !g_ascii_isxdigit(path[at + 1]) ||
          !g_ascii_isxdigit(path[at + 2]))
        return false;
      continue;
    }
    if (!isPathCharacter(c)) return false;
  }
  // Segments between slashes: a dot segment would climb out of the path the page named.
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == "." || segment == "..") return false;
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  return true;
}

bool isServerAddress(std::string_view address, std::string_view server) {
  if (!isValidUrl(address) || !sameOrigin(std::string(address), server)) return false;
  std::optional<WebOrigin> theirs = originOf(address);
  return theirs && theirs == originOf(server);
}

}  // namespace tarnu
