#include "window/mail_window_controller.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/page_message.h"
#include "harness/output_paths.h"
#include "harness/window_snapshot.h"
#include "main/app_delegate.h"
#include "main/callback_guard.h"
#include "main/glib_memory.h"
#include "main/launch.h"
#include "navigation/offline_page.h"
#include "navigation/policy.h"
#include "settings/settings.h"
#include "settings/url_text.h"
#include "window/chrome.h"
#include "window/page_dialog_rules.h"
#include "window/toolbar_table.h"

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

// The URL of a request, or nothing for a request without one.
std::optional<std::string> requestUrl(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !*uri) return std::nullopt;
  return std::string(uri);
}

// Whether the display has a pointing device that can swipe between pages: a touchpad or a
// touchscreen. A device plugged in later counts for the windows opened after it.
bool canSwipe() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (!seat) return false;
  GList* devices = gdk_seat_get_devices(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
  bool swipe = false;
  for (GList* item = devices; item; item = item->next) {
    GdkInputSource source = gdk_device_get_source(GDK_DEVICE(item->data));
    swipe = swipe || source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
  }
  g_list_free(devices);
  return swipe;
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
  // For the swipe's animation the engine keeps a picture of the whole view for every history
  // entry, about 4 MiB each at the default size, up to 400 MB: 200 route changes of a web client
  // took the program from 220 to 610 MiB. A swipe needs a touchpad or a touchscreen, so without
  // one the pictures would never be shown and the gestures stay off.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, canSwipe());
  if (!launchConstants().gpuRenderNode) {
    // Without a GPU the engine's compositor runs on a software GL stack: every page then keeps a
    // GL context, a GPU painting context and tiles of its own in the web process, some 80 MiB
    // more for each window, and each frame of an animation is composited in software on several
    // cores. Painting the page straight into the view's buffer costs a fraction of that, and
    // pages still get WebGL.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The engine follows GTK's overlay scrolling for the page's scrollbars. Overlay scrollbars
    // show after every load and scroll and then fade out frame by frame for some three seconds,
    // which in software keeps the web process and the window busy all that time. Classic
    // scrollbars are drawn once. The setting is the display's, so GTK's own lists follow suit.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  }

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

  // A pop-up shares its opener's content manager, which has the handler already.
  if (!config->relatedView) {
    std::string handler(kBridgeHandlerName);
    webkit_user_content_manager_register_script_message_handler(config->userContentManager.get(),
                                                                handler.c_str(), nullptr);
  }

  buildWindow(isMain);
  connectSignals();

  if (!url) {
    loadHome("/");
  } else if (!config->relatedView) {
    webkit_web_view_load_uri(web_.get(), url->c_str());
  }
  // A pop-up's page is loaded by the engine into the view it asked for; loading it here as well
  // would start it twice and cut the page off from its opener.
  updateChrome();
}

MailWindowController::~MailWindowController() {
  connections_.disconnectAll();
  dialogs_->closeAll();
  if (windowStateTimer_) g_source_remove(windowStateTimer_);
  if (!closed_ && window_) gtk_window_destroy(window_.get());
}

void MailWindowController::buildWindow(bool isMain) {
  std::shared_ptr<AppDelegate> delegate = app_.lock();
  GtkWidget* window = gtk_application_window_new(delegate ? delegate->application() : nullptr);
  window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(window));
  // GTK shows the application's menu bar in a window only when asked to.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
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
  // Items before the flexible space stand at the start, the rest at the far end.
  bool atEnd = false;
  std::vector<GtkWidget*> endItems;
  for (std::string_view identifier : toolbarItemIdentifiers()) {
    if (identifier == kFlexibleSpace) {
      atEnd = true;
      continue;
    }
    GtkWidget* button = buildToolbarButton(identifier);
    if (!button) continue;
    if (atEnd) {
      endItems.push_back(button);
    } else {
      gtk_header_bar_pack_start(GTK_HEADER_BAR(header), button);
    }
  }
  // pack_end fills from the far end inwards.
  for (auto it = endItems.rbegin(); it != endItems.rend(); ++it)
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), *it);

  gtk_window_set_child(window_.get(), GTK_WIDGET(web_.get()));

  if (isMain) {
    // Window managers place windows on GTK 4, so only the size and maximised state are kept.
    if (std::optional<MainWindowState> saved = SettingsStore::standard().mainWindowState()) {
      gtk_window_set_default_size(window_.get(), saved->width, saved->height);
      if (saved->maximized) gtk_window_maximize(window_.get());
    }
  }
}

GtkWidget* MailWindowController::buildToolbarButton(std::string_view identifier) {
  std::optional<ToolbarItem> item = toolbarItem(identifier);
  if (!item) return nullptr;
  GtkWidget* button = gtk_button_new_from_icon_name(std::string(item->iconName).c_str());
  gtk_widget_set_tooltip_text(button, std::string(item->toolTip).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(item->accessibilityDescription).c_str(), -1);
  if (identifier == "back") backItem_ = button;
  struct Press {
    MailWindowController* controller;
    std::string_view action;
  };
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto* press = static_cast<Press*>(data);
        guarded("toolbar", [&] {
          MailWindowController& controller = *press->controller;
          if (press->action == "goBack") {
            controller.goBack();
          } else if (press->action == "reload") {
            controller.reload();
          } else if (press->action == "compose") {
            if (std::shared_ptr<AppDelegate> app = controller.app_.lock()) app->compose();
          }
        });
      }),
      new Press{this, item->action},
      +[](gpointer data, GClosure*) { delete static_cast<Press*>(data); }, GConnectFlags(0));
  return button;
}

