// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/text.h"

#include <glib.h>

#include "support/glib_memory.h"

namespace tarnu {

bool isValidUtf8(std::string_view text) {
  // g_utf8_validate_len refuses NUL bytes, which are valid UTF-8; validate the runs between them.
  size_t start = 0;
  while (start <= text.size()) {
    size_t nul = text.find('\0', start);
    size_t end = nul == std::string_view::npos ? text.size() : nul;
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return true;
}

std::optional<std::string> readUtf8File(const std::string& path) {
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  GCharPtr owner(contents);
  std::string text(contents, length);
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

std::string escapeHtml(std::string_view text) {
  // Not g_markup_escape_text: that one also rewrites control characters, and it stops at a NUL.
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string fillTemplate(std::string_view pageTemplate, std::initializer_list<Fill> fills) {
  std::string page;
  size_t from = 0;
  while (from < pageTemplate.size()) {
    size_t at = std::string_view::npos;
    const Fill* found = nullptr;
    for (const Fill& fill : fills) {
      size_t candidate = pageTemplate.find(fill.placeholder, from);
      if (candidate < at) {
        at = candidate;
        found = &fill;
      }
    }
    if (!found) break;
    page.append(pageTemplate.substr(from, at - from));
    page += found->text;
    from = at + found->placeholder.size();
  }
  if (from < pageTemplate.size()) page.append(pageTemplate.substr(from));
  return page;
}

}  // namespace tarnu
