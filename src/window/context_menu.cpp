// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu.h"

#include <glib.h>

#include <algorithm>

#include "navigation/policy.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr std::string_view kOpenLinkTitle = "Open Link";
constexpr std::string_view kOpenLinkInNewWindowTitle = "Open Link in New Window";
// The schemes whose links the engine can fetch and save as a download.
constexpr std::string_view kDownloadableSchemes[] = {"http", "https", "blob", "data"};

bool downloadable(const std::string& url) {
  std::string scheme = schemeOf(url).value_or("");
  for (char& c : scheme) c = g_ascii_tolower(c);
  return std::find(std::begin(kDownloadableSchemes), std::end(kDownloadableSchemes), scheme) !=
         std::end(kDownloadableSchemes);
}

}  // namespace

ItemDecision decideContextItem(ContextItem item, const std::optional<std::string>& link,
                               std::string_view server) {
  if (item == ContextItem::InspectElement) return {ItemChange::Remove};
  // The desktop's browsers call it so; the engine's own title says "Location".
  if (item == ContextItem::CopyLink) return {ItemChange::Retitle, std::string(kCopyLinkTitle)};
  if (item == ContextItem::Other || !link) return {};

  // Opening the link follows the rule of a click on it; the new-window item follows the rule of
  // a page's request for a new window.
  NavigationDecision click = decideNavigationAction(link, false, server);
  bool mailLink = click.effect == PolicyEffect::OpenMailLink;
  switch (item) {
    case ContextItem::OpenLink:
      if (mailLink) return {ItemChange::Compose, std::string(kComposeMessageTitle), click.target};
      if (click.effect == PolicyEffect::OpenElsewhere)
        return {ItemChange::OpenElsewhere, std::string(kOpenLinkTitle), click.target};
      if (click.decision == PolicyDecision::Cancel && click.effect == PolicyEffect::None)
        return {ItemChange::Remove};
      return {};
    case ContextItem::OpenLinkInNewWindow:
      if (mailLink) return {ItemChange::Remove};
      switch (decidePopup(link, server)) {
        case PopupDecision::OpenWindow:
          return {};
        case PopupDecision::OpenElsewhere:
          return {ItemChange::OpenElsewhere, std::string(kOpenLinkInNewWindowTitle), *link};
        case PopupDecision::None:
          return {ItemChange::Remove};
      }
      return {ItemChange::Remove};
    case ContextItem::DownloadLink:
      return mailLink || !downloadable(*link) ? ItemDecision{ItemChange::Remove} : ItemDecision{};
    default:
      return {};
  }
}

bool offersOpenInBrowser(const std::optional<std::string>& pageUrl) {
  return pageUrl && mayOpenElsewhere(*pageUrl);
}

}  // namespace tarnu
