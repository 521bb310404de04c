#include "bridge/notification_route.h"

#include <gtest/gtest.h>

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
  };
  for (auto [link, route] : cases) EXPECT_EQ(routeForNotificationLink(link), route) << link;
}

}  // namespace
}  // namespace tarnu
