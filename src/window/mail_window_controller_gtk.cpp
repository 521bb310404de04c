// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mail_window_controller_gtk.h"

#include <vector>

#include "harness/test_run_gtk.h"
#include "navigation/policy.h"
#include "settings/settings.h"
#include "support/callbacks.h"
#include "support/launch_constants.h"
#include "support/url_text.h"
#include "window/chrome.h"
#include "window/command_actions_gtk.h"
#include "window/launcher_badge_gtk.h"
#include "window/page_dialog_rules.h"
#include "window/print_gtk.h"

namespace tarnu {

namespace {

constexpr int kDefaultWidth = 1320;
constexpr int kDefaultHeight = 860;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 520;
constexpr unsigned kWindowStateSaveDelayMilliseconds = 300;
// The mouse button that goes back, as browsers on the desktop read it.
constexpr guint kBackMouseButton = 8;
constexpr std::string_view kUserAgentApplicationName = "TarnuDesktop";
constexpr std::string_view kUserAgentPlatform = " (macOS)";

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

GObjectPtr<WebKitSettings> newWebSettings() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_user_agent(settings.get(), MailWindowController::userAgent().c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // For the swipe's animation the engine keeps a picture of the whole view for every history
  // entry, about 4 MiB each at the default size, up to 400 MB: 200 route changes of a web client
  // took the program from 220 to 610 MiB. A swipe needs a touchpad or a touchscreen, so without
  // one the pictures would never be shown and the gestures stay off.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), canSwipe());
  if (!launchConstants().gpuRenderNode) {
    // Without a GPU the engine's compositor runs on a software GL stack: every page then keeps a
    // GL context, a GPU painting context and tiles of its own in the web process, some 80 MiB
    // more for each window, and each frame of an animation is composited in software on several
    // cores. Painting the page straight into the view's buffer costs a fraction of that, and
    // pages still get WebGL.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The engine follows GTK's overlay scrolling for the page's scrollbars. Overlay scrollbars
    // show after every load and scroll and then fade out frame by frame for some three seconds,
    // which in software keeps the web process and the window busy all that time. Classic
    // scrollbars are drawn once. The setting is the display's, so GTK's own lists follow suit.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  }
  return settings;
}

// The server and the sites the user allowed, as the settings hold them now.
HomeSites homeSites() {
  return {Settings::server(), Settings::allowedSites()};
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

MailWindowController::MailWindowController(WindowHost& host, WebKitWebView* opener)
    : MailWindowController(host, opener, std::nullopt) {}

MailWindowController::MailWindowController(WindowHost& host, const std::string& url)
    : MailWindowController(host, nullptr, url) {}

MailWindowController::MailWindowController(WindowHost& host, WebKitWebView* opener,
                                           const std::optional<std::string>& startUrl)
    : host_(host), isPopup_(opener != nullptr) {
  if (opener) {
    // The pop-up is built on what the opener's engine supplies: its settings and content manager,
    // and the opener itself as related view, so that both share one web process.
    web_ = GObjectPtr<WebKitWebView>::refSink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                     webkit_web_view_get_settings(opener), "user-content-manager",
                                     webkit_web_view_get_user_content_manager(opener), nullptr)));
  } else {
    GObjectPtr<WebKitSettings> settings = newWebSettings();
    GObjectPtr<WebKitUserContentManager> content = newBridgeContentManager();
    web_ = GObjectPtr<WebKitWebView>::refSink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", host_.networkSession(), "settings",
                     settings.get(), "user-content-manager", content.get(), nullptr)));
  }
  webkit_web_view_set_zoom_level(web_.get(), Settings::zoom());
  health_ = std::make_unique<PageHealth>(web_.get());

  buildWindow();
  addWindowCommands();
  connectSignals();

  // A pop-up's page is loaded by the engine into the view it asked for; loading it here as well
  // would start it twice and cut the page off from its opener.
  if (!isPopup_ && !startUrl) {
    loadHome("/");
  } else if (!isPopup_ && isValidUrl(*startUrl)) {
    webkit_web_view_load_uri(web_.get(), startUrl->c_str());
  }
  updateChrome();
}