void MailWindowController::goBack() {
  if (webkit_web_view_can_go_back(web_.get())) webkit_web_view_go_back(web_.get());
}

void MailWindowController::reload() {
  webkit_web_view_reload(web_.get());
}

void MailWindowController::updateBackItem() {
  if (backItem_) gtk_widget_set_sensitive(backItem_, webkit_web_view_can_go_back(web_.get()));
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
  connections_.connect(web, "decide-policy",
                       G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return guarded("decide-policy", [&] {
                           return static_cast<MailWindowController*>(self)->onDecidePolicy(decision,
                                                                                           type);
                         });
                       }),
                       this);
  connections_.connect(
      web, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
        return guarded("create",
                       [&] { return static_cast<MailWindowController*>(self)->onCreate(action); });
      }),
      this);
  connections_.connect(web, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         guarded("close",
                                 [&] { static_cast<MailWindowController*>(self)->onClose(); });
                       }),
                       this);
  connections_.connect(
      web, "script-dialog",
      G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
        return guarded("script-dialog", [&] {
          return static_cast<MailWindowController*>(self)->onScriptDialog(dialog);
        });
      }),
      this);
  connections_.connect(
      web, "run-file-chooser",
      G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) -> gboolean {
        return guarded("run-file-chooser", [&] {
          return static_cast<MailWindowController*>(self)->onFileChooser(request);
        });
      }),
      this);
  connections_.connect(
      web, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer self) -> gboolean {
        return guarded("permission-request", [&] {
          return static_cast<MailWindowController*>(self)->onPermissionRequest(request);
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
    gtk_label_set_text(subtitle_, subtitleFor(title, Settings::host()).c_str());
  }
  updateBackItem();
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

bool MailWindowController::onLoadFailed(const GError* error) {
  loadFailed_ = true;
  // A cancelled load, and a load that the navigation policy stopped (cancelled, or turned into a
  // download), are no failure to the user.
  bool cancelled = error->code == -999 ||
                   g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  bool interrupted = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                     WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!cancelled && !interrupted) {
    std::string page = offlinePage(launchConstants().offlineHTML, Settings::server());
    webkit_web_view_load_html(web_.get(), page.c_str(), nullptr);
  }
  return true;  // handled: the engine shows no error page of its own
}

bool MailWindowController::onDecidePolicy(WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      decideNavigationAction(decision);
      return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return true;
  }
  return false;
}

void MailWindowController::decideNavigationAction(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::optional<std::string> url = requestUrl(webkit_navigation_action_get_request(action));
  // The engine turns a link's download attribute into a download of its own, after the policy
  // has allowed the navigation, so no action asks for one here.
  NavigationDecision outcome = tarnu::decideNavigationAction(url, false, Settings::server());
  switch (outcome.decision) {
    case PolicyDecision::Cancel:
      webkit_policy_decision_ignore(decision);
      break;
    case PolicyDecision::Allow:
      webkit_policy_decision_use(decision);
      break;
    case PolicyDecision::Download:
      webkit_policy_decision_download(decision);
      break;
  }
  switch (outcome.effect) {
    case PolicyEffect::None:
      break;
    case PolicyEffect::ShowSettings:
      later([](MailWindowController& controller) {
        if (std::shared_ptr<AppDelegate> app = controller.app_.lock()) app->showSettings();
      });
      break;
    case PolicyEffect::OpenMailLink:
      later([route = outcome.target](MailWindowController& controller) {
        controller.loadHome(route);
      });
      break;
    case PolicyEffect::OpenElsewhere:
      later([url = outcome.target](MailWindowController& controller) {
        if (std::shared_ptr<AppDelegate> app = controller.app_.lock()) app->openElsewhere(url);
      });
      break;
  }
}

void MailWindowController::decideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  std::optional<std::string> disposition;
  if (headers) {
    if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition"))
      disposition = value;
  }
  PolicyDecision outcome =
      tarnu::decideResponse(headers != nullptr, disposition,
                            webkit_response_policy_decision_is_mime_type_supported(decision));
  auto* base = WEBKIT_POLICY_DECISION(decision);
  switch (outcome) {
    case PolicyDecision::Cancel:
      webkit_policy_decision_ignore(base);
      break;
    case PolicyDecision::Allow:
      webkit_policy_decision_use(base);
      break;
    case PolicyDecision::Download:
      webkit_policy_decision_download(base);
      break;
  }
}

