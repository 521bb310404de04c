// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry of open mail windows, oldest first, and what a window asks of the application as
// its WindowHost. It opens the main window, pages of the server handed over, and pop-ups' windows;
// it lets a window go when it closes, and says once that the program goes on running with none.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_shell_gtk.h"
#include "support/signals.h"
#include "window/mail_window_controller_gtk.h"
#include "window/window_host_gtk.h"

namespace tarnu {

class WindowRegistry : public WindowHost {
 public:
  // Windows are built on `engine`; `showSettings` opens the server address dialog;
  // `accountLabel` names the account for the windows' titles.
  WindowRegistry(GtkApplication* application, EngineShell& engine,
                 std::function<void()> showSettings, std::function<std::string()> accountLabel);
  ~WindowRegistry();
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  // WindowHost.
  GtkApplication* application() override { return application_; }
  std::string accountLabel() override { return accountLabel_(); }
  void showSettings() override { showSettings_(); }
  void addWindow(std::shared_ptr<MailWindowController> controller) override;
  bool hidesOnClose(const MailWindowController& controller) override;
  void windowWillClose(MailWindowController& controller) override;
  std::vector<GtkWindow*> otherWindows(const MailWindowController& controller) override;
  bool isFirstWindow(const MailWindowController& controller) override;

  const std::vector<std::shared_ptr<MailWindowController>>& windows() const { return windows_; }
  // The first mail window, or nothing when none is open.
  std::shared_ptr<MailWindowController> firstWindow() const;
  // The mail window that is the application's active window, if the active window is one.
  std::shared_ptr<MailWindowController> activeController() const;
  // The active mail window, else the first one, else nothing.
  std::shared_ptr<MailWindowController> activeOrFirst() const;

  std::shared_ptr<MailWindowController> openMainWindow();
  // The main window is built and loads its page, shown only later.
  void openMainWindowOutOfSight();
  std::shared_ptr<MailWindowController> openServerPage(const std::string& url);
  // Opens the compose screen for `mailtoUrl` in the first window, opening the main window first
  // when none is open, and shows it.
  void composeInFirstWindow(std::string_view mailtoUrl);
  // Brings a window forward, or opens one when none is open, as a start of the program does.
  void bringForward();
  // A click on a notification: its link opens in the first window; without one the program comes
  // forward.
  void notificationClicked(const std::optional<std::string>& link);
  // Sends every window to the server's home route.
  void sendAllHome();
  // Closes every window at quit; their state was saved as it changed.
  void closeAll();
  // Asks the page of every window in turn whether it may go; `then` runs once all may, and not
  // at all when the user keeps one.
  void askEveryWindow(std::function<void()> then);

 private:
  void askFrom(std::vector<std::weak_ptr<MailWindowController>> left, std::function<void()> then);
  // Tells the user, once, that the program goes on running with no window open.
  void sayStillRunning();
  void onStillRunningClicked(GVariant* parameter);

  GtkApplication* application_;
  EngineShell& engine_;
  std::function<void()> showSettings_;
  std::function<std::string()> accountLabel_;
  // Every open mail window, oldest first.
  std::vector<std::shared_ptr<MailWindowController>> windows_;
  bool saidStillRunning_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SignalConnections connections_;
};

}  // namespace tarnu