MailWindowController::~MailWindowController() {
  connections_.disconnectAll();
  dialogs_.closeAll();
  if (windowStateTimer_) g_source_remove(windowStateTimer_);
  if (!closed_ && window_) gtk_window_destroy(window_.get());
}

void MailWindowController::buildWindow() {
  GtkWidget* window = gtk_application_window_new(host_.application());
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
  for (const std::optional<Command>& item : toolbarItems()) {
    if (!item) {
      atEnd = true;
      continue;
    }
    GtkWidget* button = buildToolbarButton(*item);
    if (atEnd) {
      endItems.push_back(button);
    } else {
      gtk_header_bar_pack_start(GTK_HEADER_BAR(header), button);
    }
  }
  // pack_end fills from the far end inwards.
  for (auto it = endItems.rbegin(); it != endItems.rend(); ++it)
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), *it);

  // The find bar stands under the header bar, above the page.
  findBar_ = std::make_unique<FindBar>(web_.get());
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content), findBar_->widget());
  gtk_widget_set_vexpand(GTK_WIDGET(web_.get()), TRUE);
  gtk_box_append(GTK_BOX(content), GTK_WIDGET(web_.get()));
  gtk_window_set_child(window_.get(), content);

  // The mouse's back button goes back wherever it is pressed in the window. The window takes
  // the press before the page does, so that it goes back once.
  backButton_ = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(backButton_), kBackMouseButton);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(backButton_), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(backButton_));

  if (!isPopup_) {
    // Window managers place windows on GTK 4, so only the size and maximised state are kept.
    if (std::optional<MainWindowState> saved = SettingsStore::standard().mainWindowState()) {
      gtk_window_set_default_size(window_.get(), saved->width, saved->height);
      if (saved->maximized) gtk_window_maximize(window_.get());
    }
  }
}

GtkWidget* MailWindowController::buildToolbarButton(Command command) {
  const CommandRow& row = commandRow(command);
  GtkWidget* button = gtk_button_new_from_icon_name(std::string(row.iconName).c_str());
  gtk_widget_set_tooltip_text(button, toolTipWithKey(row.toolTip, keyLabel(command)).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(row.accessibleLabel).c_str(), -1);
  // The button runs the command's action, and is insensitive while the action is disabled.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), qualifiedActionName(row).c_str());
  return button;
}

void MailWindowController::addWindowCommands() {
  static constexpr CommandHandler kWindowCommands[] = {
      {Command::Reload, runs<&MailWindowController::reload>()},
      {Command::OpenInBrowser, runs<&MailWindowController::openInBrowser>()},
      {Command::Back, runs<&MailWindowController::goBack>()},
      {Command::Print, runs<&MailWindowController::print>()},
      {Command::Find, runs<&MailWindowController::find>()},
      {Command::FindNext, runs<&MailWindowController::findNext>()},
      {Command::FindPrevious, runs<&MailWindowController::findPrevious>()},
  };
  static_assert(handlesExactly(kWindowCommands, CommandScope::Window),
                "every window command needs exactly one handler");
  addCommandActions(G_ACTION_MAP(window_.get()), kWindowCommands, this);
  NavigationEffects& effects = *this;
  contextMenu_ = std::make_unique<ContextMenu>(effects, G_ACTION_MAP(window_.get()));
}

void MailWindowController::connectSignals() {
  WebKitWebView* web = web_.get();
  connections_.connect<&MailWindowController::onTitleChanged>(web, "notify::title", this);
  connections_.connect<&MailWindowController::onLoadChanged>(web, "load-changed", this);
  connections_.connect<&MailWindowController::onLoadFailed>(web, "load-failed", this);
  connections_.connect<&MailWindowController::onDecidePolicy>(web, "decide-policy", this);
  connections_.connect<&MailWindowController::onCreate>(web, "create", this);
  connections_.connect<&MailWindowController::onClose>(web, "close", this);
  connections_.connect<&MailWindowController::onScriptDialog>(web, "script-dialog", this);
  connections_.connect<&MailWindowController::onFileChooser>(web, "run-file-chooser", this);
  connections_.connect<&MailWindowController::onPermissionRequest>(web, "permission-request", this);
  connections_.connect<&MailWindowController::onUserMessage>(web, "user-message-received", this);
  connections_.connect<&MailWindowController::onShowNotification>(web, "show-notification", this);
  connections_.connect<&MailWindowController::onWebProcessTerminated>(web, "web-process-terminated",
                                                                      this);
  connections_.connect<&MailWindowController::onResponsivenessChanged>(
      web, "notify::is-web-process-responsive", this);
  connections_.connect<&MailWindowController::onPrint>(web, "print", this);
  connections_.connect<&MailWindowController::onContextMenu>(web, "context-menu", this);
  connections_.connect<&MailWindowController::onBackButton>(backButton_, "pressed", this);
  connections_.connect<&MailWindowController::onCloseRequest>(window_.get(), "close-request", this);
  if (!isPopup_) {
    for (const char* property :
         {"notify::default-width", "notify::default-height", "notify::maximized"}) {
      connections_.connect<&MailWindowController::onWindowStateChanged>(window_.get(), property,
                                                                        this);
    }
  }
}

