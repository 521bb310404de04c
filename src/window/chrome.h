// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window chrome derived from the page title: the subtitle and the unread badge.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

inline constexpr std::string_view kWindowTitle = "Tarnu Mail";

// The window's title: the program's name, then " – " and the account's when `accountLabel` is not
// empty, so that the windows of several accounts can be told apart.
std::string windowTitleFor(std::string_view accountLabel);

// The page's own part of the title: empty for a title that begins with the product prefix, else
// cut before " · Tarnu", then " — Tarnu", then " - Tarnu".
std::string cleanTitle(std::string_view title);

// What the subtitle shows: the cleaned title, or the server's host when it is empty.
std::string subtitleFor(std::string_view title, std::string_view host);

// The digits of a count in parentheses at the very start of the title, exactly as written
// ("007" stays "007"); nothing when the title does not start with one.
std::optional<std::string> badgeLabel(std::string_view title);

// The badge label as a number for the launcher, saturated at the largest count the launcher's
// 64-bit field holds.
int64_t badgeCount(std::string_view label);

}  // namespace tarnu
