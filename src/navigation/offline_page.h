// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page shown in place of one that cannot be loaded.

#include <string>
#include <string_view>

namespace tarnu {

// The template: 1033 bytes of UTF-8 in seven lines, with the placeholder "SERVER" twice.
extern const std::string_view kOfflineTemplate;

// The template with every "SERVER" replaced by the server address, HTML-escaped so that an
// address holding markup stays text in the page and inside the link's quotes.
std::string offlinePage(std::string_view offlineTemplate, std::string_view server);

}  // namespace tarnu
