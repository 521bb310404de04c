// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu_gtk.h"

#include <optional>
#include <vector>

#include "window/command_table.h"
#include "window/context_menu.h"

namespace tarnu {

namespace {

ContextItem contextItem(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return ContextItem::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return ContextItem::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return ContextItem::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return ContextItem::CopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextItem::InspectElement;
    default:
      return ContextItem::Other;
  }
}

std::optional<std::string> text(const char* value) {
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

ContextMenu::ContextMenu(WebKitWebView* web, const Settings& settings, NavigationEffects& effects,
                         GActionMap* windowActions)
    : web_(web),
      settings_(settings),
      effects_(effects),
      windowActions_(windowActions),
      openElsewhere_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("context-open-elsewhere", G_VARIANT_TYPE_STRING))),
      compose_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("context-compose", G_VARIANT_TYPE_STRING))) {
  connections_.connect<&ContextMenu::onOpenElsewhere>(openElsewhere_.get(), "activate", this);
  connections_.connect<&ContextMenu::onCompose>(compose_.get(), "activate", this);
  connections_.connect<&ContextMenu::onContextMenu>(web, "context-menu", this);
}

ContextMenu::~ContextMenu() {
  connections_.disconnectAll();
}

bool ContextMenu::onContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const std::string& server = settings_.server();
  std::optional<std::string> link;
  if (webkit_hit_test_result_context_is_link(hit))
    link = text(webkit_hit_test_result_get_link_uri(hit));

  // The list changes as items are replaced, so its items are looked at from a copy.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(entry->data));
  for (WebKitContextMenuItem* item : items) {
    ItemDecision decision = decideContextItem(
        contextItem(webkit_context_menu_item_get_stock_action(item)), link, server);
    WebKitContextMenuItem* replacement = nullptr;
    switch (decision.change) {
      case ItemChange::Keep:
        continue;
      case ItemChange::Remove:
        break;
      case ItemChange::Retitle:
        replacement = webkit_context_menu_item_new_from_stock_action_with_label(
            webkit_context_menu_item_get_stock_action(item), decision.title.c_str());
        break;
      case ItemChange::OpenElsewhere:
      case ItemChange::Compose:
        replacement = webkit_context_menu_item_new_from_gaction(
            G_ACTION(decision.change == ItemChange::Compose ? compose_.get()
                                                            : openElsewhere_.get()),
            decision.title.c_str(), g_variant_new_string(decision.target.c_str()));
        break;
    }
    if (replacement) {
      int position = g_list_index(webkit_context_menu_get_items(menu), item);
      webkit_context_menu_insert(menu, replacement, position);
    }
    webkit_context_menu_remove(menu, item);
  }

  if (offersOpenInBrowser(text(webkit_web_view_get_uri(web_)))) {
    GAction* openInBrowser =
        g_action_map_lookup_action(windowActions_, commandRow(Command::OpenInBrowser).name);
    if (openInBrowser) {
      if (webkit_context_menu_get_n_items(menu) > 0)
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      webkit_context_menu_append(
          menu, webkit_context_menu_item_new_from_gaction(
                    openInBrowser, std::string(kOpenInBrowserTitle).c_str(), nullptr));
    }
  }
  return false;
}

void ContextMenu::onOpenElsewhere(GVariant* url) {
  effects_.openElsewhere(g_variant_get_string(url, nullptr));
}

void ContextMenu::onCompose(GVariant* route) {
  effects_.openMailLink(g_variant_get_string(route, nullptr));
}

}  // namespace tarnu
