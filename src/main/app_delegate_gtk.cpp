// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/app_delegate_gtk.h"

#include <algorithm>

#include "bridge/notification_route.h"
#include "main/background.h"
#include "main/command_line.h"
#include "main/commands.h"
#include "main/commands_gtk.h"
#include "main/launch.h"
#include "main/mail_program_gtk.h"
#include "main/shortcuts_window_gtk.h"
#include "main/spell_checking.h"
#include "navigation/policy.h"
#include "settings/settings.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/modal_gtk.h"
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
                         std::string webProcessExtensions, std::string icons)
    : application_(application),
      arguments_(std::move(arguments)),
      webProcessExtensions_(std::move(webProcessExtensions)),
      icons_(std::move(icons)) {}

AppDelegate::~AppDelegate() {
  connections_.disconnectAll();
}

void AppDelegate::attach() {
  static const GOptionEntry kOptions[] = {
      {kVersionOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kVersionOptionHelp,
       nullptr},
      {kBackgroundOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kBackgroundOptionHelp,
       nullptr},
      {},
  };
  // GApplication parses the options in the process that was started, before it looks for a
  // running instance: --help, --version and an unknown option are answered there and never reach
  // it. The scripted test mode is read from the whole argument list instead, so it is described in
  // the help text rather than parsed.
  GApplication* application = G_APPLICATION(application_);
  g_application_add_main_option_entries(application, kOptions);
  g_application_set_option_context_parameter_string(application, kCommandLineParameters);
  g_application_set_option_context_summary(application, kCommandLineSummary);
  g_application_set_option_context_description(application, kCommandLineDescription);
  connections_.connect<&AppDelegate::onHandleLocalOptions>(application_, "handle-local-options",
                                                           this);
  connections_.connect<&AppDelegate::onCommandLine>(application_, "command-line", this);
  connections_.connect<&AppDelegate::onStartup>(application_, "startup", this);
  connections_.connect<&AppDelegate::onActivate>(application_, "activate", this);
  connections_.connect<&AppDelegate::onOpen>(application_, "open", this);
  connections_.connect<&AppDelegate::onShutdown>(application_, "shutdown", this);
}

// Lifecycle.

int AppDelegate::onHandleLocalOptions(GVariantDict* options) {
  if (g_variant_dict_contains(options, kVersionOption)) {
    g_print("%s\n", versionLine(TARNU_VERSION).c_str());
    return 0;
  }
  return -1;  // go on: start, or hand the arguments to the running instance
}

void AppDelegate::onStartup() {
  if (std::optional<TestArguments> test = findTestArguments(arguments_)) {
    testRun_ = std::make_unique<TestRun>(G_APPLICATION(application_),
                                         readUtf8File(test->scriptPath), test->outputPath);
  }

  // The program's own icons, also from the build tree or a prefix the desktop does not search.
  if (GdkDisplay* display = gdk_display_get_default())
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons_.c_str());
  gtk_window_set_default_icon_name(std::string(kApplicationId).c_str());

  addCommands();
  installMenuBarAndShortcuts(application_);
  notifications_ = std::make_unique<Notifications>(G_APPLICATION(application_));
  backgroundRunning_ = std::make_unique<BackgroundRunning>(G_APPLICATION(application_));
  backgroundRunning_->announce();
  webNotifications_ = std::make_unique<WebNotifications>(*notifications_);
  addNotificationActions();

  // Every web process loads the extension that routes page messages to their own view.
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_process_extensions_directory(context, webProcessExtensions_.c_str());
  connections_.connect<&AppDelegate::onInitializeNotificationPermissions>(
      context, "initialize-notification-permissions", this);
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
  webData_ = std::make_unique<WebData>(networkSession_.get(), data);
  webData_->restore([this] {
    webDataRestored_ = true;
    std::vector<std::function<void()>> waiting = std::move(waitingForWebData_);
    waitingForWebData_.clear();
    for (auto& work : waiting) work();
  });

  // Closing the last window leaves the program running, as a mail program on the desktop does.
  g_application_hold(G_APPLICATION(application_));
}

