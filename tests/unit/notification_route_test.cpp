// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/notification_route.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarnu {
namespace {

TEST(RouteForNotificationLink, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"/#/mail/inbox", "/mail/inbox"},
      {"#/mail/inbox", "/mail/inbox"},
      {"/mail/inbox", "/mail/inbox"},
      {"/#/a#b", "/ab"},
      {"#/settings", "/settings"},
      {"", ""},
      {"##//##", "/"},
      {"//##", "/"},
      {"/#/#/x", "/x"},
      {"https://mail.example.org/#/x", "https://mail.example.org/x"},
      // "/#" pairs are taken left to right in the link as written; a pair that only forms once
      // another has gone is not removed, but its "#" still goes with the rest.
      {"a//##", "a/"},
      {"/##/", "/"},
      {"#/#", ""},
      {"//#/#", "/"},
      {"/#/#", ""},
      {"#", ""},
      {"/", "/"},
      {"x/", "x/"},
  };
  for (auto [link, route] : cases) EXPECT_EQ(routeForNotificationLink(link), route) << link;
}

TEST(RouteForNotificationLink, MegabyteLinksTakeLinearTime) {
  // A click on a notification runs this on the main loop, so a hostile link must not stall it.
  struct Case {
    std::string link;
    std::string route;
  };
  const size_t size = 1 << 20;
  std::string pairs;
  for (size_t i = 0; i < size / 2; ++i) pairs += "/#";
  const Case cases[] = {
      {std::string(size, '#'), ""},
      {pairs, ""},
      {"/" + pairs + "#x", "/x"},
      {std::string(size / 2, '/') + std::string(size / 2, '#'), std::string(size / 2 - 1, '/')},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    std::string route = routeForNotificationLink(c.link);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(route == c.route) << "link of " << c.link.size() << " bytes";
    EXPECT_LT(elapsed, std::chrono::milliseconds(500)) << "link of " << c.link.size() << " bytes";
  }
}

}  // namespace
}  // namespace tarnu
