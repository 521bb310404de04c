// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Desktop notifications through GNotification, each with a fresh random id. A click runs the
// application's "notification-link" action with the notification's link as its target, or
// "notification-clicked" for a notification without a link. Both are exported on the bus with the
// application's actions, whose parameters must be D-Bus types, so a missing link cannot be a
// maybe-typed target.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "support/gobject_ptr.h"

namespace tarnu {

inline constexpr const char* kNotificationClickedAction = "notification-clicked";
inline constexpr const char* kNotificationLinkAction = "notification-link";
inline constexpr const char* kWebNotificationAction = "web-notification-clicked";

class Notifications {
 public:
  explicit Notifications(GApplication* application);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  void send(const std::string& title, const std::string& body,
            const std::optional<std::string>& link);
  // A notification under a chosen id, which replaces an earlier one of the id; a click runs
  // "app.<action>" with the id as its target.
  void sendWithId(const std::string& id, const std::string& title, const std::string& body,
                  const char* action);
  void withdraw(const std::string& id);

 private:
  static void onCapabilities(GObject* source, GAsyncResult* result, gpointer self);
  void probe(GDBusConnection* connection);
  GObjectPtr<GNotification> build(const std::string& title, const std::string& body);

  GApplication* application_;
  guint watch_ = 0;
  GObjectPtr<GCancellable> probing_;
  // Whether the notification server would render markup in the body, so that text must be
  // escaped to reach the user as the literal text the page gave; nothing while no server has said.
  // A server that has not said yet may render markup, so its bodies are escaped too: a body shown
  // with its markup characters escaped is a lesser harm than a page's markup rendered.
  std::optional<bool> bodyIsMarkup_;
};

}  // namespace tarnu