void AppDelegate::whenWebDataRestored(std::function<void()> work) {
  if (webDataRestored_) {
    work();
  } else {
    waitingForWebData_.push_back(std::move(work));
  }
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
  if (!webDataRestored_) {
    // Held until the application can load pages; the application stays held meanwhile.
    whenWebDataRestored([this] { onActivate(); });
    return;
  }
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

int AppDelegate::onCommandLine(GApplicationCommandLine* commandLine) {
  int count = 0;
  char** argv = g_application_command_line_get_arguments(commandLine, &count);
  std::vector<std::string> urls(argv + std::min(count, 1), argv + count);
  g_strfreev(argv);
  if (urls.empty()) {
    GVariantDict* options = g_application_command_line_get_options_dict(commandLine);
    if (g_variant_dict_contains(options, kBackgroundOption)) {
      whenWebDataRestored([this] { startOutOfSight(); });
    } else {
      g_application_activate(G_APPLICATION(application_));
    }
    return 0;
  }
  // Refusals go to the terminal of the start that asked, which exits with the status returned.
  bool refused = handOver(urls, [commandLine](const std::string& line) {
    g_application_command_line_printerr(commandLine, "%s\n", line.c_str());
  });
  return refused ? 1 : 0;
}

void AppDelegate::onOpen(GFile** files, int count, const char*) {
  if (count <= 0) return;
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back(takeString(g_file_get_uri(files[i])));
  handOver(urls, [](const std::string& line) { g_printerr("%s\n", line.c_str()); });
}

bool AppDelegate::handOver(const std::vector<std::string>& urls,
                           const std::function<void(const std::string&)>& tellRefusal) {
  HandOver plan = planHandOver(urls, Settings::server());
  for (const std::string& refusal : plan.refusals) tellRefusal(refusal);
  bool refused = !plan.refusals.empty();
  if (!launched_ && waitingForWebData_.empty() && !plan.anythingToOpen() && refused) {
    // Started for nothing but files it refuses: there is nothing to show, so it does not stay.
    quit();
    return refused;
  }
  // The refusals are answered at once; the windows wait until pages can be loaded.
  whenWebDataRestored([this, plan] { openHandedOver(plan); });
  return refused;
}

void AppDelegate::openHandedOver(const HandOver& plan) {
  if (!launched_) {
    // Started to open a URL: the program comes up as it does at launch, then opens it; a page of
    // the server becomes the first window itself.
    launched_ = true;
    if (plan.serverPages.empty()) openMainWindow();
  }
  for (const std::string& url : plan.serverPages) openServerPage(url);
  for (const std::string& url : plan.mailLinks) {
    if (windows_.empty()) openMainWindow();
    std::shared_ptr<MailWindowController> first = firstWindow();
    first->loadHome(mailLinkRoute(url));
    first->showWindow();
  }
  for (const std::string& url : plan.otherSites) openElsewhere(url);
}

void AppDelegate::onShutdown() {
  // Windows still open at quit are taken down with the application; their state was saved as it
  // changed.
  settingsDialog_.reset();
  windows_.clear();
  webData_.reset();
  backgroundRunning_.reset();
  webNotifications_.reset();
  notifications_.reset();
}

// The window registry.

std::shared_ptr<MailWindowController> AppDelegate::openMainWindow() {
  auto controller = std::make_shared<MailWindowController>(*this);
  windows_.push_back(controller);
  controller->showWindow();
  return controller;
}

void AppDelegate::startOutOfSight() {
  // A program already running stays as it is; one that would have no page running out of sight
  // comes up as at launch, so that it is never an invisible process.
  if (std::exchange(launched_, true)) return;
  if (!Settings::background()) {
    openMainWindow();
    return;
  }
  windows_.push_back(std::make_shared<MailWindowController>(*this));
}

std::shared_ptr<MailWindowController> AppDelegate::openServerPage(const std::string& url) {
  auto controller = std::make_shared<MailWindowController>(*this, url);
  windows_.push_back(controller);
  controller->showWindow();
  return controller;
}

void AppDelegate::addWindow(std::shared_ptr<MailWindowController> controller) {
  windows_.push_back(std::move(controller));
}

bool AppDelegate::hidesOnClose(const MailWindowController& controller) {
  return Settings::background() && isFirstWindow(controller);
}

void AppDelegate::windowWillClose(MailWindowController& controller) {
  auto closing = std::find_if(windows_.begin(), windows_.end(),
                              [&](const auto& entry) { return entry.get() == &controller; });
  if (closing == windows_.end()) return;
  // The controller is released once the window's close has run its course, not inside it.
  std::shared_ptr<MailWindowController> kept = *closing;
  windows_.erase(closing);
  runLater([kept] {}, G_PRIORITY_DEFAULT_IDLE);
  if (windows_.empty()) sayStillRunning();
}

void AppDelegate::sayStillRunning() {
  // Closing the last window leaves the program running, as a mail program on the desktop does; a
  // process with no window and no page would be invisible, so the first such close says so.
  if (std::exchange(saidStillRunning_, true)) return;
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(kStillRunningTitle));
  g_notification_set_body(notification.get(), kStillRunningBody);
  std::string reopen = std::string("app.") + kStillRunningClickedAction;
  g_notification_set_default_action(notification.get(), reopen.c_str());
  g_notification_add_button(notification.get(), kStillRunningQuitLabel,
                            qualifiedActionName(commandRow(Command::Quit)).c_str());
  g_application_send_notification(G_APPLICATION(application_), kStillRunningNotificationId,
                                  notification.get());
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
  if (settingsDialog_ && settingsDialog_->isOpen()) {
    settingsDialog_->present();
    return;
  }
  // The dialog blocks the whole program until it is answered.
  std::vector<GtkWindow*> blocked;
  for (const std::shared_ptr<MailWindowController>& controller : windows_)
    if (GtkWindow* window = controller->window()) blocked.push_back(window);
  SettingsChoices current{Settings::server(), SettingsStore::standard().allowedText(),
                          Settings::background(),
                          backgroundRunning_ && backgroundRunning_->startsAtLogin()};
  settingsDialog_ = std::make_unique<SettingsDialog>(
      gtk_application_get_active_window(application_), current, mailProgramStatus(), blocked,
      [this, current](const SettingsChoices& choices) {
        if (choices.background != current.background) Settings::setBackground(choices.background);
        if (backgroundRunning_ && (choices.background != current.background ||
                                   choices.startAtLogin != current.startAtLogin))
          backgroundRunning_->apply(choices.background, choices.startAtLogin);
        if (choices.allowed != current.allowed)
          SettingsStore::standard().setAllowedSites(choices.allowed);
        std::string server = normalise(choices.server);
        // An empty address keeps the one there is; Save with any other sends every window to the
        // server's home route, also when the address is the same.
        if (server.empty()) return;
        Settings::setServer(server);
        for (const std::shared_ptr<MailWindowController>& controller : windows_) {
          controller->loadHome("/");
          controller->updateChrome();
        }
      },
      [] { return makeDefaultMailProgram(); });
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
  auto web = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kWebNotificationAction, G_VARIANT_TYPE_STRING));
  connections_.connect<&AppDelegate::onWebNotificationClicked>(web.get(), "activate", this);
  // The still-running notice's click opens a window, as starting the program again does.
  auto reopen =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kStillRunningClickedAction, nullptr));
  connections_.connect<&AppDelegate::onStillRunningClicked>(reopen.get(), "activate", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(reopen.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(clicked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(linked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(web.get()));
}

void AppDelegate::onStillRunningClicked(GVariant*) {
  g_application_activate(G_APPLICATION(application_));
}

void AppDelegate::onNotificationClicked(GVariant*) {
  notificationClicked(std::nullopt);
}

void AppDelegate::onNotificationLinkClicked(GVariant* link) {
  notificationClicked(std::string(g_variant_get_string(link, nullptr)));
}

void AppDelegate::onWebNotificationClicked(GVariant* id) {
  if (webNotifications_) webNotifications_->clicked(g_variant_get_string(id, nullptr));
}

void AppDelegate::showWebNotification(WebKitNotification* notification,
                                      std::function<void()> present) {
  if (webNotifications_) webNotifications_->show(notification, std::move(present));
}

void AppDelegate::onInitializeNotificationPermissions() {
  // Every new web process starts with the server allowed to notify, so that the web client finds
  // its permission granted without asking.
  GList* allowed = nullptr;
  std::string server = Settings::server();
  if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(server.c_str()))
    allowed = g_list_prepend(allowed, origin);
  webkit_web_context_initialize_notification_permissions(webkit_web_context_get_default(), allowed,
                                                         nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void AppDelegate::notificationClicked(const std::optional<std::string>& link) {
  std::shared_ptr<MailWindowController> first = firstWindow();
  if (link && first) {
    first->loadHome(routeForNotificationLink(*link));
    first->showWindow();
    return;
  }
  // Without a link (or a window for it) the click only brings the program forward, with a window
  // kept out of sight in the background shown again.
  if (GtkWindow* active = gtk_application_get_active_window(application_)) {
    gtk_window_present(active);
  } else if (first) {
    first->showWindow();
  }
}

// The application's commands.

void AppDelegate::addCommands() {
  // Application commands stay enabled with no window open, and act on whichever window is
  // active.
  static constexpr CommandHandler kApplicationCommands[] = {
      {Command::About, runs<&AppDelegate::showAbout>()},
      {Command::Settings, runs<&AppDelegate::showSettings>()},
      {Command::MakeDefaultMailProgram, runs<&AppDelegate::becomeDefaultMailProgram>()},
      {Command::SignOut, runs<&AppDelegate::signOut>()},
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
  // The desktop entry's New Message, which is no menu command.
  GActionEntry newMessage{};
  newMessage.name = kNewMessageAction;
  newMessage.activate = runs<&AppDelegate::composeFromDesktop>();
  g_action_map_add_action_entries(G_ACTION_MAP(application_), &newMessage, 1, this);
}

void AppDelegate::showAbout() {
  GtkWidget* about = gtk_about_dialog_new();
  gtk_window_set_application(GTK_WINDOW(about), application_);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), "Tarnu Mail");
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), launchConstants().appVersion.c_str());
  gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), std::string(kApplicationId).c_str());
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about),
                                "Your mail server's web client, at home on the desktop.");
  gtk_about_dialog_set_license_type(GTK_ABOUT_DIALOG(about), GTK_LICENSE_GPL_3_0);
  gtk_about_dialog_set_website(GTK_ABOUT_DIALOG(about), kWebsite);
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_set_transient_for(GTK_WINDOW(about), active);
  gtk_window_present(GTK_WINDOW(about));
}

void AppDelegate::becomeDefaultMailProgram() {
  // Where the desktop does not know the program, the settings dialog says why it cannot be done.
  if (makeDefaultMailProgram() == MailProgramStatus::Unavailable) showSettings();
}

void AppDelegate::signOut() {
  ask(gtk_application_get_active_window(application_), "Sign out and clear all data?",
      "You are signed out of your mail server, and every cookie and all data that websites kept "
      "in Tarnu Mail are removed.",
      {{"Cancel", GTK_RESPONSE_CANCEL}, {"Sign Out", GTK_RESPONSE_ACCEPT}}, [this](int response) {
        if (response != GTK_RESPONSE_ACCEPT || !webData_) return;
        webData_->clearAll([this] {
          for (const std::shared_ptr<MailWindowController>& controller : windows_)
            controller->loadHome("/");
        });
      });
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

void AppDelegate::composeFromDesktop() {
  handOver({kNewMessageLink}, [](const std::string& line) { g_printerr("%s\n", line.c_str()); });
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
