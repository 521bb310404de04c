// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web engine's side of the program, below the windows: the settings file, the network session
// with its folders, the web context (web process extension, user agent, spell-checking,
// notification permission), website data with the session-cookie file, every download and every
// desktop notification. Windows only show pages: each gets its engine shell handed in and builds
// its web views on it.
//
// An engine shell is built from a value that names its folders; a second one with other folders
// is a second instance, sharing nothing with the first.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/page_bridge_gtk.h"
#include "clients/profiles.h"
#include "engine/downloads_gtk.h"
#include "engine/notifications_gtk.h"
#include "engine/web_data_gtk.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class TestRun;

// Where one engine shell keeps its files.
struct EngineFolders {
  std::string settingsFile;
  // Cookies, local storage and other website data.
  std::string data;
  std::string cache;
  // The server address used when the settings name none.
  std::string defaultServer;
  // The folder of the web process extension that every web process loads.
  std::string webProcessExtensions;

  // The user's own: $XDG_CONFIG_HOME/tarnu-mail/settings.ini, $XDG_DATA_HOME/tarnu-mail and
  // $XDG_CACHE_HOME/tarnu-mail.
  static EngineFolders standard(std::string defaultServer, std::string webProcessExtensions);
};

class EngineShell {
 public:
  // `testRun` is NULL outside a test run; `notificationClicked` opens what a click on a
  // notification links to.
  EngineShell(GApplication* application, EngineFolders folders, TestRun* testRun,
              Notifications::LinkClicked notificationClicked);
  ~EngineShell();
  EngineShell(const EngineShell&) = delete;
  EngineShell& operator=(const EngineShell&) = delete;

  // The user agent every page gets: the engine's own, then "TarnuDesktop/" + version + " (macOS)".
  static std::string userAgent();

  Settings& settings() { return settings_; }
  Notifications& notifications() { return *notifications_; }
  // The window of `web` closes: its downloads that still wait for a destination are cancelled.
  void forgetView(WebKitWebView* web) {
    if (downloads_) downloads_->forgetView(web);
  }
  TestRun* testRun() { return testRun_; }
  // What the server's web client said of itself, for every window.
  ClientState& clientState() { return clientState_; }

  // The first web view of a new family, on this shell's session and context, with the page
  // bridge and the program's web settings. Pop-ups are built on their opener instead.
  GObjectPtr<WebKitWebView> newWebView();

  // Runs `work` once the kept session cookies are back in the engine: no page is requested
  // before, so that the user stays signed in. An engine asleep is woken for it.
  void whenReady(std::function<void()> work);
  // Whether work waits for the engine to be ready.
  bool hasWaitingWork() const { return !waiting_.empty(); }
  // Removes every cookie and all website data, the kept session cookies and the trusted
  // certificates; `done` runs after. Certificates trusted before stay trusted by the running
  // engine, which cannot forget them, until the program ends.
  void clearWebData(std::function<void()> done);

  // Trusts exactly `certificate` for exactly `host` from now on, also at the next start.
  void trustCertificate(const std::string& host, GTlsCertificate* certificate);

  // Called when no window is left and no page runs out of sight: the engine ends its web and
  // network processes and lets go of what they held, once the session cookies are written and no
  // download goes on any more. The next window wakes it, and its processes start again as at a
  // start of the program. Settings and notifications stay.
  void sleep();

 private:
  // Builds the web context, the network session and what is built on them, and gives the engine
  // back the kept session cookies.
  void wake();
  void fallAsleep();
  void setUpWebContext();
  void enableSpellChecking();
  void setWebLanguages();
  void onInitializeNotificationPermissions();
  void allowTrustedCertificates();
  std::string trustedCertificatesFile() const;

  void onWebProcessLaunch();

  EngineFolders folders_;
  TestRun* testRun_;
  Settings settings_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<BridgeServer> bridgeServer_;
  GObjectPtr<WebKitNetworkSession> networkSession_;
  std::unique_ptr<WebData> webData_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<Downloads> downloads_;
  ClientState clientState_;
  bool ready_ = false;
  bool sleepWanted_ = false;
  // How often the engine was woken, so that work for an earlier wake is known.
  unsigned wakes_ = 0;
  std::vector<std::function<void()>> waiting_;
  // The connections to the web context, which go with it.
  SignalConnections contextConnections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Settings::Observation spellingObservation_;
};

}  // namespace tarnu
