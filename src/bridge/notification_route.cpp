#include "bridge/notification_route.h"

namespace tarnu {

namespace {
std::string removeAll(std::string text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
  return text;
}
}  // namespace

std::string routeForNotificationLink(std::string_view link) {
  return removeAll(removeAll(std::string(link), "/#"), "#");
}

}  // namespace tarnu
