// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps a window's page from staying blank or frozen. It follows its web view's load events,
// responsiveness and web-process ends itself, and carries out the window's Reload command:
// - a main-frame load that has had nothing from the server for kResponseTimeout is given up, and
//   the offline page shown;
// - a page whose web process crashed is loaded again, until it has crashed kCrashLimit times
//   within kCrashPeriod: then the stopped page stands in for it;
// - a page whose web process stays unresponsive for kUnresponsiveLimit is ended, and the stopped
//   page stands in for it;
// - Reload ends a web process that has stopped answering and stops a load that is pending, then
//   loads the page in a new request.
// Each window keeps its own count, also when a pop-up shares its opener's web process.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "navigation/stopped_page.h"
#include "settings/settings.h"
#include "support/callbacks.h"
#include "support/signals.h"
#include "window/page_health.h"

namespace tarnu {

class PageHealth {
 public:
  // Looks after `web`, which outlives this object; its own pages name the server `settings` hold.
  PageHealth(WebKitWebView* web, const Settings& settings);
  ~PageHealth();
  PageHealth(const PageHealth&) = delete;
  PageHealth& operator=(const PageHealth&) = delete;

  // The window's Reload command.
  void reload();

 private:
  void onLoadChanged(WebKitLoadEvent event);
  void onResponsivenessChanged(GParamSpec* property);
  void onWebProcessTerminated(WebKitWebProcessTerminationReason reason);
  // Loads the page again in a new request.
  void loadAgain();
  void endWebProcess();
  void showStopped(StopReason reason);
  std::optional<std::string> page() const;

  WebKitWebView* web_;
  const Settings& settings_;
  // The last page a main-frame load set out for, which a page of the window's own stands in for.
  std::optional<std::string> lastPage_;
  // Whether the page on show is one of the server's, committed by the engine, rather than one of
  // the window's own or none yet.
  bool showsPage_ = false;
  CrashHistory crashes_;
  Timer responseTimer_;
  Timer unresponsiveTimer_;
  // Set while this window ends its own web process, so that the end is not taken for another
  // window's doing.
  bool endingProcess_ = false;
  // A Reload went to a web process that has not started it yet.
  bool reloadWaiting_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
