#include "main/app_delegate_gtk.h"

#include <algorithm>

#include "bridge/notification_route.h"
#include "main/commands.h"
#include "main/commands_gtk.h"
#include "main/launch.h"
#include "main/shortcuts_window_gtk.h"
#include "main/spell_checking.h"
#include "navigation/policy.h"
#include "settings/settings.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/text.h"
#include "support/url_text.h"
#include "window/command_actions_gtk.h"
#include "window/mail_window_controller_gtk.h"

namespace tarnu {

namespace {

std::string userDirectory(const char* base) {
  GCharPtr path(g_build_filename(base, "tarnu-mail", nullptr));
  return path.get();
}

// The text field that has the keyboard focus in the active window, if one has.
GtkWidget* focusedTextField(GtkApplication* application) {
  GtkWindow* window = gtk_application_get_active_window(application);
  for (GtkWidget* widget = window ? gtk_window_get_focus(window) : nullptr; widget;
       widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_EDITABLE(widget)) return widget;
    if (WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  }
  return nullptr;
}

}  // namespace

AppDelegate::AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
                         std::string webProcessExtensions)
    : application_(application),
      arguments_(std::move(arguments)),
      webProcessExtensions_(std::move(webProcessExtensions)) {}

AppDelegate::~AppDelegate() {
  connections_.disconnectAll();
}

void AppDelegate::attach() {
  connections_.connect<&AppDelegate::onStartup>(application_, "startup", this);
  connections_.connect<&AppDelegate::onActivate>(application_, "activate", this);
  connections_.connect<&AppDelegate::onOpen>(application_, "open", this);
  connections_.connect<&AppDelegate::onShutdown>(application_, "shutdown", this);
}

// Lifecycle.

void AppDelegate::onStartup() {
  if (std::optional<TestArguments> test = findTestArguments(arguments_)) {
    testRun_ = std::make_unique<TestRun>(G_APPLICATION(application_),
                                         readUtf8File(test->scriptPath), test->outputPath);
  }

  addCommands();
  installMenuBarAndShortcuts(application_);
  notifications_ = std::make_unique<Notifications>(G_APPLICATION(application_));
  addNotificationActions();

  // Every web process loads the extension that routes page messages to their own view.
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_process_extensions_directory(context, webProcessExtensions_.c_str());
  std::string userAgent = MailWindowController::userAgent();
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(s)", userAgent.c_str()));
  enableSpellChecking(context);

  // Cookies and site storage persist across restarts and are shared by all windows.
  std::string data = userDirectory(g_get_user_data_dir());
  std::string cache = userDirectory(g_get_user_cache_dir());
  networkSession_ = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(data.c_str(), cache.c_str()));
  connections_.connect<&AppDelegate::onDownloadStarted>(networkSession_.get(), "download-started",
                                                        this);
  GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(networkSession_.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Closing the last window leaves the program running, as a mail program on the desktop does.
  g_application_hold(G_APPLICATION(application_));
}

