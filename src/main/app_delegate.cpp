/*
 * Ties the application's signals, menu commands and notification clicks to the open mail windows.
 * attach connects the signals; startup then prepares the menu, the notifications and the shared
 * network session, and the first activate or open brings up a window. The list of windows is the
 * state that nearly everything here reads: it owns the controllers, its front takes mail links,
 * notification links and the test script, and commands for a page go to the entry whose window is
 * active. A closing window leaves the list at once, but its controller is released later from the
 * main loop.
 */
#include "main/app_delegate.h"

#include <algorithm>

#include "bridge/notification_route.h"
#include "harness/test_run.h"
#include "main/callback_guard.h"
#include "main/commands.h"
#include "main/glib_memory.h"
#include "main/launch.h"
#include "main/launcher_badge.h"
#include "main/menu_bar.h"
#include "main/menu_table.h"
#include "navigation/policy.h"
#include "settings/server_dialog.h"
#include "settings/settings.h"
#include "settings/url_text.h"
#include "window/mail_window_controller.h"

namespace tarnu {

namespace {

// The GLib string is copied into the returned one before its owner frees it.
std::string userDirectory(const char* base) {
  GCharPtr path(g_build_filename(base, "tarnu-mail", nullptr));
  return path.get();
}

}  // namespace

AppDelegate::AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
                         std::string webProcessExtensions)
    : application_(application),
      arguments_(std::move(arguments)),
      webProcessExtensions_(std::move(webProcessExtensions)) {}

AppDelegate::~AppDelegate() {
  // The handlers carry a plain pointer to this object, so a signal emitted after its end must no
  // longer find them.
  connections_.disconnectAll();
}

// Has to run before the application registers, because startup is emitted once, at that point. The
// plus before each lambda turns it into a plain function pointer, which G_CALLBACK can cast; the
// object itself travels as the user data.
void AppDelegate::attach() {
  connections_.connect(application_, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                         guarded("startup", [&] {
                           static_cast<AppDelegate*>(self)->applicationDidFinishLaunching();
                         });
                       }),
                       this);
  connections_.connect(application_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         guarded("activate", [&] { static_cast<AppDelegate*>(self)->activate(); });
                       }),
                       this);
  // GApplication hands over each argument as a GFile, mail links included, so the URI text is
  // taken back out for open to test its scheme.
  connections_.connect(
      application_, "open",
      G_CALLBACK(+[](GApplication*, GFile** files, int count, const char*, gpointer self) {
        guarded("open", [&] {
          std::vector<std::string> urls;
          for (int i = 0; i < count; ++i) urls.push_back(takeString(g_file_get_uri(files[i])));
          static_cast<AppDelegate*>(self)->open(urls);
        });
      }),
      this);
  connections_.connect(application_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                         guarded("shutdown", [&] { static_cast<AppDelegate*>(self)->shutdown(); });
                       }),
                       this);
}

std::shared_ptr<MailWindowController> AppDelegate::main() const {
  // The front is the window opened longest ago. When it closes, the next one moves up and becomes
  // the main one for links and for the test script.
  return windows.empty() ? nullptr : windows.front();
}

// GApplication emits startup before the first activate or open, so the session, the actions and
// the notifications exist by the time a window is made.
void AppDelegate::applicationDidFinishLaunching() {
  // The script and the output path are used apart from each other: webDidFinish looks at
  // testScript, testFinished at testOut.
  if (std::optional<TestArguments> test = findTestArguments(arguments_)) {
    testScript = readUtf8File(test->scriptPath);
    testOut = test->outputPath;
  }

  buildMenu();
  notifications_ = std::make_unique<Notifications>(G_APPLICATION(application_));
  addNotificationActions();

  // Every web process loads the extension that routes page messages to their own view.
  WebKitWebContext* context = webkit_web_context_get_default();
  // A web process takes the directory and the data below as it starts, so both are set before any
  // window creates a web view.
  webkit_web_context_set_web_process_extensions_directory(context, webProcessExtensions_.c_str());
  std::string userAgent = MailWindowController::userAgent();
  // The new variant is floating and the context takes it over, so nothing is released here. The
  // extension receives a tuple that holds one string.
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(s)", userAgent.c_str()));

  // Cookies and site storage persist across restarts and are shared by all windows.
  std::string data = userDirectory(g_get_user_data_dir());
  std::string cache = userDirectory(g_get_user_cache_dir());
  networkSession_ = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(data.c_str(), cache.c_str()));
  // One handler on the shared session hears of downloads from every window; downloadStarted then
  // finds the window concerned.
  connections_.connect(
      networkSession_.get(), "download-started",
      G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
        guarded("download-started",
                [&] { static_cast<AppDelegate*>(self)->downloadStarted(download); });
      }),
      this);
  // The cookie file lies in the data directory, so emptying the cache directory does not sign the
  // user out.
  GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(networkSession_.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Closing the last window leaves the program running, as a mail program on the desktop does.
  g_application_hold(G_APPLICATION(application_));
}

