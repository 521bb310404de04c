// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers shared by every subsystem: UTF-8 checks, reading a whole file, HTML escaping.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// Whether the bytes are UTF-8 (NUL characters included).
bool isValidUtf8(std::string_view text);

// The whole file as text, or nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> readUtf8File(const std::string& path);

// & < > " ' as character references; every other byte as it is.
std::string escapeHtml(std::string_view text);

// A placeholder of a page template and the text that stands in for it.
struct Fill {
  std::string_view placeholder;
  std::string text;
};

// The template with every placeholder replaced by its text, the earliest first; a text that was
// put in is never searched for placeholders again.
std::string fillTemplate(std::string_view pageTemplate, std::initializer_list<Fill> fills);

}  // namespace tarnu
