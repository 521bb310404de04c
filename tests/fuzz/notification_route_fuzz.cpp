// SPDX-License-Identifier: GPL-3.0-or-later
// The notification route against the rule as written (every "/#" removed, left to right, then
// every remaining "#"), done the plain slow way: the same route, which never holds a "#", is made
// only of the link's own characters in their order, and is its own route.

#include "bridge/notification_route.h"
#include "fuzz_support.h"

namespace {

std::string removeAll(std::string text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
  return text;
}

bool isSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : whole)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnu::fuzz::expect;
  std::string_view link = tarnu::fuzz::asText(data, size);
  std::string route = tarnu::routeForNotificationLink(link);
  expect(route.find('#') == std::string::npos, "a route never contains \"#\"");
  expect(isSubsequence(route, link), "a route is the link's characters, in order, less some");
  expect(route == removeAll(removeAll(std::string(link), "/#"), "#"),
         "the route is the link with every \"/#\" and then every \"#\" removed");
  expect(tarnu::routeForNotificationLink(route) == route, "a route is its own route");
  return 0;
}
