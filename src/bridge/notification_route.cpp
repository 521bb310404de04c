// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/notification_route.h"

namespace tarnu {

std::string routeForNotificationLink(std::string_view link) {
  // One walk over the link gives the same route as removing every "/#" (left to right, as
  // written) and then every remaining "#", without the repeated erasing that made a long run of
  // them cost time in the square of its length.
  std::string route;
  route.reserve(link.size());
  for (size_t at = 0; at < link.size(); ++at) {
    if (link[at] == '#') continue;
    if (link[at] == '/' && at + 1 < link.size() && link[at + 1] == '#') {
      ++at;
      continue;
    }
    route += link[at];
  }
  return route;
}

}  // namespace tarnu
