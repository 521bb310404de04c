// SPDX-License-Identifier: GPL-3.0-or-later
// The mailto: parser and every profile's compose address. A recipient or subject never holds a
// control character, however the URL was written; the canonical mailto: URL reads back to the
// same fields; and every compose address is one of the server's own pages from which each client,
// decoding it the way that client does, takes no line break into a header, no parameter that was
// not put there, and no Bcc as a Cc.
//
// Input: one byte of flags, then the mailto: URL, a NUL, the server address, a NUL, and the path
// the page reported as the client's base.

#include <glib.h>

#include <algorithm>
#include <set>

#include "clients/mailto.h"
#include "clients/profiles.h"
#include "clients/web_origin.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/url_text.h"

namespace {

using namespace tarnu;
using fuzz::expect;

// Any code point a header must not hold, read from the UTF-8 text on its own terms.
bool holdsHeaderControl(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F)
      return true;  // U+0080 to U+009F
    if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") return true;
    size_t length = fuzz::utf8SequenceLength(text, at);
    at += length == 0 ? 1 : length;
  }
  return false;
}

bool startsWithMailtoIgnoringCase(std::string_view text) {
  return text.size() >= 7 && g_ascii_strncasecmp(text.data(), "mailto:", 7) == 0;
}

void checkFields(const MailtoFields& fields) {
  for (const auto* list : {&fields.to, &fields.cc, &fields.bcc}) {
    for (const std::string& address : *list) {
      expect(!address.empty(), "no empty recipient");
      expect(fuzz::isUtf8(address), "a recipient is UTF-8");
      expect(!holdsHeaderControl(address), "no control character in a recipient");
      expect(address.find(',') == std::string::npos, "a recipient is one address");
      expect(!startsWithMailtoIgnoringCase(address), "a recipient is no mailto: URL");
      expect(address.front() != ' ' && address.back() != ' ', "a recipient is trimmed");
    }
  }
  expect(fuzz::isUtf8(fields.subject), "the subject is UTF-8");
  expect(!holdsHeaderControl(fields.subject), "no control character in the subject");
  expect(fuzz::isUtf8(fields.body), "the body is UTF-8");
  for (char c : fields.body) {
    auto byte = static_cast<unsigned char>(c);
    expect(byte >= 0x20 || c == '\n' || c == '\t', "the body's only controls are LF and tab");
  }
  std::string canonical = mailtoUrl(fields);
  for (char c : canonical) {
    expect(g_ascii_isalnum(c) || std::string_view("-._~@+:?=&,%").find(c) != std::string_view::npos,
           "the canonical URL holds URL characters only, and no fragment");
  }
  expect(parseMailto(canonical) == fields, "the canonical URL reads back to the same fields");
}

// The query's parameters by name, each value as written; whether a name came twice.
struct Query {
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string value(std::string_view name) const {
    for (const auto& [key, value] : parameters)
      if (key == name) return value;
    return {};
  }
};

Query queryOf(std::string_view url) {
  Query query;
  size_t question = url.find('?');
  if (question == std::string_view::npos) return query;
  std::string_view rest = url.substr(question + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    size_t ampersand = rest.find('&');
    std::string_view pair = rest.substr(0, ampersand);
    size_t equals = pair.find('=');
    query.parameters.emplace_back(pair.substr(0, equals),
                                  equals == std::string_view::npos ? "" : pair.substr(equals + 1));
    rest.remove_prefix(ampersand == std::string_view::npos ? rest.size() : ampersand + 1);
  }
  return query;
}

void expectOnlyParameters(const Query& query, std::initializer_list<std::string_view> allowed) {
  std::set<std::string> seen;
  for (const auto& [name, value] : query.parameters) {
    expect(std::find(allowed.begin(), allowed.end(), name) != allowed.end(),
           "no parameter but the client's own");
    expect(seen.insert(name).second, "each parameter once");
    expect(value.find('+') == std::string::npos, "no '+' that a form decoder reads as a blank");
  }
}

void checkRoundcube(const std::string& address) {
  Query query = queryOf(address);
  expectOnlyParameters(query,
                       {"_task", "_action", "_to", "_cc", "_bcc", "_subject", "_body", "_extwin"});
  for (const char* name : {"_to", "_cc", "_bcc", "_subject"})
    expect(!holdsHeaderControl(percentDecode(query.value(name))), "no control in a header field");
  // Roundcube decodes _to twice and reads a "?" after the first decoding as mailto: fields.
  std::string to = percentDecode(query.value("_to"));
  expect(to.find('?') == std::string::npos, "Roundcube finds no mailto: fields in _to");
  expect(!holdsHeaderControl(percentDecode(to)), "no control in _to after the second decoding");
}

