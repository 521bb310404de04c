#include "window/mail_window_controller.h"

#include <unistd.h>

#include "bridge/page_message.h"
#include "harness/output_paths.h"
#include "harness/window_snapshot.h"
#include "main/app_delegate.h"
#include "main/callback_guard.h"
#include "main/launch.h"
#include "settings/settings.h"
#include "settings/url_text.h"
#include "window/chrome.h"

namespace tarnu {

namespace {

constexpr int kDefaultWidth = 1320;
constexpr int kDefaultHeight = 860;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 520;
constexpr unsigned kWindowStateSaveDelayMilliseconds = 300;
constexpr std::string_view kUserAgentApplicationName = "TarnuDesktop";
constexpr std::string_view kUserAgentPlatform = " (macOS)";

void writeToStandardError(const std::string& line) {
  std::string text = line + '\n';
  // One write for the whole line, so that lines of concurrent writers never interleave; a short
  // write (a pipe that is nearly full) goes on with the rest.
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, at, left);
    if (written <= 0) return;
    at += written;
    left -= static_cast<size_t>(written);
  }
}

std::optional<std::string> messageBody(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("may"))) return std::nullopt;
  GVariant* bytes = g_variant_get_maybe(parameters);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  std::string body(static_cast<const char*>(data), size);
  g_variant_unref(bytes);
  return body;
}

}  // namespace

std::string MailWindowController::userAgent() {
  // The engine's application-details setter puts its own version in for an empty one, so the text
  // is put together here. The engine still refuses "TarnuDesktop/" with no version after it; the
  // web process extension then puts this text in for it.
  auto fresh = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  std::string userAgent = webkit_settings_get_user_agent(fresh.get());
  userAgent += ' ';
  userAgent += kUserAgentApplicationName;
  userAgent += '/';
  userAgent += launchConstants().appVersion;
  userAgent += kUserAgentPlatform;
  return userAgent;
}

WebViewConfig MailWindowController::makeConfig() {
  WebViewConfig config;
  config.settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = config.settings.get();
  webkit_settings_set_user_agent(settings, userAgent().c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);

  config.userContentManager =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::string bridge(kBridgeScript);
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(config.userContentManager.get(), script);
  webkit_user_script_unref(script);
  return config;
}

MailWindowController::MailWindowController(std::weak_ptr<AppDelegate> app,
                                           std::optional<std::string> url,
                                           const WebViewConfig* config, bool isMain)
    : app_(std::move(app)), isMain_(isMain) {
  WebViewConfig fresh;
  if (!config) {
    fresh = makeConfig();
    config = &fresh;
  }
  std::shared_ptr<AppDelegate> delegate = app_.lock();
  if (config->relatedView) {
    web_ = GObjectPtr<WebKitWebView>::refSink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", config->relatedView,
                                     "settings", config->settings.get(), "user-content-manager",
                                     config->userContentManager.get(), nullptr)));
  } else {
    web_ = GObjectPtr<WebKitWebView>::refSink(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", delegate ? delegate->networkSession() : nullptr,
        "settings", config->settings.get(), "user-content-manager",
        config->userContentManager.get(), nullptr)));
  }
  webkit_web_view_set_zoom_level(web_.get(), Settings::zoom());

  // A pop-up shares its opener's content manager, which has the handler already; registering it
  // a second time would fail, so it is registered only where it is missing.
  std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler(config->userContentManager.get(),
                                                              handler.c_str(), nullptr);

  buildWindow(isMain);
  connectSignals();

  if (!url) {
    loadHome("/");
  } else if (!config->relatedView) {
    webkit_web_view_load_uri(web_.get(), url->c_str());
  }
  // A pop-up's first page is loaded by the engine into the view it asked for.
  updateChrome();
}

MailWindowController::~MailWindowController() {
  connections_.disconnectAll();
  if (windowStateTimer_) g_source_remove(windowStateTimer_);
  if (!closed_ && window_) gtk_window_destroy(window_.get());
}

