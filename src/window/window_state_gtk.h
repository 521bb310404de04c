// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's size and maximised state, kept in the settings: put back when the window is
// built, and written as the user changes them. Window managers place windows on GTK 4, so the
// position is theirs.

#include <gtk/gtk.h>

#include "settings/settings.h"
#include "support/callbacks.h"
#include "support/signals.h"

namespace tarnu {

class WindowState {
 public:
  // Gives `window` the saved size and follows its changes from then on.
  WindowState(GtkWindow* window, Settings& settings);
  ~WindowState();
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  // Writes the window's state now, unless it is what the settings hold already.
  void save();

 private:
  void onChanged(GParamSpec* property);

  GtkWindow* window_;
  Settings& settings_;
  Timer saveTimer_;
  SignalConnections connections_;
};

}  // namespace tarnu
