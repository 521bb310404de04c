// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's context menu, adapted to the rules of a mail window: a link's items do what a click
// on the link does (a page on the server opens here, another site in the browser, a mail link in
// the compose screen), items that could not do anything are left out, developer items never show,
// and the page itself can be opened in the browser.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// The engine's items that the rules look at; every other item stays as the engine made it.
enum class ContextItem {
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLink,
  CopyLink,
  InspectElement,
  Other,
};

enum class ItemChange {
  Keep,
  Remove,
  Retitle,        // the engine's own item, titled `title`
  OpenElsewhere,  // an item titled `title` that hands `target`, a URL, to the default handler
  Compose,        // an item titled `title` that loads `target`, a compose route, in the window
};

struct ItemDecision {
  ItemChange change = ItemChange::Keep;
  std::string title;
  std::string target;
  bool operator==(const ItemDecision&) const = default;
};

inline constexpr std::string_view kComposeMessageTitle = "Compose Message";
inline constexpr std::string_view kCopyLinkTitle = "Copy Link Address";
inline constexpr std::string_view kOpenInBrowserTitle = "Open in Browser";

// What becomes of `item` in the menu of a page on `server`, for the link `link` under the pointer
// (nothing when there is none).
ItemDecision decideContextItem(ContextItem item, const std::optional<std::string>& link,
                               std::string_view server);

// Whether the menu offers "Open in Browser" for the page at `pageUrl`: only for a page that the
// browser can open.
bool offersOpenInBrowser(const std::optional<std::string>& pageUrl);

}  // namespace tarnu
