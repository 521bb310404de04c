// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's own commands (About, Settings…, Preferences…, Quit, New Message, editing,
// zoom, window commands and the rest of the application scope of the command table), as app
// actions that stay enabled with no window open and act on whichever mail window is active.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine_shell_gtk.h"
#include "main/accounts_gtk.h"
#include "main/background_gtk.h"
#include "main/window_registry_gtk.h"
#include "settings/preferences_window_gtk.h"
#include "settings/settings_dialog_gtk.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class AppCommands {
 public:
  // `removeAccount` removes this instance's account.
  AppCommands(GtkApplication* application, EngineShell& engine, WindowRegistry& windows,
              BackgroundRunning& backgroundRunning, Accounts& accounts,
              std::function<void()> removeAccount);
  ~AppCommands();
  AppCommands(const AppCommands&) = delete;
  AppCommands& operator=(const AppCommands&) = delete;

  // Adds the commands' actions to the application.
  void install();

  void showSettings();
  void showPreferences();
  void quit();

 private:
  void showAbout();
  void becomeDefaultMailProgram();
  void signOut();
  void addAccount();
  void removeAccount();
  void hide();
  void showAll();
  void compose();
  void closeWindow();
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void selectAll();
  void zoomReset();
  void zoomIn();
  void zoomOut();
  void toggleFullScreen();
  void minimize();
  void toggleMaximized();
  void contactSupport();
  void showKeyboardShortcuts();
  // View > Appearance: a stateful action whose state is the stored appearance's name.
  void installAppearanceChoice();
  void onAppearanceChosen(GVariant* value);

  // The desktop entry of this instance: the default account's, or another account's own.
  std::string desktopId() const;
  void editFocused(const char* webCommand, const char* textAction);
  void saveServer(const std::string& typed);

  GtkApplication* application_;
  EngineShell& engine_;
  WindowRegistry& windows_;
  BackgroundRunning& backgroundRunning_;
  Accounts& accounts_;
  std::function<void()> removeAccount_;
  std::unique_ptr<SettingsDialog> settingsDialog_;
  std::unique_ptr<PreferencesWindow> preferences_;
  // The open About dialog, cleared by GLib when it is gone.
  GtkWindow* about_ = nullptr;
  GObjectPtr<GSimpleAction> appearance_;
  Settings::Observation appearanceObservation_;
  SignalConnections connections_;
};

}  // namespace tarnu