// There are two actions because a GAction has one fixed parameter type: the first takes none, the
// second takes the link as a string.
void AppDelegate::addNotificationActions() {
  // A click on a notification runs one of these, with the notification's link or without one.
  auto clicked =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kNotificationClickedAction, nullptr));
  connections_.connect(
      clicked.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
        guarded("notification click",
                [&] { static_cast<AppDelegate*>(self)->notificationClicked(std::nullopt); });
      }),
      this);
  auto linked = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kNotificationLinkAction, G_VARIANT_TYPE_STRING));
  connections_.connect(linked.get(), "activate",
                       G_CALLBACK(+[](GSimpleAction*, GVariant* link, gpointer self) {
                         guarded("notification click", [&] {
                           // The link is copied, since the variant belongs to the signal emission.
                           static_cast<AppDelegate*>(self)->notificationClicked(
                               std::string(g_variant_get_string(link, nullptr)));
                         });
                       }),
                       this);
  // The action map keeps its own reference, so both actions outlive the local pointers.
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(clicked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(linked.get()));
}

void AppDelegate::buildMenu() {
  // Every item of the menu table runs an application action, so that it works whichever window
  // is active, and stays enabled with no window open.
  for (const Menu& menu : mainMenu()) {
    for (const MenuItem& item : menu.items) {
      if (item.isSeparator()) continue;
      // The action map wants the bare name, while a menu refers to it with the group in front:
      // "app.quit" becomes "quit". Each item that is not a separator must therefore start with
      // "app."; the prefix is cut by length without a check, and substr throws on a shorter text.
      std::string name(item.gtkAction.substr(std::string_view("app.").size()));
      auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
      // All menu items share this handler, and the action's name tells runStandardAction which one
      // was chosen. A new item in the table needs a branch of the same name there, or choosing it
      // does nothing.
      connections_.connect(action.get(), "activate",
                           G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer self) {
                             guarded("menu command", [&] {
                               static_cast<AppDelegate*>(self)->runStandardAction(
                                   g_action_get_name(G_ACTION(action)));
                             });
                           }),
                           this);
      g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
    }
  }
  installMenuBar(application_);
}

namespace {

// The text field that has the keyboard focus in the active window, if one has.
GtkWidget* focusedTextField(GtkApplication* application) {
  GtkWindow* window = gtk_application_get_active_window(application);
  // The search starts at the focused widget and climbs through its parents. Meeting a web view
  // ends it, because the focus is then inside a page and editFocused must use the page's command.
  // With no active window the loop never starts.
  for (GtkWidget* widget = window ? gtk_window_get_focus(window) : nullptr; widget;
       widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_EDITABLE(widget)) return widget;
    if (WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  }
  return nullptr;
}

}  // namespace

// The two arguments name the same edit in two vocabularies: webCommand is WebKit's editing
// command, textAction the action of a GTK text widget. With neither a text field nor an active
// mail window the command is dropped.
void AppDelegate::editFocused(const char* webCommand, const char* textAction) {
  // A text field of the program's own (the server dialog's, say) takes the command; otherwise the
  // active mail window's page does. While a menu is open the page has lent its focus to the menu
  // bar, so the page is found through its window, not through the focus.
  if (GtkWidget* field = focusedTextField(application_)) {
    gtk_widget_activate_action(field, textAction, nullptr);
  } else if (std::shared_ptr<MailWindowController> controller = keyController()) {
    webkit_web_view_execute_editing_command(controller->web(), webCommand);
  }
}

