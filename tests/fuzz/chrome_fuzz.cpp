// SPDX-License-Identifier: GPL-3.0-or-later
// The title and badge rules. The subtitle is the page title cut before the first product suffix
// (nothing for a title of the product's own), or the host; the badge is the count in parentheses
// at the very start, and its number is the count's value, saturated.
//
// Input: the page title, a NUL, and the host (also read as a badge label).

#include <cstdint>
#include <limits>

#include "fuzz_support.h"
#include "window/chrome.h"

namespace {

using tarnu::fuzz::expect;

constexpr std::string_view kPrefixes[] = {"Tarnu Mail \u2014", "Tarnu Mail -"};
constexpr std::string_view kSuffixes[] = {" \u00B7 Tarnu", " \u2014 Tarnu", " - Tarnu"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

void checkTitle(std::string_view title, std::string_view host) {
  std::string cleaned = tarnu::cleanTitle(title);
  bool product = false;
  for (std::string_view prefix : kPrefixes) product = product || title.starts_with(prefix);
  if (product) {
    expect(cleaned.empty(), "a title of the product's own leaves nothing");
  } else {
    expect(title.starts_with(cleaned), "the cleaned title is the start of the title");
    size_t firstSuffix = title.size();
    for (std::string_view suffix : kSuffixes)
      firstSuffix = std::min(firstSuffix, title.find(suffix));
    expect(cleaned.size() == firstSuffix, "the title is cut right before its first suffix");
  }
  std::string subtitle = tarnu::subtitleFor(title, host);
  expect(subtitle == (cleaned.empty() ? std::string(host) : cleaned),
         "the subtitle is the cleaned title, or the host");
}

void checkBadge(std::string_view title) {
  std::optional<std::string> label = tarnu::badgeLabel(title);
  size_t end = 1;
  while (end < title.size() && isDigit(title[end])) ++end;
  bool counted = title.starts_with('(') && end > 1 && end < title.size() && title[end] == ')';
  expect(label.has_value() == counted, "a badge only for a count in parentheses at the start");
  if (label) expect(*label == title.substr(1, end - 1), "the badge shows the digits as written");
}

void checkCount(std::string_view label) {
  // The leading digits without their leading zeros, compared with the largest count as text.
  size_t digits = 0;
  while (digits < label.size() && isDigit(label[digits])) ++digits;
  std::string_view number = label.substr(0, digits);
  while (!number.empty() && number[0] == '0') number.remove_prefix(1);
  const std::string largest = std::to_string(std::numeric_limits<int64_t>::max());
  bool saturated =
      number.size() > largest.size() || (number.size() == largest.size() && number >= largest);
  int64_t count = tarnu::badgeCount(label);
  if (saturated) {
    expect(count == std::numeric_limits<int64_t>::max(), "a count too large saturates");
  } else {
    expect(std::to_string(count) == (number.empty() ? "0" : std::string(number)),
           "the count is the label's leading decimal digits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tarnu::fuzz::fields(tarnu::fuzz::asText(data, size), 2);
  checkTitle(parts[0], parts[1]);
  checkBadge(parts[0]);
  checkCount(parts[1]);
  if (std::optional<std::string> label = tarnu::badgeLabel(parts[0])) checkCount(*label);
  return 0;
}