void MailWindowController::buildWindow(bool isMain) {
  std::shared_ptr<AppDelegate> delegate = app_.lock();
  GtkWidget* window = gtk_application_window_new(delegate ? delegate->application() : nullptr);
  window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(window));
  gtk_window_set_title(window_.get(), std::string(kWindowTitle).c_str());
  gtk_window_set_default_size(window_.get(), kDefaultWidth, kDefaultHeight);
  gtk_widget_set_size_request(window, kMinimumWidth, kMinimumHeight);

  GtkWidget* header = gtk_header_bar_new();
  GtkWidget* titles = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(titles, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(std::string(kWindowTitle).c_str());
  gtk_widget_add_css_class(title, "title");
  GtkWidget* subtitle = gtk_label_new("");
  gtk_widget_add_css_class(subtitle, "subtitle");
  gtk_label_set_ellipsize(GTK_LABEL(subtitle), PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(titles), title);
  gtk_box_append(GTK_BOX(titles), subtitle);
  gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), titles);
  gtk_window_set_titlebar(window_.get(), header);
  subtitle_ = GTK_LABEL(subtitle);

  gtk_window_set_child(window_.get(), GTK_WIDGET(web_.get()));

  if (isMain) {
    // Window managers place windows on GTK 4, so only the size and maximised state are kept.
    if (std::optional<MainWindowState> saved = SettingsStore::standard().mainWindowState()) {
      gtk_window_set_default_size(window_.get(), saved->width, saved->height);
      if (saved->maximized) gtk_window_maximize(window_.get());
    }
  }
}

void MailWindowController::connectSignals() {
  WebKitWebView* web = web_.get();
  connections_.connect(web, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         guarded("title",
                                 [&] { static_cast<MailWindowController*>(self)->updateChrome(); });
                       }),
                       this);
  connections_.connect(
      web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        guarded("load-changed",
                [&] { static_cast<MailWindowController*>(self)->onLoadChanged(event); });
      }),
      this);
  connections_.connect(web, "load-failed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                                      gpointer self) -> gboolean {
                         return guarded("load-failed", [&] {
                           return static_cast<MailWindowController*>(self)->onLoadFailed(error);
                         });
                       }),
                       this);
  connections_.connect(
      web, "user-message-received",
      G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean {
        return guarded("user-message-received", [&] {
          return static_cast<MailWindowController*>(self)->onUserMessage(message);
        });
      }),
      this);
  connections_.connect(
      web, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        guarded("web-process-terminated",
                [&] { static_cast<MailWindowController*>(self)->onWebProcessTerminated(reason); });
      }),
      this);
  connections_.connect(
      window_.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
        guarded("close-request",
                [&] { static_cast<MailWindowController*>(self)->windowWillClose(); });
        return FALSE;  // the window closes
      }),
      this);
  if (isMain_) {
    for (const char* property :
         {"notify::default-width", "notify::default-height", "notify::maximized"}) {
      connections_.connect(window_.get(), property,
                           G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             static_cast<MailWindowController*>(self)->scheduleWindowStateSave();
                           }),
                           this);
    }
  }
}

void MailWindowController::showWindow() {
  if (GtkWindow* window = this->window()) gtk_window_present(window);
}

void MailWindowController::loadHome(std::string_view path) {
  std::string url = Settings::server() + "/#" + std::string(path);
  if (!isValidUrl(url)) return;
  webkit_web_view_load_uri(web_.get(), url.c_str());
}

void MailWindowController::updateChrome() {
  const char* pageTitle = webkit_web_view_get_title(web_.get());
  std::string title = pageTitle ? pageTitle : "";
  if (GtkWindow* window = this->window()) {
    gtk_window_set_title(window, std::string(kWindowTitle).c_str());
    std::string cleaned = cleanTitle(title);
    gtk_label_set_text(subtitle_, cleaned.empty() ? Settings::host().c_str() : cleaned.c_str());
  }
  if (std::shared_ptr<AppDelegate> app = app_.lock()) app->setBadge(badgeLabel(title));
}

