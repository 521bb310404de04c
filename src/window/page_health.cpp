// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_health.h"

namespace tarnu {

bool CrashHistory::mayLoadAgain(PageClock::time_point now) {
  while (!crashes_.empty() && now - crashes_.front() >= kCrashPeriod) crashes_.pop_front();
  crashes_.push_back(now);
  return crashes_.size() < static_cast<size_t>(kCrashLimit);
}

std::optional<std::string> pageToLoadAgain(const std::optional<std::string>& activeUri,
                                           const std::optional<std::string>& lastPage) {
  if (!isLocalPage(activeUri)) return activeUri;
  if (!isLocalPage(lastPage)) return lastPage;
  return std::nullopt;
}

}  // namespace tarnu