void MailWindowController::later(std::function<void(MailWindowController&)> work) {
  runLater([weak = weak_from_this(), work = std::move(work)] {
    if (std::shared_ptr<MailWindowController> controller = weak.lock()) work(*controller);
  });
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
  updateBackCommand();
  publishLauncherBadge(G_APPLICATION(host_.application()), badgeLabel(title));
}

void MailWindowController::updateBackCommand() {
  GAction* back =
      g_action_map_lookup_action(G_ACTION_MAP(window_.get()), commandRow(Command::Back).name);
  if (back)
    g_simple_action_set_enabled(G_SIMPLE_ACTION(back), webkit_web_view_can_go_back(web_.get()));
}

void MailWindowController::setZoom(double zoom) {
  webkit_web_view_set_zoom_level(web_.get(), zoom);
}

void MailWindowController::followDownload(WebKitDownload* download) {
  downloads_.follow(download);
}

// The window's own commands.

void MailWindowController::goBack() {
  if (webkit_web_view_can_go_back(web_.get())) webkit_web_view_go_back(web_.get());
}

void MailWindowController::reload() {
  health_->reload();
}

void MailWindowController::openInBrowser() {
  const char* uri = webkit_web_view_get_uri(web_.get());
  if (uri && *uri) host_.openElsewhere(uri);
}

void MailWindowController::print() {
  // The dialog runs a main loop of its own; it is not run inside the menu's activation.
  later([](MailWindowController& controller) {
    auto operation =
        GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(controller.web()));
    runPrintDialog(controller.web(), operation.get(), controller.window());
  });
}

void MailWindowController::find() {
  findBar_->open();
}

void MailWindowController::findNext() {
  findBar_->findNext();
}

void MailWindowController::findPrevious() {
  findBar_->findPrevious();
}

// Signal handlers.

void MailWindowController::onTitleChanged(GParamSpec*) {
  updateChrome();
}

void MailWindowController::onLoadChanged(WebKitLoadEvent event) {
  health_->loadChanged(event);
  if (event == WEBKIT_LOAD_STARTED) loadFailed_ = false;
  // The engine reports a failed load as finished too; only a load that did not fail is a page.
  if (event != WEBKIT_LOAD_FINISHED || loadFailed_) return;
  updateChrome();
  if (TestRun* run = host_.testRun(); run && host_.isFirstWindow(*this))
    run->firstWindowLoaded(web_.get());
}

bool MailWindowController::onLoadFailed(WebKitLoadEvent, const char*, GError* error) {
  loadFailed_ = true;
  return answerLoadFailed(web_.get(), error, Settings::server());
}

bool MailWindowController::onDecidePolicy(WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type) {
  return answerPolicyDecision(decision, type, homeSites(), *this);
}

GtkWidget* MailWindowController::onCreate(WebKitNavigationAction* action) {
  return answerNewWindow(action, homeSites(), *this);
}

void MailWindowController::onClose() {
  if (GtkWindow* window = this->window()) gtk_window_close(window);
}

bool MailWindowController::onScriptDialog(WebKitScriptDialog* dialog) {
  dialogs_.showScriptDialog(window(), dialog, host_.otherWindows(*this));
  return true;
}

bool MailWindowController::onFileChooser(WebKitFileChooserRequest* request) {
  dialogs_.showFilePicker(window(), request);
  return true;
}

