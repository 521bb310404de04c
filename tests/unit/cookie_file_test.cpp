// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/cookie_file.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(CookieFile, RoundTrip) {
  const std::vector<StoredCookie> cookies = {
      {"roundcube_sessid", "abc123", "127.0.0.1", "/", false, true, "Lax"},
      {"sso", "v=1; x", ".example.org", "/login", true, false, ""},
      {"unicode", "\u00e9\u4f8b", "mail.example.org", "/", true, true, "Strict"},
  };
  EXPECT_EQ(decodeCookies(encodeCookies(cookies)), cookies);
  EXPECT_EQ(decodeCookies(encodeCookies({})), std::vector<StoredCookie>{});
}

TEST(CookieFile, MalformedTextAndEntries) {
  for (const char* text : {"", "{}", "\"x\"", "[", "null", "[1, 2]", "{\"name\": \"a\"}"})
    EXPECT_TRUE(decodeCookies(text).empty()) << text;
  // Bad entries are skipped, good ones kept.
  std::vector<StoredCookie> kept = decodeCookies(R"([
    {"name": "", "domain": "a.example"},
    {"name": "n", "domain": ""},
    {"name": 5, "domain": "a.example"},
    {"name": "n", "domain": "a.example", "value": ["no"]},
    {"name": "ok", "domain": "a.example", "secure": "yes"}
  ])");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], (StoredCookie{"ok", "", "a.example", "", false, false, ""}));
}

TEST(CookieFile, TextThatIsNotUtf8IsReplacedNotLost) {
  std::vector<StoredCookie> back =
      decodeCookies(encodeCookies({{"n", "bad\xff", "a.example", "/", false, false, ""}}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "n");
  EXPECT_NE(back[0].value, "bad\xff");
}

}  // namespace
}  // namespace tarnu
