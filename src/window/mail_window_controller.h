#pragma once

// One mail window: a GtkApplicationWindow with a header bar and the web view that shows the mail
// server's web client. The controller receives every signal of its window and its web view.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/gobject_ptr.h"
#include "main/signal_connections.h"
#include "window/page_dialogs.h"

namespace tarnu {

class AppDelegate;

// What a web view is built on. A fresh one comes from makeConfig; a pop-up is built on the
// configuration its opener's engine supplies: the opener's own settings and content manager,
// and the opener as related view, so that both share one web process.
struct WebViewConfig {
  GObjectPtr<WebKitSettings> settings;
  GObjectPtr<WebKitUserContentManager> userContentManager;
  WebKitWebView* relatedView = nullptr;
};

class MailWindowController : public std::enable_shared_from_this<MailWindowController> {
 public:
  // Builds the window and its web view and starts the first load: `url` when given, otherwise the
  // server's home route. `isMain` gives the window the saved main-window size. The caller appends
  // the controller to the delegate's windows and shows it.
  MailWindowController(std::weak_ptr<AppDelegate> app, std::optional<std::string> url,
                       const WebViewConfig* config, bool isMain);
  ~MailWindowController();
  MailWindowController(const MailWindowController&) = delete;
  MailWindowController& operator=(const MailWindowController&) = delete;

  static WebViewConfig makeConfig();
  // The user agent every page gets: the engine's own, then "TarnuDesktop/" + version + " (macOS)".
  static std::string userAgent();

  WebKitWebView* web() const { return web_.get(); }
  // The window, or nothing once it has been closed.
  GtkWindow* window() const { return closed_ ? nullptr : window_.get(); }

  void showWindow();
  // Loads the web client's route `path` on the current server.
  void loadHome(std::string_view path = "/");
  void updateChrome();
  // The toolbar's own actions, on this window's web view.
  void goBack();
  void reload();
  // In a test run, writes a picture of the window beside the output file once the page's image
  // arrives.
  void snapshot(const std::string& name);
  // Takes over a download that started in this window's web view.
  void handleDownload(WebKitDownload* download);

 private:
  void buildWindow(bool isMain);
  GtkWidget* buildToolbarButton(std::string_view identifier);
  void updateBackItem();
  void connectSignals();
  void didFinishNavigation();
  bool onDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void decideNavigationAction(WebKitPolicyDecision* decision);
  void decideResponse(WebKitResponsePolicyDecision* decision);
  GtkWidget* onCreate(WebKitNavigationAction* action);
  void onClose();
  bool onScriptDialog(WebKitScriptDialog* dialog);
  bool onFileChooser(WebKitFileChooserRequest* request);
  bool onPermissionRequest(WebKitPermissionRequest* request);
  bool decideDownloadDestination(WebKitDownload* download, const std::string& suggested);
  // Runs `work` on this controller once the current engine callback has returned, unless the
  // controller is gone by then.
  void later(std::function<void(MailWindowController&)> work);
  void onLoadChanged(WebKitLoadEvent event);
  bool onLoadFailed(const GError* error);
  bool onUserMessage(WebKitUserMessage* message);
  void onPageMessage(const std::optional<std::string>& body);
  void onWebProcessTerminated(WebKitWebProcessTerminationReason reason);
  void windowWillClose();
  void scheduleWindowStateSave();
  void saveWindowState();

  std::weak_ptr<AppDelegate> app_;
  bool isMain_;
  GObjectPtr<WebKitWebView> web_;
  GObjectPtr<GtkWindow> window_;
  GtkLabel* subtitle_ = nullptr;
  GtkWidget* backItem_ = nullptr;
  bool closed_ = false;
  bool loadFailed_ = false;
  guint windowStateTimer_ = 0;
  std::shared_ptr<PageDialogs> dialogs_ = std::make_shared<PageDialogs>();
  SignalConnections connections_;
};

}  // namespace tarnu