GtkWidget* MailWindowController::onCreate(WebKitNavigationAction* action) {
  std::optional<std::string> url = requestUrl(webkit_navigation_action_get_request(action));
  std::shared_ptr<AppDelegate> app = app_.lock();
  switch (decidePopup(url, Settings::server())) {
    case PopupDecision::None:
      return nullptr;
    case PopupDecision::OpenElsewhere:
      later([url = *url](MailWindowController& controller) {
        if (std::shared_ptr<AppDelegate> app = controller.app_.lock()) app->openElsewhere(url);
      });
      return nullptr;
    case PopupDecision::OpenWindow:
      break;
  }
  if (!app) return nullptr;
  // The pop-up is built on what the opener's engine supplies: its settings and content manager,
  // and the opener itself as related view. Its requested size and position play no part.
  WebViewConfig config;
  config.settings = GObjectPtr<WebKitSettings>::ref(webkit_web_view_get_settings(web_.get()));
  config.userContentManager = GObjectPtr<WebKitUserContentManager>::ref(
      webkit_web_view_get_user_content_manager(web_.get()));
  config.relatedView = web_.get();
  auto popup = std::make_shared<MailWindowController>(app, url, &config, /*isMain=*/false);
  app->windows.push_back(popup);
  popup->showWindow();
  // The engine borrows the view; the pop-up's controller owns it.
  return GTK_WIDGET(popup->web());
}

bool MailWindowController::onScriptDialog(WebKitScriptDialog* dialog) {
  std::vector<GtkWindow*> others;
  if (std::shared_ptr<AppDelegate> app = app_.lock()) {
    for (const std::shared_ptr<MailWindowController>& controller : app->windows)
      if (controller.get() != this && controller->window()) others.push_back(controller->window());
  }
  dialogs_->showScriptDialog(window(), dialog, others);
  return true;
}

bool MailWindowController::onFileChooser(WebKitFileChooserRequest* request) {
  dialogs_->showFilePicker(window(), request);
  return true;
}

bool MailWindowController::onPermissionRequest(WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;  // the engine denies
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const char* uri = webkit_web_view_get_uri(web_.get());
  bool onServer =
      sameOrigin(uri ? std::optional<std::string>(uri) : std::nullopt, Settings::server());
  MediaDecision decision =
      decideMediaCapture(webkit_user_media_permission_is_for_audio_device(media),
                         webkit_user_media_permission_is_for_video_device(media), onServer);
  if (decision == MediaDecision::Grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return true;
}

void MailWindowController::handleDownload(WebKitDownload* download) {
  struct Owner {
    std::weak_ptr<MailWindowController> controller;
    bool failed = false;
  };
  auto* owner = new Owner{weak_from_this()};
  g_object_set_data_full(
      G_OBJECT(download), "tarnu-download-owner", owner,
      +[](gpointer data) { delete static_cast<Owner*>(data); });
  g_signal_connect(
      download, "decide-destination",
      G_CALLBACK(+[](WebKitDownload* download, char* suggested, gpointer data) -> gboolean {
        auto* owner = static_cast<Owner*>(data);
        std::shared_ptr<MailWindowController> controller = owner->controller.lock();
        if (!controller) {
          webkit_download_cancel(download);
          return TRUE;
        }
        return guarded("decide-destination", [&] {
          return controller->decideDownloadDestination(download, suggested ? suggested : "");
        });
      }),
      owner);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                     static_cast<Owner*>(data)->failed = true;
                   }),
                   owner);
  // The engine reports the end of a failed or cancelled download as finished too.
  g_signal_connect(
      download, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
        auto* owner = static_cast<Owner*>(data);
        std::shared_ptr<MailWindowController> controller = owner->controller.lock();
        if (owner->failed || !controller) return;
        std::shared_ptr<AppDelegate> app = controller->app_.lock();
        if (!app) return;
        const char* destination = webkit_download_get_destination(download);
        std::string name = destination ? takeString(g_path_get_basename(destination)) : "";
        guarded("download finished", [&] { app->notify("Download complete", name, std::nullopt); });
      }),
      owner);
}

bool MailWindowController::decideDownloadDestination(WebKitDownload* download,
                                                     const std::string& suggested) {
  std::shared_ptr<AppDelegate> app = app_.lock();
  if (!app || !app->testOut) {
    dialogs_->showSaveDialog(window(), download, suggested);
    return true;
  }
  // A test run saves beside its output file without a question, replacing an earlier file of the
  // name; only a file or a link is ever removed, never a directory.
  GCharPtr path(
      g_canonicalize_filename(testDownloadPath(*app->testOut, suggested).c_str(), nullptr));
  GStatBuf status;
  if (g_lstat(path.get(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
    g_unlink(path.get());
  webkit_download_set_destination(download, path.get());
  return true;
}

void MailWindowController::onClose() {
  if (GtkWindow* window = this->window()) gtk_window_close(window);
}

void MailWindowController::later(std::function<void(MailWindowController&)> work) {
  struct Pending {
    std::weak_ptr<MailWindowController> controller;
    std::function<void(MailWindowController&)> work;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (std::shared_ptr<MailWindowController> controller = pending->controller.lock())
          guarded("deferred work", [&] { pending->work(*controller); });
        return G_SOURCE_REMOVE;
      },
      new Pending{weak_from_this(), std::move(work)},
      +[](gpointer data) { delete static_cast<Pending*>(data); });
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