void AppDelegate::enableSpellChecking(WebKitWebContext* context) {
  // Text fields and the compose editor are checked as the user types, in the languages of the
  // locale that have a dictionary; the engine leaves out the others.
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  std::vector<std::string> languages = spellCheckingLanguages(names);
  if (languages.empty()) return;
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void AppDelegate::onActivate() {
  if (!launched_) {
    launched_ = true;
    openMainWindow();
    return;
  }
  // A later activation is the launcher clicked again or a second start: bring a window forward,
  // or open one when none is open.
  for (const std::shared_ptr<MailWindowController>& controller : windows_) {
    GtkWindow* window = controller->window();
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    bool minimized = surface && GDK_IS_TOPLEVEL(surface) &&
                     (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    if (!minimized) {
      GtkWindow* active = gtk_application_get_active_window(application_);
      gtk_window_present(active ? active : window);
      return;
    }
  }
  if (std::shared_ptr<MailWindowController> first = firstWindow()) {
    first->showWindow();
    return;
  }
  openMainWindow();
}

void AppDelegate::onOpen(GFile** files, int count, const char*) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back(takeString(g_file_get_uri(files[i])));
  open(urls);
}

void AppDelegate::open(const std::vector<std::string>& urls) {
  // Started to open a URL: the program comes up as it does at launch, then opens it.
  if (!launched_) {
    launched_ = true;
    openMainWindow();
  }
  for (const std::string& url : urls) {
    // The scheme as handed over, letter case kept: "MAILTO:" is not a mail link here.
    if (schemeOf(url) != kMailScheme) continue;
    if (windows_.empty()) openMainWindow();
    std::shared_ptr<MailWindowController> first = firstWindow();
    first->loadHome(mailLinkRoute(url));
    first->showWindow();
  }
}

void AppDelegate::onShutdown() {
  // Windows still open at quit are taken down with the application; their state was saved as it
  // changed.
  serverDialog_.reset();
  windows_.clear();
  notifications_.reset();
}

// The window registry.

std::shared_ptr<MailWindowController> AppDelegate::openMainWindow() {
  auto controller = std::make_shared<MailWindowController>(*this);
  windows_.push_back(controller);
  controller->showWindow();
  return controller;
}

void AppDelegate::addWindow(std::shared_ptr<MailWindowController> controller) {
  windows_.push_back(std::move(controller));
}

void AppDelegate::windowWillClose(MailWindowController& controller) {
  auto closing = std::find_if(windows_.begin(), windows_.end(),
                              [&](const auto& entry) { return entry.get() == &controller; });
  if (closing == windows_.end()) return;
  // The controller is released once the window's close has run its course, not inside it.
  std::shared_ptr<MailWindowController> kept = *closing;
  windows_.erase(closing);
  runLater([kept] {}, G_PRIORITY_DEFAULT_IDLE);
}

std::vector<GtkWindow*> AppDelegate::otherWindows(const MailWindowController& controller) {
  std::vector<GtkWindow*> others;
  for (const std::shared_ptr<MailWindowController>& other : windows_)
    if (other.get() != &controller && other->window()) others.push_back(other->window());
  return others;
}

bool AppDelegate::isFirstWindow(const MailWindowController& controller) {
  return !windows_.empty() && windows_.front().get() == &controller;
}

std::shared_ptr<MailWindowController> AppDelegate::firstWindow() const {
  return windows_.empty() ? nullptr : windows_.front();
}

std::shared_ptr<MailWindowController> AppDelegate::activeController() const {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return nullptr;
  for (const auto& controller : windows_)
    if (controller->window() == active) return controller;
  return nullptr;
}

void AppDelegate::onDownloadStarted(WebKitDownload* download) {
  // A download belongs to the window whose page started it.
  WebKitWebView* web = webkit_download_get_web_view(download);
  for (const std::shared_ptr<MailWindowController>& controller : windows_) {
    if (controller->web() == web) {
      controller->followDownload(download);
      return;
    }
  }
}

// What windows ask of the application.

void AppDelegate::openElsewhere(const std::string& url) {
  if (!mayOpenElsewhere(url)) return;
  GdkDisplay* display = gdk_display_get_default();
  auto context = GObjectPtr<GdkAppLaunchContext>::adopt(
      display ? gdk_display_get_app_launch_context(display) : nullptr);
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          nullptr, nullptr);
}

void AppDelegate::showSettings() {
  if (serverDialog_ && serverDialog_->isOpen()) {
    serverDialog_->present();
    return;
  }
  // The dialog blocks the whole program until it is answered.
  std::vector<GtkWindow*> blocked;
  for (const std::shared_ptr<MailWindowController>& controller : windows_)
    if (GtkWindow* window = controller->window()) blocked.push_back(window);
  serverDialog_ = std::make_unique<ServerDialog>(
      gtk_application_get_active_window(application_), Settings::server(), blocked,
      [this](const std::string& text) {
        std::string server = normalise(text);
        if (server.empty()) return;
        Settings::setServer(server);
        for (const std::shared_ptr<MailWindowController>& controller : windows_) {
          controller->loadHome("/");
          controller->updateChrome();
        }
      });
}

void AppDelegate::notify(const std::string& title, const std::string& body,
                         const std::optional<std::string>& link) {
  if (notifications_) notifications_->send(title, body, link);
}

// Notification clicks.

void AppDelegate::addNotificationActions() {
  // A click on a notification runs one of these, with the notification's link or without one.
  auto clicked =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kNotificationClickedAction, nullptr));
  connections_.connect<&AppDelegate::onNotificationClicked>(clicked.get(), "activate", this);
  auto linked = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kNotificationLinkAction, G_VARIANT_TYPE_STRING));
  connections_.connect<&AppDelegate::onNotificationLinkClicked>(linked.get(), "activate", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(clicked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(linked.get()));
}

void AppDelegate::onNotificationClicked(GVariant*) {
  notificationClicked(std::nullopt);
}

void AppDelegate::onNotificationLinkClicked(GVariant* link) {
  notificationClicked(std::string(g_variant_get_string(link, nullptr)));
}

void AppDelegate::notificationClicked(const std::optional<std::string>& link) {
  std::shared_ptr<MailWindowController> first = firstWindow();
  if (link && first) {
    first->loadHome(routeForNotificationLink(*link));
    first->showWindow();
    return;
  }
  // Without a link (or a window for it) the click only brings the program forward.
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_present(active);
}

// The application's commands.

