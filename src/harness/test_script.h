// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a scripted test run puts into its page.

#include <string>
#include <string_view>

#include "bridge/protocol.h"

namespace tarnu {

// The delay between the test result and the program's quit.
inline constexpr unsigned kQuitDelayMilliseconds = 1000;

// The report function, then the test script.
inline std::string testInjection(std::string_view script) {
  return std::string(kReportFunction) + std::string(script);
}

}  // namespace tarnu
