// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/stopped_page.h"

#include "navigation/policy.h"
#include "support/text.h"

namespace tarnu {

// The offline page's style, then a title that the window's subtitle shows, then the text.
const std::string_view kStoppedTemplate =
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
    "<title>Page stopped unexpectedly</title>\n"
    "<div class=c><div class=m>&#9993;</div><h1>The page stopped unexpectedly</h1><p>REASON</p>\n"
    "<a href='PAGE'>Reload</a></div>";

std::string_view stopReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::Crashed:
      return "Its web process crashed again and again, so Tarnu Mail stopped loading it.";
    case StopReason::ExceededMemoryLimit:
      return "It used more memory than the system allows, again and again, so Tarnu Mail stopped "
             "loading it.";
    case StopReason::Unresponsive:
      return "It stopped responding, so Tarnu Mail ended it.";
  }
  return "";
}

std::string reloadAddress(const std::optional<std::string>& page, std::string_view server) {
  if (sameOrigin(page, server)) return *page;
  return std::string(server) + "/#/";
}

std::string stoppedPage(std::string_view stoppedTemplate, StopReason reason,
                        std::string_view reloadAddress) {
  return fillTemplate(stoppedTemplate, {{"REASON", escapeHtml(stopReasonText(reason))},
                                        {"PAGE", escapeHtml(reloadAddress)}});
}

}  // namespace tarnu
