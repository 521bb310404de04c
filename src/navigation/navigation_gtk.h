// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the engine asks a window what to do (a navigation, a response, a new window, a failed
// load), the navigation rules answer, and this is the one place that turns their decision into the
// engine's answer. What a decision asks the program to do besides goes to the window's
// NavigationEffects, after the engine has its answer.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "navigation/policy.h"
#include "navigation/stopped_page.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class NavigationEffects {
 public:
  virtual void showSettings() = 0;
  // Loads a compose route in this window.
  virtual void openMailLink(const std::string& route) = 0;
  // Hands a URL to the desktop's default handler.
  virtual void openElsewhere(const std::string& url) = 0;
  // Shows the offline page in this window instead of a page that cannot load.
  virtual void showOfflinePage() = 0;
  // Asks whether to trust the certificate the window's page was refused for.
  virtual void trustCertificate() = 0;
  // Opens a mail window for a pop-up of this window's page and returns its web view, which the
  // engine borrows; NULL when none can be opened.
  virtual WebKitWebView* openPopup() = 0;

 protected:
  ~NavigationEffects() = default;
};

// A server certificate the engine refused, which the window's certificate page stands in for.
struct RefusedCertificate {
  std::string uri;
  std::string host;
  GObjectPtr<GTlsCertificate> certificate;
};

// Answers the engine's questions for one web view: decide-policy, create and load-failed, for the
// server and the sites that `settings` hold at the time of each question.
class Navigation {
 public:
  Navigation(WebKitWebView* web, const Settings& settings, NavigationEffects& effects);
  ~Navigation();
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  // Whether the main-frame load under way, or the last one, failed: the engine reports a failed
  // load as finished too.
  bool loadFailed() const { return loadFailed_; }
  // The server's certificate that the page on show was refused for, which the user may trust;
  // nothing when the page on show is no certificate page of the server's.
  const RefusedCertificate* refusedCertificate() const;

 private:
  bool onLoadFailedWithTlsErrors(const char* uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags errors);
  bool onDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  GtkWidget* onCreate(WebKitNavigationAction* action);
  void onLoadChanged(WebKitLoadEvent event);
  bool onLoadFailed(WebKitLoadEvent event, const char* uri, GError* error);
  HomeSites homeSites() const;

  WebKitWebView* web_;
  const Settings& settings_;
  NavigationEffects& effects_;
  bool loadFailed_ = false;
  std::optional<RefusedCertificate> refused_;
  SignalConnections connections_;
};

// Hands a URL from a page to the desktop's default handler, if its scheme may be handed on.
void openElsewhere(const std::string& url);

// decide-policy: every navigation action, new-window action and response, for pages that belong
// on `sites`.
bool answerPolicyDecision(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const HomeSites& sites, NavigationEffects& effects);

// create: a pop-up's new view, or NULL when the request opens no mail window.
GtkWidget* answerNewWindow(WebKitNavigationAction* action, const HomeSites& sites,
                           NavigationEffects& effects);

// load-failed: shows the offline page for `server` in `web` unless the load was only cancelled or
// stopped by the navigation policy. Always handled: the engine shows no error page of its own.
bool answerLoadFailed(WebKitWebView* web, const GError* error, const std::string& server);

// Shows the offline page for `server` in `web`.
void showOfflinePage(WebKitWebView* web, const std::string& server);

// Shows the stopped page in `web`, for `page` on `server`, which its Reload link loads again.
void showStoppedPage(WebKitWebView* web, StopReason reason, const std::optional<std::string>& page,
                     const std::string& server);

}  // namespace tarnu
