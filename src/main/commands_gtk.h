// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The menu bar and the keyboard shortcuts of every command, built from the command table.

#include <gtk/gtk.h>

namespace tarnu {

// Sets the application's menu bar and the accelerators of every command, of both scopes.
// Returns the application menu, which the menu bar keeps.
GMenu* installMenuBarAndShortcuts(GtkApplication* application);

}  // namespace tarnu
