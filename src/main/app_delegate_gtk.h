#pragma once

// The one application delegate: launch set-up, reopen, the registry of open mail windows, the
// network session they share, and the application's own commands. Windows reach it only as their
// WindowHost.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/notifications_gtk.h"
#include "harness/test_run_gtk.h"
#include "settings/server_dialog_gtk.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"
#include "window/window_host_gtk.h"

namespace tarnu {

class AppDelegate : public WindowHost {
 public:
  AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
              std::string webProcessExtensions);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Connects the application's signals; called once, before the application runs.
  void attach();

  // WindowHost.
  GtkApplication* application() override { return application_; }
  WebKitNetworkSession* networkSession() override { return networkSession_.get(); }
  void openElsewhere(const std::string& url) override;
  void showSettings() override;
  void notify(const std::string& title, const std::string& body,
              const std::optional<std::string>& link) override;
  void addWindow(std::shared_ptr<MailWindowController> controller) override;
  void windowWillClose(MailWindowController& controller) override;
  std::vector<GtkWindow*> otherWindows(const MailWindowController& controller) override;
  bool isFirstWindow(const MailWindowController& controller) override;
  TestRun* testRun() override { return testRun_.get(); }

 private:
  // Application signals.
  void onStartup();
  void onActivate();
  void onOpen(GFile** files, int count, const char* hint);
  void onShutdown();

  void addCommands();
  void enableSpellChecking(WebKitWebContext* context);
  void addNotificationActions();
  // URLs handed over by the desktop: mailto: ones open the compose screen in the first window.
  void open(const std::vector<std::string>& urls);
  std::shared_ptr<MailWindowController> openMainWindow();
  // The first mail window, or nothing when none is open.
  std::shared_ptr<MailWindowController> firstWindow() const;
  // The mail window that is the application's active window, if the active window is one.
  std::shared_ptr<MailWindowController> activeController() const;
  void onDownloadStarted(WebKitDownload* download);
  void notificationClicked(const std::optional<std::string>& link);
  void onNotificationClicked(GVariant* parameter);
  void onNotificationLinkClicked(GVariant* link);
  void editFocused(const char* webCommand, const char* textAction);
  void setZoom(double zoom);

  // The application's commands.
  void showAbout();
  void hide();
  void showAll();
  void quit();
  void compose();
  void closeWindow();
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void selectAll();
  void zoomReset();
  void zoomIn();
  void zoomOut();
  void toggleFullScreen();
  void minimize();
  void toggleMaximized();
  void contactSupport();
  void showKeyboardShortcuts();

  GtkApplication* application_;
  std::vector<std::string> arguments_;
  std::string webProcessExtensions_;
  GObjectPtr<WebKitNetworkSession> networkSession_;
  std::unique_ptr<TestRun> testRun_;
  std::unique_ptr<ServerDialog> serverDialog_;
  std::unique_ptr<Notifications> notifications_;
  // Every open mail window, oldest first.
  std::vector<std::shared_ptr<MailWindowController>> windows_;
  bool launched_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
