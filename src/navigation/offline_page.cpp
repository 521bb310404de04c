// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/offline_page.h"

#include "navigation/local_page_style.h"
#include "support/text.h"

namespace tarnu {

namespace {
const std::string kOfflineTemplateText =
    std::string(kLocalPageStyle) +
    "<div class=c><div class=m>&#9993;</div><h1>Can\u2019t reach Tarnu Mail</h1><p>SERVER "
    "isn\u2019t answering. Check your internet connection, or the server address if your Tarnu "
    "Mail "
    "server has moved.</p>\n"
    "<a href='SERVER/#/'>Try again</a><a class=s href='tarnu-app://server'>Server address\u2026</a>"
    "</div>";
}  // namespace

const std::string_view kOfflineTemplate = kOfflineTemplateText;

std::string offlinePage(std::string_view offlineTemplate, std::string_view server) {
  return fillTemplate(offlineTemplate, {{"SERVER", escapeHtml(server)}});
}

}  // namespace tarnu
