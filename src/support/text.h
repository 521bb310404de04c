// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers shared by every subsystem: UTF-8 checks, reading a whole file, HTML escaping.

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

}  // namespace tarnu
