// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mail_window_controller_gtk.h"

#include <vector>

#include "harness/test_run_gtk.h"
#include "navigation/certificate_page.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/i18n.h"
#include "support/modal_gtk.h"
#include "support/startup_trace.h"
#include "support/url_text.h"
#include "window/chrome.h"
#include "window/command_actions_gtk.h"
#include "window/launcher_badge_gtk.h"
#include "window/print_gtk.h"

namespace tarnu {

namespace {

constexpr int kDefaultWidth = 1320;
constexpr int kDefaultHeight = 860;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 520;
// The mouse button that goes back, as browsers on the desktop read it.
constexpr guint kBackMouseButton = 8;
constexpr const char* kMenuBarName = N_("Main Menu");

// GTK builds the window's menu bar itself and leaves it without a name, so that a screen reader
// reads out its class name.
void nameMenuBar(GtkWidget* window) {
  for (GtkWidget* child = gtk_widget_get_first_child(window); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER_MENU_BAR(child))
      gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     _(kMenuBarName), -1);
  }
}

}  // namespace

MailWindowController::MailWindowController(WindowHost& host, EngineShell& engine,
                                           WebKitWebView* opener)
    : MailWindowController(host, engine, opener, std::nullopt) {}

MailWindowController::MailWindowController(WindowHost& host, EngineShell& engine,
                                           const std::string& url)
    : MailWindowController(host, engine, nullptr, url) {}

MailWindowController::MailWindowController(WindowHost& host, EngineShell& engine,
                                           WebKitWebView* opener,
                                           const std::optional<std::string>& startUrl)
    : host_(host), engine_(engine), settings_(engine.settings()), isPopup_(opener != nullptr) {
  if (opener) {
    // The pop-up is built on what the opener's engine supplies: its settings and content manager,
    // and the opener itself as related view, so that both share one web process.
    web_ = GObjectPtr<WebKitWebView>::refSink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                     webkit_web_view_get_settings(opener), "user-content-manager",
                                     webkit_web_view_get_user_content_manager(opener), nullptr)));
  } else {
    web_ = engine_.newWebView();
  }
  webkit_web_view_set_zoom_level(web_.get(), settings_.zoom());
  health_ = std::make_unique<PageHealth>(web_.get(), settings_);
  NavigationEffects& effects = *this;
  navigation_ = std::make_unique<Navigation>(web_.get(), settings_, effects);
  permissions_ = std::make_unique<PagePermissions>(web_.get(), settings_);
  webClient_ = std::make_unique<WebClient>(web_.get(), settings_, engine_.clientState());

  buildWindow();
  if (startupTraceEnabled()) trace_ = std::make_unique<WindowTrace>(window_.get(), web_.get());
  addWindowCommands();
  connectSignals();
  settingsObservation_ =
      settings_.observe([this](const SettingsChange& change) { settingsChanged(change); });

  // A pop-up's page is loaded by the engine into the view it asked for; loading it here as well
  // would start it twice and cut the page off from its opener. A first window is built and shown
  // at once; its page is asked for once the engine has the kept session cookies back, so that the
  // user stays signed in.
  if (!isPopup_) {
    engine_.whenReady([this, alive = std::weak_ptr<bool>(alive_), startUrl] {
      if (!alive.lock()) return;
      if (!startUrl) {
        loadHome("/");
      } else if (isValidUrl(*startUrl)) {
        if (trace_) trace_->trace("load-requested");
        webkit_web_view_load_uri(web_.get(), startUrl->c_str());
      }
    });
  }
  updateChrome();
}

