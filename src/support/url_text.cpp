#include "support/url_text.h"

#include <glib.h>

#include "support/glib_memory.h"

namespace tarnu {

namespace {

bool isHexDigit(char c) {
  return g_ascii_isxdigit(c);
}

// Unreserved, reserved and "%" (RFC 3986, sections 2.2 and 2.3).
bool isUrlCharacter(char c) {
  if (g_ascii_isalnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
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
    case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isValidUrl(std::string_view text) {
  if (text.empty()) return false;
  int hashes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!isUrlCharacter(c)) return false;
    if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
      return false;
    if (c == '#') ++hashes;
  }
  if (hashes > 1) return false;
  std::string copy(text);
  return g_uri_is_valid(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
}

std::optional<std::string> schemeOf(std::string_view url) {
  std::string copy(url);
  char* scheme = g_uri_parse_scheme(copy.c_str());
  if (!scheme) return std::nullopt;
  return takeString(scheme);
}

std::optional<HostAndPort> hostAndPortOf(std::string_view url) {
  if (!isValidUrl(url)) return std::nullopt;
  std::string copy(url);
  GUriPtr parsed(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed.get());
  if (!host || !*host) return std::nullopt;
  HostAndPort result{host, std::nullopt};
  if (int port = g_uri_get_port(parsed.get()); port >= 0) result.port = port;
  return result;
}

}  // namespace tarnu
