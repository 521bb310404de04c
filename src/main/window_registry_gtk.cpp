// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/window_registry_gtk.h"

#include <algorithm>

#include "bridge/notification_route.h"
#include "main/background.h"
#include "support/callbacks.h"
#include "support/gobject_ptr.h"
#include "window/command_actions_gtk.h"
#include "window/command_table.h"

namespace tarnu {

WindowRegistry::WindowRegistry(GtkApplication* application, EngineShell& engine,
                               std::function<void()> showSettings,
                               std::function<std::string()> accountLabel)
    : application_(application),
      engine_(engine),
      showSettings_(std::move(showSettings)),
      accountLabel_(std::move(accountLabel)) {
  // The still-running notice's click opens a window, as starting the program again does.
  auto reopen =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kStillRunningClickedAction, nullptr));
  connections_.connect<&WindowRegistry::onStillRunningClicked>(reopen.get(), "activate", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(reopen.get()));
}

WindowRegistry::~WindowRegistry() {
  connections_.disconnectAll();
  windows_.clear();
}

void WindowRegistry::closeAll() {
  windows_.clear();
}

void WindowRegistry::askEveryWindow(std::function<void()> then) {
  std::vector<std::weak_ptr<MailWindowController>> all(windows_.begin(), windows_.end());
  askFrom(std::move(all), std::move(then));
}

void WindowRegistry::askFrom(std::vector<std::weak_ptr<MailWindowController>> left,
                             std::function<void()> then) {
  // One window at a time, oldest first, so that each question stands over its own window.
  while (!left.empty() && left.front().expired()) left.erase(left.begin());
  if (left.empty()) {
    then();
    return;
  }
  std::shared_ptr<MailWindowController> next = left.front().lock();
  left.erase(left.begin());
  if (GtkWindow* window = next->window(); window && gtk_widget_get_visible(GTK_WIDGET(window)))
    gtk_window_present(window);
  next->askToDiscard([this, left = std::move(left), then = std::move(then)](bool mayGo) mutable {
    if (mayGo) askFrom(std::move(left), std::move(then));
  });
}

std::shared_ptr<MailWindowController> WindowRegistry::openMainWindow() {
  auto controller = std::make_shared<MailWindowController>(*this, engine_);
  windows_.push_back(controller);
  controller->showWindow();
  return controller;
}

void WindowRegistry::openMainWindowOutOfSight() {
  windows_.push_back(std::make_shared<MailWindowController>(*this, engine_));
}

std::shared_ptr<MailWindowController> WindowRegistry::openServerPage(const std::string& url) {
  auto controller = std::make_shared<MailWindowController>(*this, engine_, url);
  windows_.push_back(controller);
  controller->showWindow();
  return controller;
}

void WindowRegistry::composeInFirstWindow(std::string_view mailtoUrl) {
  if (windows_.empty()) openMainWindow();
  std::shared_ptr<MailWindowController> first = firstWindow();
  first->compose(mailtoUrl);
  first->showWindow();
}

void WindowRegistry::bringForward() {
  // A window that can be seen comes forward; else one kept out of sight is shown again; else
  // one is opened.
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

void WindowRegistry::notificationClicked(const std::optional<std::string>& link) {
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

void WindowRegistry::sendAllHome() {
  for (const std::shared_ptr<MailWindowController>& controller : windows_) {
    controller->loadHome("/");
    controller->updateChrome();
  }
}

void WindowRegistry::addWindow(std::shared_ptr<MailWindowController> controller) {
  windows_.push_back(std::move(controller));
}

bool WindowRegistry::hidesOnClose(const MailWindowController& controller) {
  return engine_.settings().background() && isFirstWindow(controller);
}

void WindowRegistry::windowWillClose(MailWindowController& controller) {
  auto closing = std::find_if(windows_.begin(), windows_.end(),
                              [&](const auto& entry) { return entry.get() == &controller; });
  if (closing == windows_.end()) return;
  // The controller is released once the window's close has run its course, not inside it.
  std::shared_ptr<MailWindowController> kept = *closing;
  windows_.erase(closing);
  runLater([kept] {}, G_PRIORITY_DEFAULT_IDLE);
  if (!windows_.empty()) return;
  sayStillRunning();
  // With no window and nothing running out of sight, the engine's processes would only hold
  // memory: they end once the controller above is gone, and the next window starts them again.
  if (!engine_.settings().background()) {
    runLater(
        [alive = std::weak_ptr<bool>(alive_), this] {
          if (alive.lock() && windows_.empty()) engine_.sleep();
        },
        G_PRIORITY_DEFAULT_IDLE);
  }
}

void WindowRegistry::sayStillRunning() {
  // Closing the last window leaves the program running, as a mail program on the desktop does; a
  // process with no window and no page would be invisible, so the first such close says so.
  if (std::exchange(saidStillRunning_, true)) return;
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(_(kStillRunningTitle)));
  g_notification_set_body(notification.get(), _(kStillRunningBody));
  std::string reopen = std::string("app.") + kStillRunningClickedAction;
  g_notification_set_default_action(notification.get(), reopen.c_str());
  g_notification_add_button(notification.get(), _(kStillRunningQuitLabel),
                            qualifiedActionName(commandRow(Command::Quit)).c_str());
  g_application_send_notification(G_APPLICATION(application_), kStillRunningNotificationId,
                                  notification.get());
}

void WindowRegistry::onStillRunningClicked(GVariant*) {
  g_application_activate(G_APPLICATION(application_));
}

std::vector<GtkWindow*> WindowRegistry::otherWindows(const MailWindowController& controller) {
  std::vector<GtkWindow*> others;
  for (const std::shared_ptr<MailWindowController>& other : windows_)
    if (other.get() != &controller && other->window()) others.push_back(other->window());
  return others;
}

bool WindowRegistry::isFirstWindow(const MailWindowController& controller) {
  return !windows_.empty() && windows_.front().get() == &controller;
}

std::shared_ptr<MailWindowController> WindowRegistry::firstWindow() const {
  return windows_.empty() ? nullptr : windows_.front();
}

std::shared_ptr<MailWindowController> WindowRegistry::activeController() const {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return nullptr;
  for (const auto& controller : windows_)
    if (controller->window() == active) return controller;
  return nullptr;
}

std::shared_ptr<MailWindowController> WindowRegistry::activeOrFirst() const {
  std::shared_ptr<MailWindowController> controller = activeController();
  return controller ? controller : firstWindow();
}

}  // namespace tarnu
