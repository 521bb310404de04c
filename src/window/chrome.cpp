// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/chrome.h"

#include <limits>

namespace tarnu {

std::string windowTitleFor(std::string_view accountLabel) {
  std::string title(kWindowTitle);
  if (!accountLabel.empty()) title += " \u2013 " + std::string(accountLabel);
  return title;
}

namespace {

constexpr std::string_view kProductPrefixes[] = {"Tarnu Mail \u2014", "Tarnu Mail -"};
constexpr std::string_view kProductSuffixMarkers[] = {" \u00B7 Tarnu", " \u2014 Tarnu", " - Tarnu"};

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string cleanTitle(std::string_view title) {
  for (std::string_view prefix : kProductPrefixes)
    if (title.starts_with(prefix)) return {};
  std::string_view cleaned = title;
  for (std::string_view marker : kProductSuffixMarkers) {
    if (size_t at = cleaned.find(marker); at != std::string_view::npos)
      cleaned = cleaned.substr(0, at);
  }
  return std::string(cleaned);
}

std::string subtitleFor(std::string_view title, std::string_view host) {
  std::string cleaned = cleanTitle(title);
  return cleaned.empty() ? std::string(host) : cleaned;
}

std::optional<std::string> badgeLabel(std::string_view title) {
  // The unread count is "^\((\d+)\)" with ASCII decimal digits: an opening parenthesis at the very
  // start, one or more digits, a closing parenthesis.
  if (title.empty() || title[0] != '(') return std::nullopt;
  size_t end = 1;
  while (end < title.size() && isAsciiDigit(title[end])) ++end;
  if (end == 1 || end >= title.size() || title[end] != ')') return std::nullopt;
  return std::string(title.substr(1, end - 1));
}

int64_t badgeCount(std::string_view label) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  int64_t count = 0;
  for (char digit : label) {
    if (!isAsciiDigit(digit)) break;
    int value = digit - '0';
    if (count > (kLargest - value) / 10) return kLargest;
    count = count * 10 + value;
  }
  return count;
}

}  // namespace tarnu
