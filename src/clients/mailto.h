// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fields of a mailto: URL (RFC 6068) that a compose screen takes, decoded to UTF-8 and made
// safe for the places they go: a recipient or a subject never holds a line break or another
// control character, so that no mailto: URL can add a header of its own to the message a web
// client builds from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

inline constexpr std::string_view kMailtoPrefix = "mailto:";

struct MailtoFields {
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;  // lines end in "\n"
  bool operator==(const MailtoFields&) const = default;
};

// The fields of a mailto: URL, or nothing for text of another scheme (the scheme's letter case
// does not matter). The addresses in the path and in every "to" field, then those of every "cc"
// and "bcc" field, are kept in order, each list split at its commas; the subject is the first
// "subject" field; the bodies of several "body" fields are joined by a line break. Field names
// are compared without letter case, fields of other names are ignored, and whatever follows a
// "#" is not part of the fields. Percent-escapes are decoded to UTF-8 (a malformed escape stays
// as written, bytes that are not UTF-8 become U+FFFD); "+" is a plus sign, not a blank.
//
// In recipients and the subject every run of control characters (line breaks, tabs, NUL, the C1
// controls, U+2028 and U+2029) becomes one blank, blanks at either end go, and a recipient loses a
// leading "mailto:"; empty recipients are dropped. The body keeps its line breaks, each of CR LF,
// CR or LF written as LF, and its tabs; its other control characters are dropped.
std::optional<MailtoFields> parseMailto(std::string_view url);

// The fields as a mailto: URL of RFC 6068's own form: the "to" addresses in the path, then "cc",
// "bcc", "subject" and "body" fields, the empty ones left out, the body's line breaks as %0D%0A.
// Each value is percent-encoded so that it reads back whole (in the path "@" and "+" stay as they
// are), so parseMailto gives the same fields back for any fields it gave.
std::string mailtoUrl(const MailtoFields& fields);

// The text with only ASCII letters, digits and "-", ".", "_", "~" kept; every other byte becomes
// its upper-case percent-escape. What is left is one query value, path segment or fragment part
// for every URL parser, and decodes to the text itself.
std::string percentEncodeComponent(std::string_view text);

// The text with every percent-escape of two hex digits decoded; anything else, a malformed escape
// included, stays as written. The result is bytes, not necessarily UTF-8.
std::string percentDecode(std::string_view text);

}  // namespace tarnu
