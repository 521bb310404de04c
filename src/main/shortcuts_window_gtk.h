// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Help > Keyboard Shortcuts: GTK's shortcuts window listing every key of the command table, under
// the titles of the menus that hold the commands.

#include <gtk/gtk.h>

namespace tarnu {

// Shows a new shortcuts window, transient for `parent` when there is one.
void showShortcutsWindow(GtkApplication* application, GtkWindow* parent);

}  // namespace tarnu
