// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps a window's page from staying blank or frozen. It follows its web view's load events,
// responsiveness and web-process ends itself, and carries out the window's Reload command:
// - a main-frame load that has had nothing from the server for kResponseTimeout is given up, and
//   the offline page shown;
// - a page whose web process crashed is loaded again, until it has crashed kCrashLimit times
//   within kCrashPeriod: then the stopped page stands in for it;
// - a page whose web process stays unresponsive for kUnresponsiveLimit is ended, and the stopped
//   page stands in for it. The engine notices only when it sends the page something, such as a
//   key press; so while the window is on screen, or its page loads, the page is asked for a sign
//   of life every kPingInterval, and one that gives none within kPingAnswerLimit counts as
//   unresponsive too;
// - Reload ends a web process that has stopped answering and stops a load that is pending, then
//   loads the page in a new request.
// Each window keeps its own count, also when a pop-up shares its opener's web process.

#include <webkit/webkit.h>

#include <memory>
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
  void ping();
  void pingAnswered();
  // The page has not answered: the time it may take before it is ended starts.
  void startUnresponsiveTimer();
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
  Timer pingTimer_;
  Timer pingAnswerTimer_;
  bool pingOut_ = false;
  // Set while the unresponsive time runs because the page gave no sign of life, rather than
  // because the engine said so.
  bool pingFoundUnresponsive_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Set while this window ends its own web process, so that the end is not taken for another
  // window's doing.
  bool endingProcess_ = false;
  // A Reload went to a web process that has not started it yet.
  bool reloadWaiting_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
