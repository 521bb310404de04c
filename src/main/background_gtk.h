// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telling the desktop that the program runs in the background and whether it starts at login.
// Where the program goes through the desktop's portals, the Background portal is asked for both,
// and it keeps the login start itself; elsewhere nothing restricts a program running in the
// background, and the login start is an entry of the program's own in the autostart folder.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "settings/settings.h"
#include "support/gobject_ptr.h"

namespace tarnu {

class BackgroundRunning {
 public:
  // Keeps what the portal granted in `settings`; the login start opens `account`, or the default
  // account.
  BackgroundRunning(GApplication* application, Settings& settings,
                    std::optional<std::string> account);
  ~BackgroundRunning();
  BackgroundRunning(const BackgroundRunning&) = delete;
  BackgroundRunning& operator=(const BackgroundRunning&) = delete;

  bool startsAtLogin() const;
  // Carries out the user's choice; starting at login goes only with running in the background.
  void apply(bool background, bool startAtLogin);
  // At start with background mode on, asks the portal again, so that it knows this run too.
  void announce();

 private:
  void requestFromPortal(bool autostart);
  static void onRequestSent(GObject* source, GAsyncResult* result, gpointer self);
  static void onResponse(GDBusConnection* connection, const char* sender, const char* path,
                         const char* interface, const char* signal, GVariant* parameters,
                         gpointer self);
  void stopWaiting();
  void writeAutostartEntry(bool wanted);

  GApplication* application_;
  Settings& settings_;
  std::optional<std::string> account_;
  bool portal_;
  GDBusConnection* connection_ = nullptr;
  guint responseSubscription_ = 0;
  GObjectPtr<GCancellable> requesting_;
  // What the request in flight asks for, should the portal not answer.
  bool requestedAutostart_ = false;
};

}  // namespace tarnu
