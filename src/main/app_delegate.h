#pragma once

// The one application delegate: launch set-up, reopen, the registry of open mail windows, and the
// application-wide commands, notifications and test run that act on them.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/notifications.h"
#include "main/gobject_ptr.h"
#include "main/signal_connections.h"

namespace tarnu {

class MailWindowController;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
              std::string webProcessExtensions);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Connects the application's signals; called once, before the application runs.
  void attach();

  GtkApplication* application() const { return application_; }
  WebKitNetworkSession* networkSession() const { return networkSession_.get(); }

  // Every open mail window, oldest first.
  std::vector<std::shared_ptr<MailWindowController>> windows;
  // The first mail window, or nothing when none is open.
  std::shared_ptr<MailWindowController> main() const;

  std::optional<std::string> testScript;
  std::optional<std::string> testOut;
  bool testStarted = false;

  // Called by a controller when its window is about to close.
  void windowWillClose(MailWindowController& controller);
  // Called after every finished page load of every mail window.
  void webDidFinish(MailWindowController& controller);
  // The result of a scripted test run, exactly as posted.
  void testFinished(const std::string& text);
  // Raises a desktop notification; a click on it opens `link`, a route, in the first window.
  void notify(const std::string& title, const std::string& body,
              const std::optional<std::string>& link);
  // The server address dialog; Save sends every window to the new server's home route.
  void showSettings();
  // Hands a URL from a page to the desktop's default handler, if its scheme may be handed on.
  void openElsewhere(const std::string& url);
  // URLs handed over by the desktop: mailto: ones open the compose screen in the first window.
  void open(const std::vector<std::string>& urls);
  // The application's own commands.
  void compose();
  void reload();
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void setZoom(double zoom);
  void openHelp();
  void openInBrowser();
  // The mail window that is the application's active window, if the active window is one.
  std::shared_ptr<MailWindowController> keyController() const;

  // The unread badge, shared by all windows; nothing clears it.
  void setBadge(const std::optional<std::string>& label);

 private:
  void applicationDidFinishLaunching();
  void buildMenu();
  void addNotificationActions();
  void runStandardAction(std::string_view action);
  void editFocused(const char* webCommand, const char* textAction);
  void activate();
  void shutdown();
  std::shared_ptr<MailWindowController> openMainWindow();
  void notificationClicked(const std::optional<std::string>& link);
  void downloadStarted(WebKitDownload* download);

  GtkApplication* application_;
  std::vector<std::string> arguments_;
  std::string webProcessExtensions_;
  GObjectPtr<WebKitNetworkSession> networkSession_;
  GWeakPtr<GtkWindow> serverDialog_;
  std::unique_ptr<Notifications> notifications_;
  bool launched_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
