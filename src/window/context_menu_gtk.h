// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window's context menu: the engine's own menu for what is under the pointer, changed by the
// window's rules (window/context_menu.h) before it shows. From the keyboard (Shift+F10 or the
// Menu key, pressed in the page) the engine shows no menu: the window shows one of its own for
// the focused element, at that element or in the middle of the page, unless the page takes the
// request with a menu of its own.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "navigation/navigation_gtk.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"
#include "window/context_menu.h"

namespace tarnu {

class ContextMenu {
 public:
  // Adapts the menus of `web`, the page of `window`, for a page on the server `settings` hold.
  // `effects` carries out the replaced items; `windowActions` holds the window's own commands, of
  // which the menu offers Open in Browser.
  ContextMenu(WebKitWebView* web, GtkWindow* window, const Settings& settings,
              NavigationEffects& effects, GActionMap* windowActions);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

 private:
  // context-menu: adapts `menu`; false, so that the engine shows it.
  bool onContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit);

  void onOpenElsewhere(GVariant* url);
  void onCompose(GVariant* route);
  void onOpenHere(GVariant* url);
  void onCopyLink(GVariant* url);

  // An action of the keyboard menu that takes a text, run by `Handler`.
  template <auto Handler>
  void addKeyboardAction(std::string_view name) {
    auto action = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new(std::string(name).c_str(), G_VARIANT_TYPE_STRING));
    connections_.connect<Handler>(action.get(), "activate", this);
    g_action_map_add_action(G_ACTION_MAP(keyboardActions_.get()), G_ACTION(action.get()));
  }

  // The window's keys, before the page has them.
  bool onKeyPressed(guint keyval, guint keycode, GdkModifierType state);
  // Asks the page about its focused element; the menu shows when the answer is in.
  void askFocusedElement();
  static void onFocusedElement(GObject* web, GAsyncResult* result, gpointer self);
  void showKeyboardMenu(const FocusedElement& focused);
  void onKeyboardMenuClosed();
  void closeKeyboardMenu();

  WebKitWebView* web_;
  const Settings& settings_;
  NavigationEffects& effects_;
  GActionMap* windowActions_;
  GObjectPtr<GSimpleAction> openElsewhere_;
  GObjectPtr<GSimpleAction> compose_;
  // The keyboard menu's own actions, under kKeyboardMenuActions on the web view.
  GObjectPtr<GSimpleActionGroup> keyboardActions_;
  GObjectPtr<GtkEventController> keys_;
  GObjectPtr<GCancellable> asking_;
  GtkWidget* keyboardMenu_ = nullptr;
  SignalConnections connections_;
  SignalConnections menuConnections_;
};

}  // namespace tarnu