MailWindowController::~MailWindowController() {
  connections_.disconnectAll();
  settingsObservation_.reset();
  dialogs_->closeAll();
  engine_.forgetView(web_.get());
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
  title_ = GTK_LABEL(title);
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

  dialogs_ = std::make_unique<PageDialogs>(
      web_.get(), [this] { return this->window(); }, [this] { return host_.otherWindows(*this); });
  closing_ = std::make_unique<PageClosing>(
      web_.get(), *dialogs_, [this] { return this->window(); },
      [this] {
        // The page closes its own window, as a compose pop-up does once its message is sent.
        closeConfirmed_ = true;
        if (GtkWindow* window = this->window()) gtk_window_close(window);
      });
  if (!isPopup_) windowState_ = std::make_unique<WindowState>(window_.get(), settings_);
}

GtkWidget* MailWindowController::buildToolbarButton(Command command) {
  const CommandRow& row = commandRow(command);
  GtkWidget* button = gtk_button_new_from_icon_name(std::string(row.iconName).c_str());
  gtk_widget_set_tooltip_text(button,
                              toolTipWithKey(translated(row.toolTip), keyLabel(command)).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translated(row.accessibleLabel), -1);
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
  contextMenu_ = std::make_unique<ContextMenu>(web_.get(), window_.get(), settings_, effects,
                                               G_ACTION_MAP(window_.get()));
}

void MailWindowController::connectSignals() {
  WebKitWebView* web = web_.get();
  connections_.connect<&MailWindowController::onTitleChanged>(web, "notify::title", this);
  connections_.connect<&MailWindowController::onLoadChanged>(web, "load-changed", this);
  connections_.connect<&MailWindowController::onUserMessage>(web, "user-message-received", this);
  connections_.connect<&MailWindowController::onShowNotification>(web, "show-notification", this);
  connections_.connect<&MailWindowController::onPrint>(web, "print", this);
  connections_.connect<&MailWindowController::onBackButton>(backButton_, "pressed", this);
  connections_.connect<&MailWindowController::onCloseRequest>(window_.get(), "close-request", this);
  connections_.connect<&MailWindowController::onRealize>(window_.get(), "realize", this);
}

void MailWindowController::settingsChanged(const SettingsChange& change) {
  if (change.zoom) webkit_web_view_set_zoom_level(web_.get(), settings_.zoom());
  if (change.server) updateChrome();
}

void MailWindowController::later(std::function<void(MailWindowController&)> work) {
  runLater([weak = weak_from_this(), work = std::move(work)] {
    if (std::shared_ptr<MailWindowController> controller = weak.lock()) work(*controller);
  });
}

void MailWindowController::onRealize() {
  nameMenuBar(GTK_WIDGET(window_.get()));
}

void MailWindowController::showWindow() {
  if (GtkWindow* window = this->window()) gtk_window_present(window);
}

void MailWindowController::loadHome(std::string_view path) {
  std::string url = settings_.server() + "/#" + std::string(path);
  if (!isValidUrl(url)) return;
  if (trace_) trace_->trace("load-requested");
  webkit_web_view_load_uri(web_.get(), url.c_str());
}

