// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Printing a page through the engine's print operation and GTK's print dialog.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tarnu {

// Shows the print dialog for `operation` on `web`'s page, transient for `parent`, and prints what
// the user chooses; returns once the dialog has been answered. The dialog runs a main loop of its
// own, in which the window may close and its controller go away: the caller must not rely on
// anything of the window's once this returns. The operation and its web view are kept alive here
// until the engine's call that led here has returned.
void runPrintDialog(WebKitWebView* web, WebKitPrintOperation* operation, GtkWindow* parent);

}  // namespace tarnu
