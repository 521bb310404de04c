// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/url_text.h"

#include <algorithm>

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

bool isAlphanumeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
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

bool isPortRefusedByEngine(std::string_view url) {
  static constexpr int kRefusedPorts[] = {
      0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,    25,
      37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,   109,
      110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,   389,
      427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,   556,
      563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,  4045,
      4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
  };
  std::optional<std::string> scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https") return false;
  std::optional<HostAndPort> parsed = hostAndPortOf(url);
  if (!parsed || !parsed->port) return false;
  return std::binary_search(std::begin(kRefusedPorts), std::end(kRefusedPorts), *parsed->port);
}

std::string withAsciiHost(std::string_view url) {
  // The host stands between "//" and the first "/", "?" or "#", after any user information and
  // before any port.
  size_t slashes = url.find("://");
  if (slashes == std::string_view::npos) return std::string(url);
  size_t begin = slashes + 3;
  size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(begin, end - begin);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    begin += at + 1;
    authority = url.substr(begin, end - begin);
  }
  if (!authority.empty() && authority.front() == '[') return std::string(url);  // an IPv6 address
  size_t hostEnd = authority.rfind(':');
  std::string host(
      authority.substr(0, hostEnd == std::string_view::npos ? authority.size() : hostEnd));
  bool ascii = std::all_of(host.begin(), host.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr))
    return std::string(url);
  GCharPtr encoded(g_hostname_to_ascii(host.c_str()));
  if (!encoded) return std::string(url);
  std::string result(url.substr(0, begin));
  result += encoded.get();
  result += url.substr(begin + host.size());
  return result;
}

std::string readableHost(std::string_view host) {
  std::string text(host);
  if (!g_hostname_is_ascii_encoded(text.c_str())) return text;
  GCharPtr readable(g_hostname_to_unicode(text.c_str()));
  return readable ? std::string(readable.get()) : text;
}

bool sameOrigin(const std::optional<std::string>& url, std::string_view server) {
  if (!url) return false;
  std::string_view u = *url;
  if (u == server) return true;
  if (!u.starts_with(server) || u.size() == server.size()) return false;
  char next = u[server.size()];
  return next == '/' || next == '#' || next == '?';
}

std::string percentEncodeAlphanumerics(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  size_t at = 0;
  while (at < text.size()) {
    const char* start = text.data() + at;
    gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A byte that is not UTF-8 cannot be kept as a character; it is escaped on its own.
      appendEscape(out, static_cast<unsigned char>(*start));
      ++at;
      continue;
    }
    size_t length = static_cast<size_t>(g_utf8_next_char(start) - start);
    if (c != 0 && isAlphanumeric(c)) {
      out.append(start, length);
    } else {
      for (size_t i = 0; i < length; ++i) appendEscape(out, static_cast<unsigned char>(start[i]));
    }
    at += length;
  }
  return out;
}

}  // namespace tarnu
