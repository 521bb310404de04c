// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/print_gtk.h"

#include "support/callbacks.h"
#include "support/gobject_ptr.h"

namespace tarnu {

void runPrintDialog(WebKitWebView* web, WebKitPrintOperation* operation, GtkWindow* parent) {
  auto keptOperation = GObjectPtr<WebKitPrintOperation>::ref(operation);
  auto keptView = GObjectPtr<WebKitWebView>::ref(web);
  auto keptParent = GObjectPtr<GtkWindow>::ref(parent);
  webkit_print_operation_run_dialog(operation, parent);
  // Let go from the main loop: released here, the last reference to a view whose window closed
  // while the dialog was open would end the view inside its own print signal.
  runLater([keptOperation, keptView, keptParent] {}, G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace tarnu
