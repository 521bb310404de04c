// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Notifications raised through the standard Web Notification API. Each goes out through the
// program's notifications, attributed to the program, with the page's title and body as literal
// text; a notification with the tag of an earlier one replaces it. A click brings the window of
// the page that raised it forward and tells the engine, so that the page's own onclick runs; a
// notification the page closes is withdrawn.

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bridge/notifications_gtk.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class WebNotifications {
 public:
  explicit WebNotifications(Notifications& notifications) : notifications_(notifications) {}
  WebNotifications(const WebNotifications&) = delete;
  WebNotifications& operator=(const WebNotifications&) = delete;

  // Raises `notification`; `present` brings its page's window forward, if it is still there.
  void show(WebKitNotification* notification, std::function<void()> present);
  // The notification with `id` was clicked.
  void clicked(const std::string& id);

 private:
  class Shown {
   public:
    Shown(WebNotifications& owner, std::string id, WebKitNotification* notification,
          std::function<void()> present);
    ~Shown();
    void click();

   private:
    void onClosed();

    WebNotifications& owner_;
    std::string id_;
    GObjectPtr<WebKitNotification> notification_;
    std::function<void()> present_;
    SignalConnections connections_;
  };

  void closed(std::string id);

  Notifications& notifications_;
  std::map<std::string, std::unique_ptr<Shown>> shown_;
  // Work that runs later holds this weakly, and does nothing once the object is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnu
