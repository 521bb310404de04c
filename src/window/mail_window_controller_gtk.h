// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One mail window: a GtkApplicationWindow with a header bar and the web view that shows the mail
// server's web client. The controller builds the window from its parts (chrome, find bar, page
// health, navigation, dialogs, permissions, context menu, window state), each of which follows
// the signals it answers itself; the controller keeps the page's title, loads, messages, closing
// and the window's own commands.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_bridge_gtk.h"
#include "engine/engine_shell_gtk.h"
#include "navigation/navigation_gtk.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"
#include "window/command_table.h"
#include "window/context_menu_gtk.h"
#include "window/find_bar_gtk.h"
#include "window/page_closing_gtk.h"
#include "window/page_dialogs_gtk.h"
#include "window/page_health_gtk.h"
#include "window/permissions_gtk.h"
#include "window/web_client_gtk.h"
#include "window/window_host_gtk.h"
#include "window/window_state_gtk.h"
#include "window/window_trace_gtk.h"

namespace tarnu {

class MailWindowController : public std::enable_shared_from_this<MailWindowController>,
                             private PageMessageSink,
                             private NavigationEffects {
 public:
  // A first window, on a web view family of its own built by `engine`, with the saved
  // main-window size; it starts loading the server's home route. With an `opener`, a pop-up of
  // that view's page instead: it shares the opener's settings, content manager and web process,
  // and the engine loads the page it asked for into it.
  MailWindowController(WindowHost& host, EngineShell& engine, WebKitWebView* opener = nullptr);
  // A first window, as above, that loads `url`, a page of the server, instead of the home route.
  MailWindowController(WindowHost& host, EngineShell& engine, const std::string& url);
  ~MailWindowController();
  MailWindowController(const MailWindowController&) = delete;
  MailWindowController& operator=(const MailWindowController&) = delete;

  WebKitWebView* web() const { return web_.get(); }
  // The window, or nothing once it has been closed.
  GtkWindow* window() const { return closed_ ? nullptr : window_.get(); }

  void showWindow();
  // Asks the page, and where it holds what the user typed the user, whether it may go:
  // `answer(true)` once it may.
  void askToDiscard(std::function<void(bool)> answer);
  // Loads the web client's route `path` on the current server.
  void loadHome(std::string_view path = "/");
  void updateChrome();
  // Opens the web client's compose screen for `mailtoUrl` ("mailto:" for a new message), where
  // the client opens it.
  void compose(std::string_view mailtoUrl);

 private:
  MailWindowController(WindowHost& host, EngineShell& engine, WebKitWebView* opener,
                       const std::optional<std::string>& startUrl);

  // The window's own commands.
  void goBack();
  void reload();
  void openInBrowser();
  void print();
  void find();
  void findNext();
  void findPrevious();

  void buildWindow();
  GtkWidget* buildToolbarButton(Command command);
  void addWindowCommands();
  void connectSignals();
  void settingsChanged(const SettingsChange& change);
  // Runs `work` on this controller once the current engine callback has returned, unless the
  // controller is gone by then.
  void later(std::function<void(MailWindowController&)> work);

  // Signal handlers.
  void onTitleChanged(GParamSpec* property);
  void onLoadChanged(WebKitLoadEvent event);
  bool onUserMessage(WebKitUserMessage* message);
  bool onShowNotification(WebKitNotification* notification);
  bool onCloseRequest();
  // GTK builds the window's menu bar as the window is realized.
  void onRealize();
  bool onPrint(WebKitPrintOperation* operation);
  void onBackButton(int presses, double x, double y);

  // What the page posts.
  void pageNotification(const NotifyMessage& message) override;
  void pageTestResult(const TestResultMessage& message) override;
  void pageSnapshot(const SnapshotMessage& message) override;
  void pageTestLog(const TestLogMessage& message) override;
  void pageReport(const PageReport& report) override;

  // What the navigation rules ask for.
  void showSettings() override;
  void openMailLink(const std::string& route) override;
  void openElsewhere(const std::string& url) override;
  void showOfflinePage() override;
  void trustCertificate() override;
  WebKitWebView* openPopup() override;

  void updateBackCommand();

  WindowHost& host_;
  EngineShell& engine_;
  Settings& settings_;
  bool isPopup_;
  GObjectPtr<WebKitWebView> web_;
  GObjectPtr<GtkWindow> window_;
  GtkLabel* title_ = nullptr;
  GtkLabel* subtitle_ = nullptr;
  bool closed_ = false;
  std::unique_ptr<PageHealth> health_;
  std::unique_ptr<Navigation> navigation_;
  std::unique_ptr<PageDialogs> dialogs_;
  std::unique_ptr<PageClosing> closing_;
  std::unique_ptr<WebClient> webClient_;
  // A compose screen asked for before the page said which web client it is.
  std::optional<std::string> pendingCompose_;
  // Set once the page agreed to go, or closed its window itself: the window's close then goes
  // ahead without asking again.
  bool closeConfirmed_ = false;
  std::unique_ptr<PagePermissions> permissions_;
  std::unique_ptr<FindBar> findBar_;
  std::unique_ptr<ContextMenu> contextMenu_;
  std::unique_ptr<WindowState> windowState_;
  std::unique_ptr<WindowTrace> trace_;
  Settings::Observation settingsObservation_;
  GtkGesture* backButton_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SignalConnections connections_;
};

}  // namespace tarnu
