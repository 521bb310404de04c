// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/mailto.h"

#include <glib.h>

namespace tarnu {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void appendEscape(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isUnreserved(char c) {
  return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Calls `visit` with each character of the text and its bytes; a byte that does not begin a
// well-formed UTF-8 sequence is visited on its own as U+FFFD. NUL is a character like any other.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit&& visit) {
  size_t at = 0;
  while (at < text.size()) {
    const char* start = text.data() + at;
    if (*start == '\0') {
      visit(0, text.substr(at, 1));
      ++at;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      visit(0xFFFD, kReplacementCharacter);
      ++at;
      continue;
    }
    size_t length = static_cast<size_t>(g_utf8_next_char(start) - start);
    visit(c, text.substr(at, length));
    at += length;
  }
}

// The characters that end a header line for some reader, or that no header should hold.
bool isHeaderControl(gunichar c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Decoded text for one header line: every run of control characters becomes one blank.
std::string headerText(std::string_view decoded) {
  std::string out;
  bool blankOwed = false;
  forEachCharacter(decoded, [&](gunichar c, std::string_view bytes) {
    if (isHeaderControl(c)) {
      blankOwed = true;
      return;
    }
    if (blankOwed) out += ' ';
    blankOwed = false;
    out += bytes;
  });
  return std::string(trimBlanks(out));
}

// Decoded text for the body: line breaks as LF, tabs kept, other controls dropped.
std::string bodyText(std::string_view decoded) {
  std::string out;
  bool afterCarriageReturn = false;
  forEachCharacter(decoded, [&](gunichar c, std::string_view bytes) {
    bool wasCarriageReturn = afterCarriageReturn;
    afterCarriageReturn = c == '\r';
    if (c == '\r') {
      out += '\n';
    } else if (c == '\n') {
      if (!wasCarriageReturn) out += '\n';
    } else if (c == '\t' || !(c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
      out += bytes;
    }
  });
  return out;
}

bool startsWithMailto(std::string_view text) {
  return text.size() >= kMailtoPrefix.size() &&
         g_ascii_strncasecmp(text.data(), kMailtoPrefix.data(), kMailtoPrefix.size()) == 0;
}

// Adds the addresses of an encoded, comma-separated list.
void addAddresses(std::vector<std::string>& list, std::string_view encoded) {
  std::string decoded = percentDecode(encoded);
  std::string_view rest = decoded;
  while (true) {
    size_t comma = rest.find(',');
    std::string address = headerText(rest.substr(0, comma));
    // A recipient that is itself a mailto: URL would be read as one, fields and all, by web
    // clients that accept either; an address never begins so.
    std::string_view kept = address;
    while (startsWithMailto(kept)) kept = trimBlanks(kept.substr(kMailtoPrefix.size()));
    if (!kept.empty()) list.emplace_back(kept);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

std::string encodeAddresses(const std::vector<std::string>& list, bool inPath) {
  std::string out;
  for (const std::string& address : list) {
    if (!out.empty()) out += ',';
    for (char c : address) {
      if (isUnreserved(c) || c == '@' || (inPath && c == '+')) {
        out += c;
      } else {
        appendEscape(out, static_cast<unsigned char>(c));
      }
    }
  }
  return out;
}

std::string encodeBody(std::string_view body) {
  std::string out;
  for (char c : body) {
    if (c == '\n') {
      out += "%0D%0A";
    } else if (isUnreserved(c)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace

std::string percentEncodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      int high = hexValue(text[at + 1]);
      int low = hexValue(text[at + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        at += 2;
        continue;
      }
    }
    out += text[at];
  }
  return out;
}

std::optional<MailtoFields> parseMailto(std::string_view url) {
  if (!startsWithMailto(url)) return std::nullopt;
  std::string_view rest = url.substr(kMailtoPrefix.size());
  rest = rest.substr(0, rest.find('#'));
  size_t question = rest.find('?');
  MailtoFields fields;
  addAddresses(fields.to, rest.substr(0, question));
  if (question == std::string_view::npos) return fields;
  std::string_view query = rest.substr(question + 1);
  bool subjectSeen = false;
  bool bodySeen = false;
  while (true) {
    size_t ampersand = query.find('&');
    std::string_view field = query.substr(0, ampersand);
    if (size_t equals = field.find('='); equals != std::string_view::npos) {
      std::string name = percentDecode(field.substr(0, equals));
      for (char& c : name) c = g_ascii_tolower(c);
      std::string_view value = field.substr(equals + 1);
      if (name == "to") {
        addAddresses(fields.to, value);
      } else if (name == "cc") {
        addAddresses(fields.cc, value);
      } else if (name == "bcc") {
        addAddresses(fields.bcc, value);
      } else if (name == "subject" && !subjectSeen) {
        fields.subject = headerText(percentDecode(value));
        subjectSeen = true;
      } else if (name == "body") {
        if (bodySeen) fields.body += '\n';
        fields.body += bodyText(percentDecode(value));
        bodySeen = true;
      }
    }
    if (ampersand == std::string_view::npos) break;
    query.remove_prefix(ampersand + 1);
  }
  return fields;
}

std::string mailtoUrl(const MailtoFields& fields) {
  std::string url(kMailtoPrefix);
  url += encodeAddresses(fields.to, /*inPath=*/true);
  char separator = '?';
  auto add = [&](std::string_view name, const std::string& value) {
    if (value.empty()) return;
    url += separator;
    separator = '&';
    url += name;
    url += '=';
    url += value;
  };
  add("cc", encodeAddresses(fields.cc, /*inPath=*/false));
  add("bcc", encodeAddresses(fields.bcc, /*inPath=*/false));
  add("subject", percentEncodeComponent(fields.subject));
  add("body", encodeBody(fields.body));
  return url;
}

}  // namespace tarnu