bool MailWindowController::onPermissionRequest(WebKitPermissionRequest* request) {
  const char* uri = webkit_web_view_get_uri(web_.get());
  bool onServer =
      sameOrigin(uri ? std::optional<std::string>(uri) : std::nullopt, Settings::server());
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    // The server's own web client may notify, as the bridge's notifications do; nobody else.
    if (onServer) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return true;
  }
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;  // the engine denies
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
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

bool MailWindowController::onUserMessage(WebKitUserMessage* message) {
  return deliverUserMessage(message, *this);
}

bool MailWindowController::onShowNotification(WebKitNotification* notification) {
  host_.showWebNotification(notification, [weak = weak_from_this()] {
    if (std::shared_ptr<MailWindowController> controller = weak.lock()) controller->showWindow();
  });
  return true;
}

void MailWindowController::onWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
  health_->webProcessTerminated(reason);
}

void MailWindowController::onResponsivenessChanged(GParamSpec*) {
  health_->responsivenessChanged();
}

bool MailWindowController::onPrint(WebKitPrintOperation* operation) {
  // The page's own print, for this window. Nothing of the controller is used once the dialog has
  // been answered: a pop-up may have closed meanwhile.
  runPrintDialog(web_.get(), operation, window());
  return true;
}

bool MailWindowController::onContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  return contextMenu_->adapt(web_.get(), menu, hit, Settings::server());
}

void MailWindowController::onBackButton(int, double, double) {
  gtk_gesture_set_state(backButton_, GTK_EVENT_SEQUENCE_CLAIMED);
  gtk_widget_activate_action(GTK_WIDGET(window_.get()),
                             qualifiedActionName(commandRow(Command::Back)).c_str(), nullptr);
}

bool MailWindowController::onCloseRequest() {
  if (!isPopup_) saveWindowState();
  if (!isPopup_ && host_.hidesOnClose(*this)) {
    // The page goes on running, and its notifications keep arriving; showing the window again
    // brings back the same page without loading it anew.
    gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    return true;  // the window stays
  }
  closed_ = true;
  host_.windowWillClose(*this);
  return false;  // the window closes
}

void MailWindowController::onWindowStateChanged(GParamSpec*) {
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

// What the page posts.

void MailWindowController::pageNotification(const NotifyMessage& message) {
  host_.notify(message.title, message.body, message.link);
}

void MailWindowController::pageTestResult(const TestResultMessage& message) {
  // Only a run started with --run-test and its two paths ends this way; otherwise any page could
  // close the user's mail program.
  if (TestRun* run = host_.testRun()) run->finish(message.text);
}

void MailWindowController::pageSnapshot(const SnapshotMessage& message) {
  TestRun* run = host_.testRun();
  if (run && window()) run->snapshot(window(), web_.get(), message.name);
}

void MailWindowController::pageTestLog(const TestLogMessage& message) {
  writeLogLine(message.line);
}

// What the navigation rules ask for, carried out once the engine has its answer.

void MailWindowController::showSettings() {
  later([](MailWindowController& controller) { controller.host_.showSettings(); });
}

void MailWindowController::openMailLink(const std::string& route) {
  later([route](MailWindowController& controller) { controller.loadHome(route); });
}

void MailWindowController::openElsewhere(const std::string& url) {
  later([url](MailWindowController& controller) { controller.host_.openElsewhere(url); });
}

void MailWindowController::showOfflinePage() {
  later([](MailWindowController& controller) {
    tarnu::showOfflinePage(controller.web_.get(), Settings::server());
  });
}

WebKitWebView* MailWindowController::openPopup() {
  auto popup = std::make_shared<MailWindowController>(host_, web_.get());
  host_.addWindow(popup);
  popup->showWindow();
  // The engine borrows the view; the pop-up's controller owns it.
  return popup->web();
}

// Where downloads go.

void MailWindowController::chooseDownloadDestination(WebKitDownload* download,
                                                     const std::string& suggested) {
  if (TestRun* run = host_.testRun()) {
    run->placeDownload(download, suggested);
  } else {
    dialogs_.showSaveDialog(window(), download, suggested);
  }
}

void MailWindowController::downloadComplete(const std::string& fileName) {
  host_.notify("Download complete", fileName, std::nullopt);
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