// SOGo's own reading of the mailto: URL it is given: each field found by searching for its name
// and "=" anywhere in the URL, its value up to the next "&".
std::optional<std::string> sogoField(std::string_view mailto, std::string_view name) {
  size_t at = mailto.find(std::string(name) + "=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = mailto.substr(at + name.size() + 1);
  value = value.substr(0, value.find('&'));
  if (value.empty()) return std::nullopt;
  return percentDecode(value);
}

void checkSogo(const std::string& address, const MailtoFields& fields) {
  constexpr std::string_view kNew = "UIxMailPopupView#!/Mail/0/new?";
  size_t at = address.find(kNew);
  expect(at != std::string::npos, "SOGo's compose view");
  std::string mailto = percentDecode(std::string_view(address).substr(at + kNew.size()));
  expect(fuzz::isUtf8(percentDecode(mailto)), "SOGo's decoding of every field succeeds");
  size_t question = mailto.find('?');
  std::string to = percentDecode(std::string_view(mailto).substr(7, question - 7));
  expect(!holdsHeaderControl(to), "no control in SOGo's To");
  for (const char* name : {"subject", "cc", "bcc"}) {
    if (std::optional<std::string> value = sogoField(mailto, name))
      expect(!holdsHeaderControl(*value), "no control in a SOGo header field");
  }
  // The Cc SOGo reads is the URL's Cc, never its Bcc.
  std::optional<std::string> cc = sogoField(mailto, "cc");
  std::string expected;
  for (const std::string& address : fields.cc) expected += (expected.empty() ? "" : ",") + address;
  expect(cc.value_or("") == expected, "SOGo's Cc is the Cc and nothing else");
}

void checkHorde(const std::string& address) {
  Query query = queryOf(address);
  expectOnlyParameters(query, {"page", "to", "cc", "bcc", "subject", "body"});
  for (const char* name : {"to", "cc", "bcc", "subject"})
    expect(!holdsHeaderControl(percentDecode(query.value(name))), "no control in a header field");
  expect(!startsWithMailtoIgnoringCase(percentDecode(query.value("to"))),
         "IMP reads no mailto: URL from its to");
}

// The clients that take a whole mailto: URL get exactly the canonical one.
void checkWholeUrl(const std::string& address, std::string_view parameter,
                   const MailtoFields& fields) {
  Query query = queryOf(address);
  expect(percentDecode(query.value(parameter)) == mailtoUrl(fields),
         "the client gets the canonical mailto: URL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::vector<std::string> parts = fuzz::fields(fuzz::asText(data + 1, size - 1), 3);
  const std::string& url = parts[0];
  // The program's server address is always normalised; the raw text is tried as well.
  std::string server = (flags & 0x01) ? parts[1] : normalise(parts[1]);
  ClientReport report = checkedReport("sogo", parts[2], (flags & 0x02) ? "true" : "", "", "");
  ClientFacts facts = report.facts;
  expect(facts.base.empty() || isBasePath(facts.base), "a reported base passed its check");

  std::optional<MailtoFields> fields = parseMailto(url);
  expect(fields.has_value() == startsWithMailtoIgnoringCase(url), "every mailto: URL parses");
  if (fields) checkFields(*fields);

  for (const ClientProfile& profile : clientProfiles()) {
    std::optional<std::string> address =
        composeAddress(profile, server, facts, url, composeWindow(facts));
    if (!fields) {
      expect(!address, "a compose address only for a mailto: URL");
      continue;
    }
    if (!address) continue;
    expect(isValidUrl(*address), "a compose address is a valid URL");
    if (&profile == &bundledProfile()) {
      expect(*address == server + "/#/?mailto=" + percentEncodeAlphanumerics(url),
             "the bundled client's address is the mail-link rewrite's");
      continue;
    }
    expect(isServerAddress(*address, server), "a compose address is one of the server's pages");
    expect(originOf(*address) == originOf(server), "a compose address has the server's origin");
    if (profile.name == "roundcube") checkRoundcube(*address);
    if (profile.name == "sogo") checkSogo(*address, *fields);
    if (profile.name == "horde") checkHorde(*address);
    if (profile.name == "snappymail") checkWholeUrl(*address, "to", *fields);
    if (profile.name == "nextcloud") checkWholeUrl(*address, "uri", *fields);
  }
  return 0;
}
