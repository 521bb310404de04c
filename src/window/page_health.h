// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules that keep a window's page from staying blank or frozen: how often a crashed page is
// loaded again, how long a load may wait for the server and a page for its web process, and which
// page a window loads again.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "navigation/local_page_style.h"

namespace tarnu {

using PageClock = std::chrono::steady_clock;

// A page whose web process crashes this often within kCrashPeriod is not loaded again on its own.
inline constexpr int kCrashLimit = 3;
inline constexpr std::chrono::seconds kCrashPeriod{60};
// A main-frame load that has had nothing to show from the server for this long is given up, and
// the offline page shown instead.
inline constexpr std::chrono::seconds kResponseTimeout{30};
// A page whose web process has not answered for this long, counted from when the engine found it
// unresponsive, is ended.
inline constexpr std::chrono::seconds kUnresponsiveLimit{10};

// The crashes of one window's page.
class CrashHistory {
 public:
  // Records a crash at `now`: true when the page may be loaded again, false when this is the
  // kCrashLimit-th crash within kCrashPeriod.
  bool mayLoadAgain(PageClock::time_point now);

 private:
  std::deque<PageClock::time_point> crashes_;
};

// The page a window loads again (on Reload, after its web process ended): the page it shows or is
// loading, `activeUri`; or, while it shows a page of its own, the last page it set out to load,
// `lastPage`. Nothing when there is neither.
std::optional<std::string> pageToLoadAgain(const std::optional<std::string>& activeUri,
                                           const std::optional<std::string>& lastPage);

}  // namespace tarnu
