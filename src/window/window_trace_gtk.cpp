// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/window_trace_gtk.h"

#include "support/startup_trace.h"

namespace tarnu {

namespace {

int nextWindowNumber() {
  static int made = 0;
  return ++made;
}

}  // namespace

WindowTrace::WindowTrace(GtkWindow* window, WebKitWebView* web)
    : window_(window), number_(std::to_string(nextWindowNumber())) {
  trace("window-created");
  connections_.connect<&WindowTrace::onMap>(window, "map", this);
  connections_.connect<&WindowTrace::onLoadChanged>(web, "load-changed", this);
}

WindowTrace::~WindowTrace() {
  connections_.disconnectAll();
}

void WindowTrace::trace(std::string_view phase) const {
  traceStartup(std::string(phase) + ":" + number_);
}

void WindowTrace::onMap() {
  trace("mapped");
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_)))
    connections_.connect<&WindowTrace::onAfterPaint>(clock, "after-paint", this);
}

void WindowTrace::onAfterPaint() {
  // The window's own frames: the first one, and the first after the page was committed, which
  // is the earliest the page's own paint can be on the screen.
  if (!drawn_) {
    drawn_ = true;
    trace("first-frame");
  }
  if (committed_ && !drawnAfterCommit_) {
    drawnAfterCommit_ = true;
    trace("frame-after-commit");
  }
}

void WindowTrace::onLoadChanged(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      trace("load-started");
      break;
    case WEBKIT_LOAD_REDIRECTED:
      trace("load-redirected");
      break;
    case WEBKIT_LOAD_COMMITTED:
      committed_ = true;
      trace("load-committed");
      break;
    case WEBKIT_LOAD_FINISHED:
      trace("load-finished");
      break;
  }
}

}  // namespace tarnu
