// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/find_in_page.h"

#include "support/glib_memory.h"
#include "support/i18n.h"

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
  if (*count_ == 0) return _("No matches");
  // The plural follows the count after "of", which is the number a language may decline by.
  if (*count_ == kMoreThanMaximumMatches) {
    // Translators: the find bar's count beyond the most it counts: "3 of more than 1000"; the
    // first %u is the match that is selected, the second the most matches counted (write %2$u
    // and %1$u where your language puts them the other way round).
    const char* format = ngettext("%u of more than %u", "%u of more than %u", kMaximumMatchCount);
    return takeString(g_strdup_printf(format, current_, kMaximumMatchCount));
  }
  // Translators: the find bar's count: "2 of 5"; the first %u is the match that is selected,
  // the second the number of matches (write %2$u and %1$u where your language puts them the other
  // way round).
  const char* format = ngettext("%u of %u", "%u of %u", *count_);
  return takeString(g_strdup_printf(format, current_, *count_));
}

}  // namespace tarnu
