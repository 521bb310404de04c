// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one application delegate: launch set-up, reopen, the registry of open mail windows, the
// network session they share, and the application's own commands. Windows reach it only as their
// WindowHost.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/notifications_gtk.h"
#include "bridge/web_notifications_gtk.h"
#include "harness/test_run_gtk.h"
#include "main/background_gtk.h"
#include "main/command_line.h"
#include "main/web_data_gtk.h"
#include "settings/settings_dialog_gtk.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"
#include "window/window_host_gtk.h"

namespace tarnu {

class AppDelegate : public WindowHost {
 public:
  AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
              std::string webProcessExtensions, std::string icons);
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
  void showWebNotification(WebKitNotification* notification,
                           std::function<void()> present) override;
  void addWindow(std::shared_ptr<MailWindowController> controller) override;
  bool hidesOnClose(const MailWindowController& controller) override;
  void windowWillClose(MailWindowController& controller) override;
  std::vector<GtkWindow*> otherWindows(const MailWindowController& controller) override;
  bool isFirstWindow(const MailWindowController& controller) override;
  TestRun* testRun() override { return testRun_.get(); }

 private:
  // Application signals.
  int onHandleLocalOptions(GVariantDict* options);
  void onStartup();
  int onCommandLine(GApplicationCommandLine* commandLine);
  void onActivate();
  void onOpen(GFile** files, int count, const char* hint);
  void onShutdown();

  void addCommands();
  void enableSpellChecking(WebKitWebContext* context);
  void addNotificationActions();
  // URLs handed over on the command line or by the desktop: mailto: ones open the compose screen
  // in the first window, pages of the server open in a new window, other sites go to the browser.
  // Returns whether anything was refused.
  bool handOver(const std::vector<std::string>& urls,
                const std::function<void(const std::string&)>& tellRefusal);
  void openHandedOver(const HandOver& plan);
  std::shared_ptr<MailWindowController> openMainWindow();
  // Started at login: the main window is built and loads its page, shown only later.
  void startOutOfSight();
  std::shared_ptr<MailWindowController> openServerPage(const std::string& url);
  // The first mail window, or nothing when none is open.
  std::shared_ptr<MailWindowController> firstWindow() const;
  // The mail window that is the application's active window, if the active window is one.
  std::shared_ptr<MailWindowController> activeController() const;
  void onDownloadStarted(WebKitDownload* download);
  // Tells the user, once, that the program goes on running with no window open.
  void sayStillRunning();
  void notificationClicked(const std::optional<std::string>& link);
  void onStillRunningClicked(GVariant* parameter);
  void onNotificationClicked(GVariant* parameter);
  void onNotificationLinkClicked(GVariant* link);
  void onWebNotificationClicked(GVariant* id);
  void onInitializeNotificationPermissions();
  void editFocused(const char* webCommand, const char* textAction);
  void setZoom(double zoom);

  // The application's commands.
  void showAbout();
  void becomeDefaultMailProgram();
  void signOut();
  // Runs `work` once the kept session cookies are back in the engine: no page is requested
  // before, so that the user stays signed in.
  void whenWebDataRestored(std::function<void()> work);
  void hide();
  void showAll();
  void quit();
  void compose();
  void composeFromDesktop();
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
  std::string icons_;
  GObjectPtr<WebKitNetworkSession> networkSession_;
  std::unique_ptr<TestRun> testRun_;
  std::unique_ptr<WebData> webData_;
  bool webDataRestored_ = false;
  std::vector<std::function<void()>> waitingForWebData_;
  std::unique_ptr<SettingsDialog> settingsDialog_;
  std::unique_ptr<BackgroundRunning> backgroundRunning_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<WebNotifications> webNotifications_;
  // Every open mail window, oldest first.
  std::vector<std::shared_ptr<MailWindowController>> windows_;
  bool launched_ = false;
  bool saidStillRunning_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