// Takes the name without "app.". The program keeps running with no window open, so active may be
// null and each branch that uses it tests it first. An unknown name falls through without effect.
void AppDelegate::runStandardAction(std::string_view action) {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (action == "about") {
    GtkWidget* about = gtk_about_dialog_new();
    // This makes the about window one of the application's windows, so it can become the active
    // one; "close-window" then closes it, and keyController finds no mail window.
    gtk_window_set_application(GTK_WINDOW(about), application_);
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), "Tarnu Mail");
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), launchConstants().appVersion.c_str());
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about),
                                        std::string(kApplicationId).c_str());
    gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about),
                                  "Your mail server's web client, at home on the desktop.");
    if (active) gtk_window_set_transient_for(GTK_WINDOW(about), active);
    gtk_window_present(GTK_WINDOW(about));
  } else if (action == "settings") {
    showSettings();
  } else if (action == "hide") {
    for (const auto& controller : windows)
      if (GtkWindow* window = controller->window()) gtk_window_minimize(window);
  } else if (action == "hide-others") {
    // There are no other applications to hide on this desktop; the item stays, doing nothing.
  } else if (action == "show-all") {
    for (const auto& controller : windows) controller->showWindow();
  } else if (action == "quit") {
    // Quitting ends the main loop in spite of the hold taken at startup, and the windows are not
    // asked to close. The shutdown signal follows and clears them.
    g_application_quit(G_APPLICATION(application_));
  } else if (action == "compose") {
    compose();
  } else if (action == "close-window") {
    // Asks the window to close the way its title bar button does, so its close handling still
    // runs.
    if (active) gtk_window_close(active);
  } else if (action == "undo") {
    editFocused(WEBKIT_EDITING_COMMAND_UNDO, "text.undo");
  } else if (action == "redo") {
    editFocused(WEBKIT_EDITING_COMMAND_REDO, "text.redo");
  } else if (action == "cut") {
    editFocused(WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut");
  } else if (action == "copy") {
    editFocused(WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy");
  } else if (action == "paste") {
    editFocused(WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste");
  } else if (action == "select-all") {
    editFocused(WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all");
  } else if (action == "reload") {
    reload();
  } else if (action == "zoom-reset") {
    zoomReset();
  } else if (action == "zoom-in") {
    zoomIn();
  } else if (action == "zoom-out") {
    zoomOut();
  } else if (action == "open-in-browser") {
    openInBrowser();
  } else if (action == "full-screen") {
    if (active) {
      // The state is read from the window each time, so the command also reverses a change made
      // through the window manager. The same goes for "zoom-window" below.
      if (gtk_window_is_fullscreen(active)) {
        gtk_window_unfullscreen(active);
      } else {
        gtk_window_fullscreen(active);
      }
    }
  } else if (action == "minimize") {
    if (active) gtk_window_minimize(active);
  } else if (action == "zoom-window") {
    if (active) {
      if (gtk_window_is_maximized(active)) {
        gtk_window_unmaximize(active);
      } else {
        gtk_window_maximize(active);
      }
    }
  } else if (action == "contact-support") {
    openHelp();
  }
}

// Null also when the active window is not a mail window, such as the about window. Callers must
// decide what that means: compose falls back to the main window, while reload and openInBrowser do
// nothing.
std::shared_ptr<MailWindowController> AppDelegate::keyController() const {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return nullptr;
  for (const auto& controller : windows)
    if (controller->window() == active) return controller;
  return nullptr;
}

void AppDelegate::compose() {
  std::shared_ptr<MailWindowController> controller = keyController();
  if (!controller) controller = main();
  if (controller) controller->loadHome(kComposePath);
}

void AppDelegate::reload() {
  if (std::shared_ptr<MailWindowController> controller = keyController())
    webkit_web_view_reload(controller->web());
}

// Steps from the saved zoom, not from the level of one page, so all windows move together.
void AppDelegate::zoomIn() {
  setZoom(zoomedIn(Settings::zoom()));
}

void AppDelegate::zoomOut() {
  setZoom(zoomedOut(Settings::zoom()));
}

void AppDelegate::zoomReset() {
  setZoom(kZoomReset);
}

// The value is read back from Settings after it is stored, so the windows show the same zoom that
// the next zoomIn or zoomOut starts from.
void AppDelegate::setZoom(double zoom) {
  Settings::setZoom(zoom);
  for (const auto& controller : windows)
    webkit_web_view_set_zoom_level(controller->web(), Settings::zoom());
}

void AppDelegate::openHelp() {
  openElsewhere(supportUrl(TARNU_SUPPORT_ADDRESS));
}

void AppDelegate::openInBrowser() {
  std::shared_ptr<MailWindowController> controller = keyController();
  if (!controller) return;
  const char* uri = webkit_web_view_get_uri(controller->web());
  // The URI is null or empty while the view has loaded nothing.
  if (uri && *uri) openElsewhere(uri);
}

// launched_ is shared with open: whichever signal comes first opens the first window, and later
// ones reuse what is there.
void AppDelegate::activate() {
  if (!launched_) {
    launched_ = true;
    openMainWindow();
    return;
  }
  // A later activation is the launcher clicked again or a second start: bring a window forward,
  // or open one when none is open.
  for (const std::shared_ptr<MailWindowController>& controller : windows) {
    GtkWindow* window = controller->window();
    // A window that is not mapped is not on the screen, so it does not count as one to bring
    // forward.
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // GTK keeps the minimized state on the toplevel surface, not on the window widget.
    bool minimized = surface && GDK_IS_TOPLEVEL(surface) &&
                     (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    if (!minimized) {
      GtkWindow* active = gtk_application_get_active_window(application_);
      // The loop only finds out whether some window is on show. The one raised is preferably the
      // active window, so the user returns to the one used last and not to the oldest.
      gtk_window_present(active ? active : window);
      return;
    }
  }
  // Reached when windows are open but each is minimized or unmapped: the oldest one is brought
  // back.
  if (std::shared_ptr<MailWindowController> first = main()) {
    first->showWindow();
    return;
  }
  openMainWindow();
}

std::shared_ptr<MailWindowController> AppDelegate::openMainWindow() {
  // weak_from_this works only while a shared pointer owns this object. The weak pointer also
  // avoids a cycle, since the list below already owns the controller.
  auto controller = std::make_shared<MailWindowController>(weak_from_this(), std::nullopt, nullptr,
                                                           /*isMain=*/true);
  // Listed before it is shown, so that anything called back while the window comes up can already
  // find it through main or keyController.
  windows.push_back(controller);
  controller->showWindow();
  return controller;
}

// A URL of another scheme still brings up the first window at launch, but is then passed over.
void AppDelegate::open(const std::vector<std::string>& urls) {
  // Started to open a URL: the program comes up as it does at launch, then opens it.
  if (!launched_) {
    launched_ = true;
    openMainWindow();
  }
  for (const std::string& url : urls) {
    // The scheme as handed over, letter case kept: "MAILTO:" is not a mail link here.
    if (schemeOf(url) != kMailScheme) continue;
    // All windows may have been closed since launch. The test stands inside the loop, so a window
    // is opened only when a mail link needs one, and the next link reuses it.
    if (windows.empty()) openMainWindow();
    std::shared_ptr<MailWindowController> first = main();
    first->loadHome(mailLinkRoute(url));
    first->showWindow();
  }
}

void AppDelegate::showSettings() {
  // serverDialog_ does not keep the dialog alive; once it is gone lock gives nothing and a new one
  // is built. This keeps a second dialog from opening over the first.
  if (GObjectPtr<GtkWindow> open = serverDialog_.lock()) {
    gtk_window_present(open.get());
    return;
  }
  // The dialog blocks the whole program until it is answered.
  std::vector<GtkWindow*> blocked;
  for (const std::shared_ptr<MailWindowController>& controller : windows)
    if (GtkWindow* window = controller->window()) blocked.push_back(window);
  GtkWindow* dialog = showServerDialog(
      gtk_application_get_active_window(application_), Settings::server(), blocked,
      [weak = weak_from_this()](const std::string& text) {
        std::string server = normalise(text);
        // Text that normalises to nothing leaves the saved server and the open pages as they were.
        if (server.empty()) return;
        // Stored before the weak pointer is tested, so the choice is kept even when the delegate
        // has gone in the meantime.
        Settings::setServer(server);
        std::shared_ptr<AppDelegate> self = weak.lock();
        if (!self) return;
        // Every open page still comes from the server used before, so each window goes to the
        // start page.
        for (const std::shared_ptr<MailWindowController>& controller : self->windows) {
          controller->loadHome("/");
          controller->updateChrome();
        }
      });
  serverDialog_.set(dialog);
}

void AppDelegate::openElsewhere(const std::string& url) {
  // openHelp and openInBrowser both end here, so this one test covers every address this class
  // hands to another program.
  if (!mayOpenElsewhere(url)) return;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the context stays null, which the launch call accepts. With one, it lets the
  // desktop tie the new window to this launch.
  auto context = GObjectPtr<GdkAppLaunchContext>::adopt(
      display ? gdk_display_get_app_launch_context(display) : nullptr);
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          nullptr, nullptr);
}

void AppDelegate::shutdown() {
  // Windows still open at quit are taken down with the application; their state was saved as it
  // changed.
  windows.clear();
  notifications_.reset();
}

void AppDelegate::windowWillClose(MailWindowController& controller) {
  auto closing = std::find_if(windows.begin(), windows.end(),
                              [&](const auto& entry) { return entry.get() == &controller; });
  // A window that has already left the list, for instance on a second call, is ignored.
  if (closing == windows.end()) return;
  // The controller is released once the window's close has run its course, not inside it.
  auto* keep = new std::shared_ptr<MailWindowController>(*closing);
  // The copy above has to come first: erasing invalidates the iterator and could drop the last
  // reference. From here on main, keyController and the loops over the windows no longer see the
  // closing one.
  windows.erase(closing);
  // The callback itself does nothing; the reference is dropped by the destroy function. GLib calls
  // that when the source is removed, even if it never ran, so the controller is released either
  // way.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, keep,
      +[](gpointer kept) { delete static_cast<std::shared_ptr<MailWindowController>*>(kept); });
}

void AppDelegate::webDidFinish(MailWindowController& controller) {
  if (!testScript || testStarted) return;
  std::shared_ptr<MailWindowController> first = main();
  // Only the main window's page gets the script; page loads in other windows do not start the
  // test.
  if (!first || first.get() != &controller) return;
  // Set before the script runs, so a reload or navigation that the script causes does not inject
  // it a second time.
  testStarted = true;
  std::string injection = testInjection(*testScript);
  webkit_web_view_evaluate_javascript(controller.web(), injection.c_str(),
                                      static_cast<gssize>(injection.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void AppDelegate::testFinished(const std::string& text) {
  // Only a run started with --run-test and its two paths ends this way; otherwise any page could
  // close the user's mail program.
  if (!testOut) return;
  // The file is replaced by renaming a finished temporary one, so a program waiting for it does
  // not read half a result. The length is passed along, so a NUL in the text does not cut it.
  g_file_set_contents(testOut->c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
  // The timer holds the application and not this object, so it does not depend on the delegate's
  // lifetime. It fires once, 1000 ms later.
  g_timeout_add(
      kQuitDelayMilliseconds,
      +[](gpointer application) -> gboolean {
        g_application_quit(G_APPLICATION(application));
        return G_SOURCE_REMOVE;
      },
      application_);
}

// Views are compared by pointer. A download whose view belongs to no listed window, because that
// window has just closed for example, is not handled here.
void AppDelegate::downloadStarted(WebKitDownload* download) {
  // A download belongs to the window whose page started it.
  WebKitWebView* web = webkit_download_get_web_view(download);
  for (const std::shared_ptr<MailWindowController>& controller : windows) {
    if (controller->web() == web) {
      controller->handleDownload(download);
      return;
    }
  }
}

void AppDelegate::notify(const std::string& title, const std::string& body,
                         const std::optional<std::string>& link) {
  // The pointer is null before startup and again after shutdown, and a notification sent then is
  // dropped.
  if (notifications_) notifications_->send(title, body, link);
}

// Unlike open, this creates no window: with the last mail window closed, the link is dropped and
// the click is treated as one without a link.
void AppDelegate::notificationClicked(const std::optional<std::string>& link) {
  std::shared_ptr<MailWindowController> first = main();
  if (link && first) {
    first->loadHome(routeForNotificationLink(*link));
    first->showWindow();
    return;
  }
  // Without a link (or a window for it) the click only brings the program forward.
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_present(active);
}

void AppDelegate::setBadge(const std::optional<std::string>& label) {
  publishLauncherBadge(G_APPLICATION(application_), label);
}

}  // namespace tarnu
