// SPDX-License-Identifier: GPL-3.0-or-later
// The URL checks and the server-address normalisation. A URL that passes the check holds only
// URL characters after an RFC 3986 scheme, and a host and port come only from such a URL; the
// scheme is read exactly as written. Normalisation is compared with a plain version of its rule
// built on a character list of its own.

#include <glib.h>

#include <algorithm>

#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/url_text.h"

namespace {

using tarnu::fuzz::expect;

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
std::optional<std::string> rfcScheme(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text[0])) return std::nullopt;
  size_t at = 1;
  while (at < text.size() && (isAsciiLetter(text[at]) || isAsciiDigit(text[at]) ||
                              text[at] == '+' || text[at] == '-' || text[at] == '.'))
    ++at;
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  return std::string(text.substr(0, at));
}

// The characters a URL may hold as written: unreserved, reserved and "%".
bool isUrlCharacter(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) ||
         std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// The whitespace-and-newline set: tab, line feed to carriage return, NEL, the line and paragraph
// separators, and the Unicode space separators (general category Zs), listed here by hand.
bool isTrimmed(uint32_t c) {
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

uint32_t codePoint(std::string_view sequence) {
  auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  uint32_t code = lead & (0xFF >> (sequence.size() + 1));
  for (size_t k = 1; k < sequence.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return code;
}

std::string referenceNormalise(std::string_view text) {
  // The text as a list of characters; a byte that starts no well-formed sequence is one of its
  // own, never trimmed.
  std::vector<std::pair<std::string_view, bool>> characters;  // text, trimmed
  for (size_t at = 0; at < text.size();) {
    size_t length = tarnu::fuzz::utf8SequenceLength(text, at);
    std::string_view character = text.substr(at, length == 0 ? 1 : length);
    characters.emplace_back(character, length != 0 && isTrimmed(codePoint(character)));
    at += character.size();
  }
  size_t begin = 0, end = characters.size();
  while (begin < end && characters[begin].second) ++begin;
  while (end > begin && characters[end - 1].second) --end;
  std::string result;
  for (size_t i = begin; i < end; ++i) result += characters[i].first;
  if (result.empty()) return result;
  if (!result.starts_with("http://") && !result.starts_with("https://"))
    result = "https://" + result;
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

void checkUrl(std::string_view text) {
  std::optional<std::string> scheme = tarnu::schemeOf(text);
  // The parser reads a C string, so its scheme ends at a NUL as any other character would.
  expect(scheme == rfcScheme(text), "the scheme is the RFC 3986 scheme, exactly as written");

  bool valid = tarnu::isValidUrl(text);
  if (valid) {
    expect(rfcScheme(text).has_value(), "a valid URL has a scheme");
    bool onlyUrlCharacters = true;
    for (char c : text) onlyUrlCharacters = onlyUrlCharacters && isUrlCharacter(c);
    expect(onlyUrlCharacters, "a valid URL holds only URL characters");
    expect(std::count(text.begin(), text.end(), '#') <= 1, "a valid URL has one fragment at most");
  }

  std::optional<tarnu::HostAndPort> hostAndPort = tarnu::hostAndPortOf(text);
  if (hostAndPort) {
    expect(valid, "a host comes only from a valid URL");
    expect(!hostAndPort->host.empty(), "a host is never empty");
    expect(!hostAndPort->port || (*hostAndPort->port >= 0 && *hostAndPort->port <= 65535),
           "a port is a port number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = tarnu::fuzz::asText(data, size);
  checkUrl(text);

  std::string server = tarnu::normalise(text);
  std::string expected = tarnu::withAsciiHost(referenceNormalise(text));
  while (!expected.empty() && expected.back() == '/') expected.pop_back();
  expect(server == expected,
         "normalise trims, puts https:// in front, drops /, writes the host in ASCII");

  std::string ascii = tarnu::withAsciiHost(text);
  bool allAscii = std::all_of(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (allAscii) expect(ascii == text, "an ASCII address keeps its host");
  expect(tarnu::withAsciiHost(ascii) == ascii, "a host in ASCII form stays as it is");
  (void)tarnu::isPortRefusedByEngine(text);
  expect(server.empty() || server.starts_with("http:") || server.starts_with("https:"),
         "a server address begins with its scheme");
  expect(server.empty() || server.back() != '/', "a server address never ends with \"/\"");
  checkUrl(server);
  return 0;
}
