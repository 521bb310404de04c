// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/web_notifications_gtk.h"

#include "support/callbacks.h"

namespace tarnu {

namespace {

// Tags are the page's own names: the same tag names the same notification. One without a tag is
// named by the engine's id of it.
std::string notificationId(WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  if (tag && *tag) return std::string("web-tag-") + tag;
  return "web-" + std::to_string(webkit_notification_get_id(notification));
}

}  // namespace

void WebNotifications::show(WebKitNotification* notification, std::function<void()> present) {
  std::string id = notificationId(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  shown_[id] = std::make_unique<Shown>(*this, id, notification, std::move(present));
  notifications_.sendWithId(id, title ? title : "", body ? body : "", kWebNotificationAction);
}

void WebNotifications::clicked(const std::string& id) {
  auto found = shown_.find(id);
  if (found == shown_.end()) return;
  std::unique_ptr<Shown> shown = std::move(found->second);
  shown_.erase(found);
  shown->click();
}

void WebNotifications::closed(std::string id) {
  // `id` is a copy: the Shown that owns the original goes here.
  auto found = shown_.find(id);
  if (found == shown_.end()) return;
  shown_.erase(found);
  // A page that shows a notification with the tag of an earlier one has the engine close the
  // earlier one first; the new one then replaces it on the desktop, so only a notification that
  // is still gone once the page's script has run is withdrawn.
  runLater([alive = std::weak_ptr<bool>(alive_), this, id] {
    if (alive.lock() && !shown_.contains(id)) notifications_.withdraw(id);
  });
}

WebNotifications::Shown::Shown(WebNotifications& owner, std::string id,
                               WebKitNotification* notification, std::function<void()> present)
    : owner_(owner),
      id_(std::move(id)),
      notification_(GObjectPtr<WebKitNotification>::ref(notification)),
      present_(std::move(present)) {
  connections_.connect<&Shown::onClosed>(notification, "closed", this);
}

WebNotifications::Shown::~Shown() {
  connections_.disconnectAll();
}

void WebNotifications::Shown::click() {
  present_();
  webkit_notification_clicked(notification_.get());
}

void WebNotifications::Shown::onClosed() {
  owner_.closed(id_);
}

}  // namespace tarnu
