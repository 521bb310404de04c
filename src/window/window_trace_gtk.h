// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start-up trace of one window (see support/startup_trace.h): when it is made, mapped and
// first drawn, and each step of its page's loads, each phase with the window's number. A window
// builds one only when tracing is on.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "support/signals.h"

namespace tarnu {

class WindowTrace {
 public:
  WindowTrace(GtkWindow* window, WebKitWebView* web);
  ~WindowTrace();
  WindowTrace(const WindowTrace&) = delete;
  WindowTrace& operator=(const WindowTrace&) = delete;

  // Writes a phase of this window.
  void trace(std::string_view phase) const;

 private:
  void onMap();
  void onAfterPaint();
  void onLoadChanged(WebKitLoadEvent event);

  GtkWindow* window_;
  std::string number_;
  bool drawn_ = false;
  bool committed_ = false;
  bool drawnAfterCommit_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
