// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes every window, and every page with it, look as the appearance setting and the desktop say
// (main/appearance.h), at start and whenever either changes. The desktop is heard through its
// Settings portal on the session bus: read once it is there, followed through its SettingChanged
// signal, forgotten when it goes. The style is GTK's: its dark variant
// (gtk-application-prefer-dark-theme), which the web engine hands to each page as
// prefers-color-scheme, and its high-contrast theme.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "main/appearance.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"

namespace tarnu {

class WindowAppearance {
 public:
  // Follows `settings` and the desktop portal on `application`'s bus.
  WindowAppearance(GApplication* application, Settings& settings);
  ~WindowAppearance();
  WindowAppearance(const WindowAppearance&) = delete;
  WindowAppearance& operator=(const WindowAppearance&) = delete;

 private:
  void onPortalAppeared(GDBusConnection* connection, const char* owner);
  void onPortalVanished();
  static void onReadAll(GObject* source, GAsyncResult* result, gpointer self);
  static void onSettingChanged(GDBusConnection* connection, const char* sender, const char* path,
                               const char* interface, const char* signal, GVariant* parameters,
                               gpointer self);
  void stopFollowing();
  void apply();

  Settings& settings_;
  Settings::Observation observation_;
  // GTK's own settings as they were before this program changed them: the user's GTK
  // configuration.
  bool gtkPrefersDark_ = false;
  std::string gtkThemeName_;
  GDBusConnection* connection_ = nullptr;
  guint watch_ = 0;
  guint subscription_ = 0;
  GObjectPtr<GCancellable> reading_;
  // What the desktop says; nothing while no portal has answered.
  std::optional<DesktopStyle> desktop_;
};

}  // namespace tarnu
