#pragma once

// The menu bar, built from the menu table, shown on every mail window.

#include <gtk/gtk.h>

namespace tarnu {

// Installs the menu bar model and every item's accelerators on the application. The items run
// application actions, which the application delegate defines.
void installMenuBar(GtkApplication* application);

}  // namespace tarnu
