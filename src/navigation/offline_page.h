// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page shown in place of one that cannot be loaded.

#include <string>
#include <string_view>

namespace tarnu {

// The template: the style of the program's own pages, then the text with the placeholder
// "SERVER" twice.
extern const std::string_view kOfflineTemplate;

// The template with every "SERVER" replaced by the server address, HTML-escaped so that an
// address holding markup stays text in the page and inside the link's quotes.
std::string offlinePage(std::string_view offlineTemplate, std::string_view server);

}  // namespace tarnu
