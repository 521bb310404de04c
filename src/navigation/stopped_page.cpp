// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/stopped_page.h"

#include "navigation/local_page_style.h"
#include "navigation/policy.h"
#include "support/text.h"

namespace tarnu {

// The style of the program's own pages, then a title that the window's subtitle shows, then the
// text.
namespace {
const std::string kStoppedTemplateText =
    std::string(kLocalPageStyle) +
    "<title>Page stopped unexpectedly</title>\n"
    "<div class=c><div class=m>&#9993;</div><h1>The page stopped unexpectedly</h1><p>REASON</p>\n"
    "<a href='PAGE'>Reload</a></div>";
}  // namespace

const std::string_view kStoppedTemplate = kStoppedTemplateText;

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
