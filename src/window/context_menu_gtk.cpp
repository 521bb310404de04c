// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu_gtk.h"

#include <optional>
#include <vector>

#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "window/command_table.h"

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

constexpr const char* kKeyboardMenuName = "Context Menu";

std::optional<std::string> text(const char* value) {
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

ContextMenu::ContextMenu(WebKitWebView* web, GtkWindow* window, const Settings& settings,
                         NavigationEffects& effects, GActionMap* windowActions)
    : web_(web),
      settings_(settings),
      effects_(effects),
      windowActions_(windowActions),
      openElsewhere_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("context-open-elsewhere", G_VARIANT_TYPE_STRING))),
      compose_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("context-compose", G_VARIANT_TYPE_STRING))),
      keyboardActions_(GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new())),
      keys_(GObjectPtr<GtkEventController>::ref(gtk_event_controller_key_new())) {
  connections_.connect<&ContextMenu::onOpenElsewhere>(openElsewhere_.get(), "activate", this);
  connections_.connect<&ContextMenu::onCompose>(compose_.get(), "activate", this);
  connections_.connect<&ContextMenu::onContextMenu>(web, "context-menu", this);

  addKeyboardAction<&ContextMenu::onOpenHere>(kOpenHereAction);
  addKeyboardAction<&ContextMenu::onOpenElsewhere>(kOpenElsewhereAction);
  addKeyboardAction<&ContextMenu::onCompose>(kComposeAction);
  addKeyboardAction<&ContextMenu::onCopyLink>(kCopyLinkAction);
  gtk_widget_insert_action_group(GTK_WIDGET(web), std::string(kKeyboardMenuActions).c_str(),
                                 G_ACTION_GROUP(keyboardActions_.get()));

  // The window takes these keys before the page does: the engine keeps Shift+F10 as a key of the
  // page's and opens nothing for it, and the window's own F10 would then take the keyboard. The
  // page still hears of the request, as the contextmenu event the question sends it.
  gtk_event_controller_set_propagation_phase(keys_.get(), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(GTK_WIDGET(window), keys_.get());
  connections_.connect<&ContextMenu::onKeyPressed>(keys_.get(), "key-pressed", this);
}

ContextMenu::~ContextMenu() {
  connections_.disconnectAll();
  if (asking_) g_cancellable_cancel(asking_.get());
  closeKeyboardMenu();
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

void ContextMenu::onOpenHere(GVariant* url) {
  // The load asks the navigation policy as a click on the link does.
  webkit_web_view_load_uri(web_, g_variant_get_string(url, nullptr));
}

void ContextMenu::onCopyLink(GVariant* url) {
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(web_)),
                         g_variant_get_string(url, nullptr));
}

bool ContextMenu::onKeyPressed(guint keyval, guint, GdkModifierType state) {
  constexpr auto kOtherModifiers = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK;
  bool shiftF10 = keyval == GDK_KEY_F10 && (state & GDK_SHIFT_MASK);
  if ((keyval != GDK_KEY_Menu && !shiftF10) || (state & kOtherModifiers)) return false;
  // Only a key pressed in the page is the page's: elsewhere in the window it stays GTK's.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web_));
  GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
  if (!focus || (focus != GTK_WIDGET(web_) && !gtk_widget_is_ancestor(focus, GTK_WIDGET(web_))))
    return false;
  askFocusedElement();
  return true;
}

void ContextMenu::askFocusedElement() {
  if (asking_) g_cancellable_cancel(asking_.get());
  asking_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // A world of its own, so that the page's scripts cannot change what the question's own calls
  // do; the page's handlers still hear the contextmenu event it sends.
  webkit_web_view_evaluate_javascript(
      web_, kFocusedElementScript.data(), static_cast<gssize>(kFocusedElementScript.size()),
      "tarnu-keyboard-menu", nullptr, asking_.get(), &ContextMenu::onFocusedElement, this);
}

void ContextMenu::onFocusedElement(GObject* web, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  GObjectPtr<JSCValue> value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* menu = static_cast<ContextMenu*>(self);
  menu->asking_.reset();
  // A page that could not answer (a script error, a page between loads) gets the page's menu.
  FocusedElement focused;
  if (value && jsc_value_is_string(value.get())) {
    GCharPtr text(jsc_value_to_string(value.get()));
    focused = parseFocusedElement(text.get()).value_or(FocusedElement{});
  }
  if (focused.takenByPage) return;
  guarded("keyboard context menu", [&] { menu->showKeyboardMenu(focused); });
}

void ContextMenu::showKeyboardMenu(const FocusedElement& focused) {
  closeKeyboardMenu();
  const char* pageUrl = webkit_web_view_get_uri(web_);
  auto model = GObjectPtr<GMenu>::adopt(g_menu_new());
  for (const std::vector<MenuEntry>& entries :
       keyboardContextMenu(focused, text(pageUrl), settings_.server())) {
    auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const MenuEntry& entry : entries) {
      auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(entry.title.c_str(), nullptr));
      g_menu_item_set_action_and_target_value(
          item.get(), entry.action.c_str(),
          entry.target ? g_variant_new_string(entry.target->c_str()) : nullptr);
      g_menu_append_item(section.get(), item.get());
    }
    g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
  }

  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 kKeyboardMenuName, -1);
  gtk_widget_set_parent(popover, GTK_WIDGET(web_));
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  PageRect anchor =
      menuAnchor(focused.bounds, webkit_web_view_get_zoom_level(web_),
                 gtk_widget_get_width(GTK_WIDGET(web_)), gtk_widget_get_height(GTK_WIDGET(web_)));
  GdkRectangle pointing{static_cast<int>(anchor.x), static_cast<int>(anchor.y),
                        std::max(1, static_cast<int>(anchor.width)),
                        std::max(1, static_cast<int>(anchor.height))};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  keyboardMenu_ = popover;
  menuConnections_.connect<&ContextMenu::onKeyboardMenuClosed>(popover, "closed", this);
  gtk_popover_popup(GTK_POPOVER(popover));
}

void ContextMenu::onKeyboardMenuClosed() {
  GtkWidget* popover = std::exchange(keyboardMenu_, nullptr);
  menuConnections_.disconnectAll();
  if (!popover) return;
  // The chosen item's action is looked up from the menu up through the page once the menu has
  // closed, so the menu leaves the page only afterwards.
  runLater([popover = GObjectPtr<GtkWidget>::ref(popover)] {
    if (gtk_widget_get_parent(popover.get())) gtk_widget_unparent(popover.get());
  });
}

void ContextMenu::closeKeyboardMenu() {
  GtkWidget* popover = std::exchange(keyboardMenu_, nullptr);
  menuConnections_.disconnectAll();
  if (popover) gtk_widget_unparent(popover);
}

}  // namespace tarnu
