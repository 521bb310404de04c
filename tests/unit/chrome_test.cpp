// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/chrome.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(CleanTitle, Cases) {
  struct Case {
    const char* title;
    const char* cleaned;
  };
  const Case cases[] = {
      {"", ""},
      {"Inbox \u00B7 Tarnu and more", "Inbox"},
      {"(3) Inbox \u00B7 Tarnu", "(3) Inbox"},
      {"(3)  Inbox \u00B7 Tarnu", "(3)  Inbox"},
      {"Tarnu Mail \u2014Sign in", ""},
      {"Tarnu Mail \u2014 Sign in", ""},
      {"Tarnu Mail -Sign in", ""},
      {"Tarnu Mail", "Tarnu Mail"},
      {"Tarnu Mail \u2013 Sign in", "Tarnu Mail \u2013 Sign in"},
      {"A - Tarnu B - Tarnu", "A"},
      {"A \u2014 Tarnu x \u00B7 Tarnu", "A"},
      {"(3)", "(3)"},
      {"Inbox \u00B7 tarnu", "Inbox \u00B7 tarnu"},
      {" \u00B7 Tarnu", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanTitle(c.title), c.cleaned) << c.title;
}

TEST(Subtitle, FallsBackToHost) {
  EXPECT_EQ(subtitleFor("", "mail.example.org"), "mail.example.org");
  EXPECT_EQ(subtitleFor("Tarnu Mail \u2014 Sign in", "mail.example.org:8443"),
            "mail.example.org:8443");
  EXPECT_EQ(subtitleFor("Drafts \u00B7 Tarnu", "mail.example.org"), "Drafts");
}

TEST(BadgeLabel, Cases) {
  struct Case {
    const char* title;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"(3) Inbox \u00B7 Tarnu", "3"},
      {"(0) Inbox", "0"},
      {"(007) Inbox", "007"},
      {"(12345678901234567890) Inbox", "12345678901234567890"},
      {"(3)", "3"},
      {" (3) Inbox", std::nullopt},
      {"Inbox (3)", std::nullopt},
      {"( 3) Inbox", std::nullopt},
      {"(3 ) Inbox", std::nullopt},
      {"() Inbox", std::nullopt},
      {"(3", std::nullopt},
      {"(\u0663) Inbox", std::nullopt},
      {"(-3) Inbox", std::nullopt},
      {"", std::nullopt},
      {"Tarnu Mail \u2014 Sign in", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(badgeLabel(c.title), c.label) << c.title;
}

TEST(BadgeCount, SaturatesWhereTheLauncherFieldEnds) {
  EXPECT_EQ(badgeCount("0"), 0);
  EXPECT_EQ(badgeCount("007"), 7);
  EXPECT_EQ(badgeCount("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(badgeCount("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(badgeCount("12345678901234567890"), INT64_MAX);
  EXPECT_EQ(badgeCount("00000000000000000000042"), 42);
}

}  // namespace
}  // namespace tarnu
