// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/find_in_page.h"

namespace tarnu {

void FindMatches::start() {
  searching_ = true;
  count_.reset();
  current_ = 1;
}

void FindMatches::counted(uint32_t count) {
  if (!searching_) return;
  count_ = count;
  if (count == 0) {
    current_ = 0;
  } else if (current_ == 0 || current_ > count) {
    current_ = 1;
  }
}

void FindMatches::next() {
  if (!searching_ || current_ == 0) return;
  if (count_ && *count_ != kMoreThanMaximumMatches && current_ >= *count_) {
    current_ = 1;
  } else if (current_ < kMoreThanMaximumMatches - 1) {
    ++current_;
  }
}

void FindMatches::previous() {
  if (!searching_ || current_ == 0) return;
  if (current_ > 1) {
    --current_;
  } else if (count_ && *count_ != kMoreThanMaximumMatches) {
    current_ = *count_;
  }
  // Before the first of more matches than were counted there is no telling which is last; the
  // bar stays on the first.
}

void FindMatches::clear() {
  searching_ = false;
  count_.reset();
  current_ = 0;
}

std::string FindMatches::label() const {
  if (!searching_ || !count_) return {};
  if (*count_ == 0) return "No matches";
  std::string of = *count_ == kMoreThanMaximumMatches
                       ? "more than " + std::to_string(kMaximumMatchCount)
                       : std::to_string(*count_);
  return std::to_string(current_) + " of " + of;
}

}  // namespace tarnu