void MailWindowController::updateChrome() {
  const char* pageTitle = webkit_web_view_get_title(web_.get());
  std::string title = pageTitle ? pageTitle : "";
  if (GtkWindow* window = this->window()) {
    std::string windowTitle = windowTitleFor(host_.accountLabel());
    gtk_window_set_title(window, windowTitle.c_str());
    gtk_label_set_text(title_, windowTitle.c_str());
    std::string subtitle = webClient_->subtitle(title);
    gtk_label_set_text(subtitle_, subtitle.c_str());
    // A screen reader names the page as the subtitle does, rather than by the view's class name.
    std::string pageName = subtitle.empty() ? windowTitle : subtitle;
    gtk_accessible_update_property(GTK_ACCESSIBLE(web_.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   pageName.c_str(), -1);
  }
  updateBackCommand();
  publishLauncherBadge(G_APPLICATION(host_.application()), webClient_->badge(title));
}

void MailWindowController::compose(std::string_view mailtoUrl) {
  // Where the compose screen is depends on the web client, which its page tells once it has
  // loaded: until then the link waits, and the page is not left for a route it may not know.
  if (!webClient_->knowsProfile() && webkit_web_view_is_loading(web_.get())) {
    pendingCompose_ = std::string(mailtoUrl);
    return;
  }
  pendingCompose_.reset();
  ComposeWindow where = ComposeWindow::Current;
  std::optional<std::string> address = webClient_->composeAddress(mailtoUrl, &where);
  if (!address) {
    // A client that has not said yet where its compose screen is gets the mail-link route.
    loadHome(mailLinkRoute(mailtoUrl));
    return;
  }
  if (where == ComposeWindow::New) {
    auto window = std::make_shared<MailWindowController>(host_, engine_, *address);
    host_.addWindow(window);
    window->showWindow();
    return;
  }
  webkit_web_view_load_uri(web_.get(), address->c_str());
}

void MailWindowController::updateBackCommand() {
  GAction* back =
      g_action_map_lookup_action(G_ACTION_MAP(window_.get()), commandRow(Command::Back).name);
  if (back)
    g_simple_action_set_enabled(G_SIMPLE_ACTION(back), webkit_web_view_can_go_back(web_.get()));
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
  if (uri && *uri) tarnu::openElsewhere(uri);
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
  // A page that loaded without saying which web client it is is none the program knows.
  if (event == WEBKIT_LOAD_FINISHED && pendingCompose_) {
    std::string mailto = *pendingCompose_;
    pendingCompose_.reset();
    later([mailto](MailWindowController& controller) {
      if (!controller.webClient_->knowsProfile()) {
        controller.loadHome(mailLinkRoute(mailto));
      } else {
        controller.compose(mailto);
      }
    });
  }
  // The engine reports a failed load as finished too; only a load that did not fail is a page.
  if (event != WEBKIT_LOAD_FINISHED || navigation_->loadFailed()) return;
  updateChrome();
  if (TestRun* run = engine_.testRun(); run && host_.isFirstWindow(*this))
    run->firstWindowLoaded(web_.get());
}

bool MailWindowController::onUserMessage(WebKitUserMessage* message) {
  return deliverUserMessage(message, *this);
}

bool MailWindowController::onShowNotification(WebKitNotification* notification) {
  engine_.notifications().show(notification, [weak = weak_from_this()] {
    if (std::shared_ptr<MailWindowController> controller = weak.lock()) controller->showWindow();
  });
  return true;
}

bool MailWindowController::onPrint(WebKitPrintOperation* operation) {
  // The page's own print, for this window. Nothing of the controller is used once the dialog has
  // been answered: a pop-up may have closed meanwhile.
  runPrintDialog(web_.get(), operation, window());
  return true;
}

void MailWindowController::onBackButton(int, double, double) {
  gtk_gesture_set_state(backButton_, GTK_EVENT_SEQUENCE_CLAIMED);
  gtk_widget_activate_action(GTK_WIDGET(window_.get()),
                             qualifiedActionName(commandRow(Command::Back)).c_str(), nullptr);
}

bool MailWindowController::onCloseRequest() {
  if (windowState_) windowState_->save();
  if (!isPopup_ && host_.hidesOnClose(*this)) {
    // The page goes on running, and its notifications keep arriving; showing the window again
    // brings back the same page without loading it anew.
    gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    return true;  // the window stays
  }
  if (!closeConfirmed_) {
    // The page is asked first; the window closes once it may.
    askToDiscard([weak = weak_from_this()](bool mayGo) {
      std::shared_ptr<MailWindowController> self = weak.lock();
      if (!self || !mayGo) return;
      // The answer may come at once, inside this close request: the window closes after it.
      self->later([](MailWindowController& controller) {
        controller.closeConfirmed_ = true;
        if (GtkWindow* window = controller.window()) gtk_window_close(window);
      });
    });
    return true;  // the window stays, for now
  }
  closed_ = true;
  host_.windowWillClose(*this);
  return false;  // the window closes
}

void MailWindowController::askToDiscard(std::function<void(bool)> answer) {
  closing_->ask(std::move(answer));
}

// What the page posts.

void MailWindowController::pageNotification(const NotifyMessage& message) {
  engine_.notifications().send(message.title, message.body, message.link);
}

void MailWindowController::pageTestResult(const TestResultMessage& message) {
  // Only a run started with --run-test and its two paths ends this way; otherwise any page could
  // close the user's mail program.
  if (TestRun* run = engine_.testRun()) run->finish(message.text);
}

void MailWindowController::pageSnapshot(const SnapshotMessage& message) {
  TestRun* run = engine_.testRun();
  if (run && window()) run->snapshot(window(), web_.get(), message.name);
}

void MailWindowController::pageTestLog(const TestLogMessage& message) {
  writeLogLine(message.line);
}

void MailWindowController::pageReport(const PageReport& report) {
  webClient_->report(report);
  updateChrome();
  if (pendingCompose_ && std::holds_alternative<ClientMessage>(report)) {
    std::string mailto = *pendingCompose_;
    later([mailto](MailWindowController& controller) { controller.compose(mailto); });
  }
}

// What the navigation rules ask for, carried out once the engine has its answer.

void MailWindowController::showSettings() {
  later([](MailWindowController& controller) { controller.host_.showSettings(); });
}

void MailWindowController::openMailLink(const std::string& route) {
  later([route](MailWindowController& controller) {
    if (std::optional<std::string> mailto = mailtoOfRoute(route)) {
      controller.compose(*mailto);
    } else {
      controller.loadHome(route);
    }
  });
}

void MailWindowController::openElsewhere(const std::string& url) {
  later([url](MailWindowController&) { tarnu::openElsewhere(url); });
}

void MailWindowController::showOfflinePage() {
  later([](MailWindowController& controller) {
    tarnu::showOfflinePage(controller.web_.get(), controller.settings_.server());
  });
}

void MailWindowController::trustCertificate() {
  later([](MailWindowController& controller) {
    const RefusedCertificate* refused = controller.navigation_->refusedCertificate();
    if (!refused || !controller.window()) return;
    std::string host = readableHost(refused->host);
    // Translators: %s is the server's host name, such as mail.example.org.
    const char* questionFormat = _("Trust the certificate of %s?");
    std::string question = takeString(g_strdup_printf(questionFormat, host.c_str()));
    GByteArray* der = nullptr;
    g_object_get(refused->certificate.get(), "certificate", &der, nullptr);
    std::string fingerprint = der ? certificateFingerprint(std::string_view(
                                        reinterpret_cast<const char*>(der->data), der->len))
                                  : "";
    if (der) g_byte_array_unref(der);
    const char* explanationFormat =
        // Translators: %s is the certificate's fingerprint, pairs of hexadecimal digits joined by
        // colons.
        _("Tarnu Mail will load the server with exactly this certificate from now on, without "
          "asking. Trust it only if you know it is your server's own: its SHA-256 fingerprint is "
          "%s.");
    std::string explanation = takeString(g_strdup_printf(explanationFormat, fingerprint.c_str()));
    ask(controller.window(), question.c_str(), explanation.c_str(),
        {{_("Cancel"), GTK_RESPONSE_CANCEL}, {_("Trust Certificate"), GTK_RESPONSE_ACCEPT}},
        [weak = controller.weak_from_this(), uri = refused->uri, host = refused->host,
         certificate = refused->certificate](int response) {
          std::shared_ptr<MailWindowController> self = weak.lock();
          if (!self || response != GTK_RESPONSE_ACCEPT) return;
          self->engine_.trustCertificate(host, certificate.get());
          webkit_web_view_load_uri(self->web_.get(), uri.c_str());
        });
  });
}

WebKitWebView* MailWindowController::openPopup() {
  auto popup = std::make_shared<MailWindowController>(host_, engine_, web_.get());
  host_.addWindow(popup);
  popup->showWindow();
  // The engine borrows the view; the pop-up's controller owns it.
  return popup->web();
}

}  // namespace tarnu
