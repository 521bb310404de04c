// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/offline_page.h"

#include "support/text.h"

namespace tarnu {

const std::string_view kOfflineTemplate =
    "<!doctype html><meta charset=utf-8><style>body{font:15px -apple-system,system-ui;display:grid;"
    "place-items:center;height:100vh;margin:0;background:#fff;color:#16171c}\n"
    "@media(prefers-color-scheme:dark){body{background:#1e1e1e;color:#ececf1}}.c{text-align:center;"
    "max-width:420px;padding:24px}\n"
    ".m{width:64px;height:64px;border-radius:15px;background:linear-gradient(135deg,#6d5bff,#"
    "8f7dff);"
    "display:inline-grid;place-items:center;color:#fff;font-size:30px}\n"
    "h1{font-size:21px;margin:18px 0 6px}p{color:#8a8a8e;line-height:1.45}a{display:inline-block;"
    "margin:14px 6px 0;padding:9px 18px;border-radius:9px;background:#6d5bff;color:#fff;"
    "text-decoration:none;font-weight:600}\n"
    "a.s{background:transparent;color:#6d5bff;border:1px solid #d8d8dc}</style>\n"
    "<div class=c><div class=m>&#9993;</div><h1>Can\u2019t reach Tarnu Mail</h1><p>SERVER "
    "isn\u2019t answering. Check your internet connection, or the server address if your Tarnu "
    "Mail "
    "server has moved.</p>\n"
    "<a href='SERVER/#/'>Try again</a><a class=s href='tarnu-app://server'>Server address\u2026</a>"
    "</div>";

std::string offlinePage(std::string_view offlineTemplate, std::string_view server) {
  return fillTemplate(offlineTemplate, {{"SERVER", escapeHtml(server)}});
}

}  // namespace tarnu