void AppDelegate::addCommands() {
  // Application commands stay enabled with no window open, and act on whichever window is
  // active.
  static constexpr CommandHandler kApplicationCommands[] = {
      {Command::About, runs<&AppDelegate::showAbout>()},
      {Command::Settings, runs<&AppDelegate::showSettings>()},
      {Command::Hide, runs<&AppDelegate::hide>()},
      // There are no other programs' windows to hide on this desktop.
      {Command::HideOthers, kUnavailable},
      {Command::ShowAll, runs<&AppDelegate::showAll>()},
      {Command::Quit, runs<&AppDelegate::quit>()},
      {Command::Compose, runs<&AppDelegate::compose>()},
      {Command::CloseWindow, runs<&AppDelegate::closeWindow>()},
      {Command::Undo, runs<&AppDelegate::undo>()},
      {Command::Redo, runs<&AppDelegate::redo>()},
      {Command::Cut, runs<&AppDelegate::cut>()},
      {Command::Copy, runs<&AppDelegate::copy>()},
      {Command::Paste, runs<&AppDelegate::paste>()},
      {Command::SelectAll, runs<&AppDelegate::selectAll>()},
      {Command::ZoomReset, runs<&AppDelegate::zoomReset>()},
      {Command::ZoomIn, runs<&AppDelegate::zoomIn>()},
      {Command::ZoomOut, runs<&AppDelegate::zoomOut>()},
      {Command::FullScreen, runs<&AppDelegate::toggleFullScreen>()},
      {Command::Minimize, runs<&AppDelegate::minimize>()},
      {Command::ZoomWindow, runs<&AppDelegate::toggleMaximized>()},
      {Command::ContactSupport, runs<&AppDelegate::contactSupport>()},
      {Command::KeyboardShortcuts, runs<&AppDelegate::showKeyboardShortcuts>()},
  };
  static_assert(handlesExactly(kApplicationCommands, CommandScope::Application),
                "every application command needs exactly one handler");
  addCommandActions(G_ACTION_MAP(application_), kApplicationCommands, this);
}

void AppDelegate::showAbout() {
  GtkWidget* about = gtk_about_dialog_new();
  gtk_window_set_application(GTK_WINDOW(about), application_);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), "Tarnu Mail");
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), launchConstants().appVersion.c_str());
  gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), std::string(kApplicationId).c_str());
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about),
                                "Your mail server's web client, at home on the desktop.");
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_set_transient_for(GTK_WINDOW(about), active);
  gtk_window_present(GTK_WINDOW(about));
}

void AppDelegate::hide() {
  for (const auto& controller : windows_)
    if (GtkWindow* window = controller->window()) gtk_window_minimize(window);
}

void AppDelegate::showAll() {
  for (const auto& controller : windows_) controller->showWindow();
}

void AppDelegate::quit() {
  g_application_quit(G_APPLICATION(application_));
}

void AppDelegate::compose() {
  std::shared_ptr<MailWindowController> controller = activeController();
  if (!controller) controller = firstWindow();
  if (controller) controller->loadHome(kComposePath);
}

void AppDelegate::closeWindow() {
  if (GtkWindow* active = gtk_application_get_active_window(application_)) gtk_window_close(active);
}

void AppDelegate::editFocused(const char* webCommand, const char* textAction) {
  // A text field of the program's own (the server dialog's, say) takes the command; otherwise the
  // active mail window's page does. While a menu is open the page has lent its focus to the menu
  // bar, so the page is found through its window, not through the focus.
  if (GtkWidget* field = focusedTextField(application_)) {
    gtk_widget_activate_action(field, textAction, nullptr);
  } else if (std::shared_ptr<MailWindowController> controller = activeController()) {
    webkit_web_view_execute_editing_command(controller->web(), webCommand);
  }
}

void AppDelegate::undo() {
  editFocused(WEBKIT_EDITING_COMMAND_UNDO, "text.undo");
}

void AppDelegate::redo() {
  editFocused(WEBKIT_EDITING_COMMAND_REDO, "text.redo");
}

void AppDelegate::cut() {
  editFocused(WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut");
}

void AppDelegate::copy() {
  editFocused(WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy");
}

void AppDelegate::paste() {
  editFocused(WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste");
}

void AppDelegate::selectAll() {
  editFocused(WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all");
}

void AppDelegate::setZoom(double zoom) {
  Settings::setZoom(zoom);
  for (const auto& controller : windows_) controller->setZoom(Settings::zoom());
}

void AppDelegate::zoomReset() {
  setZoom(kZoomReset);
}

void AppDelegate::zoomIn() {
  setZoom(zoomedIn(Settings::zoom()));
}

void AppDelegate::zoomOut() {
  setZoom(zoomedOut(Settings::zoom()));
}

void AppDelegate::toggleFullScreen() {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return;
  if (gtk_window_is_fullscreen(active)) {
    gtk_window_unfullscreen(active);
  } else {
    gtk_window_fullscreen(active);
  }
}

void AppDelegate::minimize() {
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_minimize(active);
}

void AppDelegate::toggleMaximized() {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return;
  if (gtk_window_is_maximized(active)) {
    gtk_window_unmaximize(active);
  } else {
    gtk_window_maximize(active);
  }
}

void AppDelegate::contactSupport() {
  openElsewhere(supportUrl(TARNU_SUPPORT_ADDRESS));
}

void AppDelegate::showKeyboardShortcuts() {
  showShortcutsWindow(application_, gtk_application_get_active_window(application_));
}

}  // namespace tarnu
