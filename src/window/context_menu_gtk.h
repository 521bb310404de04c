// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window's context menu: the engine's own menu for what is under the pointer, changed by the
// window's rules (window/context_menu.h) before it shows.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "navigation/navigation_gtk.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class ContextMenu {
 public:
  // Adapts the menus of `web`, for a page on the server `settings` hold. `effects` carries out
  // the replaced items; `windowActions` holds the window's own commands, of which the menu offers
  // Open in Browser.
  ContextMenu(WebKitWebView* web, const Settings& settings, NavigationEffects& effects,
              GActionMap* windowActions);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

 private:
  // context-menu: adapts `menu`; false, so that the engine shows it.
  bool onContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit);

  void onOpenElsewhere(GVariant* url);
  void onCompose(GVariant* route);

  WebKitWebView* web_;
  const Settings& settings_;
  NavigationEffects& effects_;
  GActionMap* windowActions_;
  GObjectPtr<GSimpleAction> openElsewhere_;
  GObjectPtr<GSimpleAction> compose_;
  SignalConnections connections_;
};

}  // namespace tarnu
