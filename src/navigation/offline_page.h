// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page shown in place of one that cannot be loaded.

#include <string>
#include <string_view>

#include "support/i18n.h"

namespace tarnu {

// The template: the style of the program's own pages, then the text with the placeholder
// "SERVER" twice.
extern const std::string_view kOfflineTemplate;

// The template with its texts in the user's language, each translation HTML-escaped, so that a
// translation holding markup stays text. Where a text has no translation it stays English: in
// English the template is kOfflineTemplate, byte for byte.
std::string offlineTemplate(Translator translate = translated);

// The template with every "SERVER" replaced by the server address, HTML-escaped so that an
// address holding markup stays text in the page and inside the link's quotes.
std::string offlinePage(std::string_view offlineTemplate, std::string_view server);

}  // namespace tarnu
