// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the find bar stands among the page's matches, and the text it shows beside the field.
// The engine searches and counts; it does not say which match it selected, so the bar counts its
// own steps: a new search selects the first match, and the next and previous steps wrap around the
// ends as the engine does.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tarnu {

// The most matches the engine counts; above it the count reads kMoreThanMaximumMatches.
inline constexpr uint32_t kMaximumMatchCount = 1000;
inline constexpr uint32_t kMoreThanMaximumMatches = std::numeric_limits<uint32_t>::max();

class FindMatches {
 public:
  // A search for a new text has begun; its count is not in yet.
  void start();
  // The engine counted `count` matches (kMoreThanMaximumMatches for more than the maximum).
  void counted(uint32_t count);
  // Steps to the next or the previous match, past the last back to the first and the other way.
  void next();
  void previous();
  // Nothing to search for: the bar shows nothing.
  void clear();

  // The selected match, counted from 1; 0 when there is none.
  uint32_t current() const { return current_; }
  // "2 of 5", "No matches", "3 of more than 1000", or nothing while the count is not in; in the
  // user's language.
  std::string label() const;

 private:
  bool searching_ = false;
  std::optional<uint32_t> count_;
  uint32_t current_ = 0;
};

}  // namespace tarnu
