// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnu {

// The route a notification's link opens: every "/#" removed, then every remaining "#", so that
// "/#/x", "#/x" and "/x" all name the route "/x".
std::string routeForNotificationLink(std::string_view link);

}  // namespace tarnu
