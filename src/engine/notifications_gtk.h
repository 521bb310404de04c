// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every desktop notification of the program, through GNotification, so that the desktop
// attributes each to the program: the page bridge's, those of the standard Web Notification API,
// and the program's own ("Download complete"). Posting, replacing, withdrawing and clicks all
// happen here.
//
// A bridge or program notification has a fresh random id. A click runs the application's
// "notification-link" action with the notification's link as its target, or
// "notification-clicked" for a notification without a link. Both are exported on the bus with the
// application's actions, whose parameters must be D-Bus types, so a missing link cannot be a
// maybe-typed target.
//
// A Web Notification goes out with the page's title and body as literal text; one with the tag of
// an earlier one replaces it. A click brings the window of the page that raised it forward and
// tells the engine, so that the page's own onclick runs; a notification the page closes is
// withdrawn.
//
// With notifications turned off in the settings, none of these reaches the desktop.

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

inline constexpr const char* kNotificationClickedAction = "notification-clicked";
inline constexpr const char* kNotificationLinkAction = "notification-link";
inline constexpr const char* kWebNotificationAction = "web-notification-clicked";
// How many notifications of the Web Notification API are remembered for their clicks.
inline constexpr size_t kShownLimit = 64;

class Notifications {
 public:
  // What a click on a bridge or program notification opens: `link`, a notification link of the
  // web client, or nothing but the program itself.
  using LinkClicked = std::function<void(const std::optional<std::string>& link)>;

  // Adds the click actions to `application`; `settings` say whether notifications are on.
  Notifications(GApplication* application, const Settings& settings, LinkClicked clicked);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Raises a desktop notification; a click on it opens `link`, a route, in the first window.
  void send(const std::string& title, const std::string& body,
            const std::optional<std::string>& link);
  // Raises `notification`, of the Web Notification API; `present` brings its page's window
  // forward, if it is still there.
  void show(WebKitNotification* notification, std::function<void()> present);

 private:
  class Shown {
   public:
    Shown(Notifications& owner, std::string id, WebKitNotification* notification,
          std::function<void()> present);
    ~Shown();
    void click();

   private:
    void onClosed();

    Notifications& owner_;
    std::string id_;
    GObjectPtr<WebKitNotification> notification_;
    std::function<void()> present_;
    SignalConnections connections_;
  };

  static void onCapabilities(GObject* source, GAsyncResult* result, gpointer self);
  void probe(GDBusConnection* connection);
  GObjectPtr<GNotification> build(const std::string& title, const std::string& body);
  void addActions();
  void onClicked(GVariant* parameter);
  void onLinkClicked(GVariant* link);
  void onWebNotificationClicked(GVariant* id);
  void webNotificationClosed(std::string id);

  GApplication* application_;
  const Settings& settings_;
  LinkClicked clicked_;
  std::map<std::string, std::unique_ptr<Shown>> shown_;
  // The ids of shown_, oldest first. GNotification never says when the desktop closed one, so
  // beyond kShownLimit the oldest is forgotten: its click then only brings the program forward.
  std::deque<std::string> shownOrder_;
  // Work that runs later holds this weakly, and does nothing once the object is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SignalConnections connections_;
  guint watch_ = 0;
  GObjectPtr<GCancellable> probing_;
  // Whether the notification server would render markup in the body, so that text must be
  // escaped to reach the user as the literal text the page gave; nothing while no server has said.
  // A server that has not said yet may render markup, so its bodies are escaped too: a body shown
  // with its markup characters escaped is a lesser harm than a page's markup rendered.
  std::optional<bool> bodyIsMarkup_;
};

}  // namespace tarnu