void MailWindowController::onLoadChanged(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) loadFailed_ = false;
  // The engine reports a failed load as finished too; only a load that did not fail is a page.
  if (event == WEBKIT_LOAD_FINISHED && !loadFailed_) didFinishNavigation();
}

void MailWindowController::didFinishNavigation() {
  updateChrome();
  if (std::shared_ptr<AppDelegate> app = app_.lock()) app->webDidFinish(*this);
}

bool MailWindowController::onLoadFailed(const GError*) {
  loadFailed_ = true;
  return false;
}

bool MailWindowController::onUserMessage(WebKitUserMessage* message) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBridgeHandlerName) return false;
  onPageMessage(messageBody(webkit_user_message_get_parameters(message)));
  return true;
}

void MailWindowController::onPageMessage(const std::optional<std::string>& body) {
  std::optional<PageMessage> message = decodePageMessage(body);
  if (!message) return;
  std::shared_ptr<AppDelegate> app = app_.lock();
  if (auto* notify = std::get_if<NotifyMessage>(&*message)) {
    if (app) app->notify(notify->title, notify->body, notify->link);
  } else if (auto* result = std::get_if<TestResultMessage>(&*message)) {
    if (app) app->testFinished(result->text);
  } else if (auto* snapshot = std::get_if<SnapshotMessage>(&*message)) {
    this->snapshot(snapshot->name);
  } else if (auto* log = std::get_if<TestLogMessage>(&*message)) {
    writeToStandardError(log->line);
  }
}

void MailWindowController::snapshot(const std::string& name) {
  std::shared_ptr<AppDelegate> app = app_.lock();
  if (!app || !app->testOut || !window()) return;
  std::optional<std::string> path = snapshotPath(*app->testOut, name);
  if (!path) return;
  struct Request {
    std::weak_ptr<MailWindowController> controller;
    std::string path;
  };
  auto* request = new Request{weak_from_this(), *path};
  webkit_web_view_get_snapshot(
      web_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        guarded("snapshot", [&] {
          auto page = GObjectPtr<GdkTexture>::adopt(
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
          std::shared_ptr<MailWindowController> controller = request->controller.lock();
          if (!page || !controller || !controller->window()) return;
          writeWindowSnapshot(controller->window(), GTK_WIDGET(controller->web()), page.get(),
                              request->path);
        });
      },
      request);
}

void MailWindowController::onWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
  // A crashed page leaves the window blank; a user expects the mail client back, as a browser
  // tab offers to reload it.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(web_.get());
}

void MailWindowController::windowWillClose() {
  if (isMain_) saveWindowState();
  closed_ = true;
  if (std::shared_ptr<AppDelegate> app = app_.lock()) app->windowWillClose(*this);
}

void MailWindowController::scheduleWindowStateSave() {
  // A resize by the user changes the size many times a second; the last size is written.
  if (windowStateTimer_) return;
  windowStateTimer_ = g_timeout_add(
      kWindowStateSaveDelayMilliseconds,
      +[](gpointer self) -> gboolean {
        auto* controller = static_cast<MailWindowController*>(self);
        controller->windowStateTimer_ = 0;
        guarded("save window state", [&] { controller->saveWindowState(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void MailWindowController::saveWindowState() {
  if (!window_ || closed_) return;
  MainWindowState state;
  gtk_window_get_default_size(window_.get(), &state.width, &state.height);
  state.maximized = gtk_window_is_maximized(window_.get());
  if (state.width <= 0 || state.height <= 0) return;
  if (std::optional<MainWindowState> saved = SettingsStore::standard().mainWindowState();
      saved && saved->width == state.width && saved->height == state.height &&
      saved->maximized == state.maximized)
    return;
  SettingsStore::standard().setMainWindowState(state);
}

}  // namespace tarnu
