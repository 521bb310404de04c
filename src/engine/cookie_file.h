// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file that keeps the session cookies (those without an expiry date) across a restart. The
// engine's own cookie storage keeps only the cookies that have a date; a web client's sign-in is
// usually a session cookie, so without this file every restart would sign the user out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

inline constexpr std::string_view kSessionCookieFileName = "session-cookies.json";

struct StoredCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool httpOnly = false;
  std::string sameSite;  // "None", "Lax", "Strict", or empty for the engine's default
  bool operator==(const StoredCookie&) const = default;
};

// A JSON array of objects, one a cookie.
std::string encodeCookies(const std::vector<StoredCookie>& cookies);

// The cookies of such a text. A text that is not a JSON array gives none; an entry without a
// name, a domain or text fields where text belongs is skipped.
std::vector<StoredCookie> decodeCookies(std::string_view text);

}  // namespace tarnu
