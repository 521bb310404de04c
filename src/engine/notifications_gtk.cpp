// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/notifications_gtk.h"

#include <glib.h>

#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/guarded.h"

namespace tarnu {

namespace {
constexpr const char* kFreedesktopName = "org.freedesktop.Notifications";
constexpr const char* kFreedesktopPath = "/org/freedesktop/Notifications";
constexpr const char* kGtkName = "org.gtk.Notifications";

bool nameHasOwner(GDBusConnection* connection, const char* name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// Tags are the page's own names: the same tag names the same notification. One without a tag is
// named by the engine's id of it.
std::string webNotificationId(WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  if (tag && *tag) return std::string("web-tag-") + tag;
  return "web-" + std::to_string(webkit_notification_get_id(notification));
}

}  // namespace

Notifications::Notifications(GApplication* application, const Settings& settings,
                             LinkClicked clicked)
    : application_(application), settings_(settings), clicked_(std::move(clicked)) {
  addActions();
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  if (!connection) return;
  // GLib speaks to the freedesktop notification server unless GNOME's own interface is there,
  // whose bodies are plain text.
  if (nameHasOwner(connection, kGtkName)) {
    bodyIsMarkup_ = false;
    return;
  }
  watch_ = g_bus_watch_name_on_connection(
      connection, kFreedesktopName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection* bus, const char*, const char*, gpointer self) {
        guarded("notification server", [&] { static_cast<Notifications*>(self)->probe(bus); });
      },
      +[](GDBusConnection*, const char*, gpointer self) {
        // The next server to take the name has its own capabilities.
        static_cast<Notifications*>(self)->bodyIsMarkup_.reset();
      },
      this, nullptr);
}

Notifications::~Notifications() {
  connections_.disconnectAll();
  for (const char* action :
       {kNotificationClickedAction, kNotificationLinkAction, kWebNotificationAction})
    g_action_map_remove_action(G_ACTION_MAP(application_), action);
  if (probing_) g_cancellable_cancel(probing_.get());
  if (watch_) g_bus_unwatch_name(watch_);
}

void Notifications::probe(GDBusConnection* connection) {
  if (probing_) g_cancellable_cancel(probing_.get());
  bodyIsMarkup_.reset();
  probing_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  g_dbus_connection_call(connection, kFreedesktopName, kFreedesktopPath, kFreedesktopName,
                         "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                         -1, probing_.get(), &Notifications::onCapabilities, this);
}

void Notifications::onCapabilities(GObject* source, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* notifications = static_cast<Notifications*>(self);
  notifications->probing_.reset();
  // A server that cannot say what it renders is taken to render markup.
  if (!reply) return;
  GVariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
  bool markup = false;
  GVariantIter iter;
  g_variant_iter_init(&iter, capabilities.get());
  const char* capability = nullptr;
  while (g_variant_iter_next(&iter, "&s", &capability))
    markup = markup || g_str_equal(capability, "body-markup");
  notifications->bodyIsMarkup_ = markup;
}

GObjectPtr<GNotification> Notifications::build(const std::string& title, const std::string& body) {
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
  if (bodyIsMarkup_.value_or(true)) {
    GCharPtr escaped(g_markup_escape_text(body.c_str(), -1));
    g_notification_set_body(notification.get(), escaped.get());
  } else {
    g_notification_set_body(notification.get(), body.c_str());
  }
  return notification;
}

void Notifications::send(const std::string& title, const std::string& body,
                         const std::optional<std::string>& link) {
  if (!settings_.notifications()) return;
  GObjectPtr<GNotification> notification = build(title, body);
  if (link) {
    std::string action = std::string("app.") + kNotificationLinkAction;
    g_notification_set_default_action_and_target_value(notification.get(), action.c_str(),
                                                       g_variant_new_string(link->c_str()));
  } else {
    std::string action = std::string("app.") + kNotificationClickedAction;
    g_notification_set_default_action(notification.get(), action.c_str());
  }
  GCharPtr id(g_uuid_string_random());
  g_application_send_notification(application_, id.get(), notification.get());
}

void Notifications::addActions() {
  // A click on a notification runs one of these, with the notification's link or id, or without.
  auto clicked =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kNotificationClickedAction, nullptr));
  connections_.connect<&Notifications::onClicked>(clicked.get(), "activate", this);
  auto linked = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kNotificationLinkAction, G_VARIANT_TYPE_STRING));
  connections_.connect<&Notifications::onLinkClicked>(linked.get(), "activate", this);
  auto web = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kWebNotificationAction, G_VARIANT_TYPE_STRING));
  connections_.connect<&Notifications::onWebNotificationClicked>(web.get(), "activate", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(clicked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(linked.get()));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(web.get()));
}

void Notifications::onClicked(GVariant*) {
  clicked_(std::nullopt);
}

void Notifications::onLinkClicked(GVariant* link) {
  clicked_(std::string(g_variant_get_string(link, nullptr)));
}

// Notifications of the Web Notification API.

void Notifications::show(WebKitNotification* notification, std::function<void()> present) {
  // Turned off, the page's notification is taken and goes nowhere, so that the engine does not
  // show one of its own either.
  if (!settings_.notifications()) return;
  std::string id = webNotificationId(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  shown_[id] = std::make_unique<Shown>(*this, id, notification, std::move(present));
  // A notification with the tag of an earlier one replaces it, here as on the desktop.
  std::erase(shownOrder_, id);
  shownOrder_.push_back(id);
  while (shownOrder_.size() > kShownLimit) {
    shown_.erase(shownOrder_.front());
    shownOrder_.pop_front();
  }
  GObjectPtr<GNotification> desktop = build(title ? title : "", body ? body : "");
  std::string action = std::string("app.") + kWebNotificationAction;
  g_notification_set_default_action_and_target_value(desktop.get(), action.c_str(),
                                                     g_variant_new_string(id.c_str()));
  g_application_send_notification(application_, id.c_str(), desktop.get());
}

void Notifications::onWebNotificationClicked(GVariant* parameter) {
  auto found = shown_.find(g_variant_get_string(parameter, nullptr));
  if (found == shown_.end()) return;
  std::unique_ptr<Shown> shown = std::move(found->second);
  shown_.erase(found);
  std::erase(shownOrder_, std::string(g_variant_get_string(parameter, nullptr)));
  shown->click();
}

void Notifications::webNotificationClosed(std::string id) {
  // `id` is a copy: the Shown that owns the original goes here.
  auto found = shown_.find(id);
  if (found == shown_.end()) return;
  shown_.erase(found);
  std::erase(shownOrder_, id);
  // A page that shows a notification with the tag of an earlier one has the engine close the
  // earlier one first; the new one then replaces it on the desktop, so only a notification that
  // is still gone once the page's script has run is withdrawn.
  runLater([alive = std::weak_ptr<bool>(alive_), this, id] {
    if (alive.lock() && !shown_.contains(id))
      g_application_withdraw_notification(application_, id.c_str());
  });
}

Notifications::Shown::Shown(Notifications& owner, std::string id, WebKitNotification* notification,
                            std::function<void()> present)
    : owner_(owner),
      id_(std::move(id)),
      notification_(GObjectPtr<WebKitNotification>::ref(notification)),
      present_(std::move(present)) {
  connections_.connect<&Shown::onClosed>(notification, "closed", this);
}

Notifications::Shown::~Shown() {
  connections_.disconnectAll();
}

void Notifications::Shown::click() {
  present_();
  webkit_notification_clicked(notification_.get());
}

void Notifications::Shown::onClosed() {
  owner_.webNotificationClosed(id_);
}

}  // namespace tarnu
