// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/notifications_gtk.h"

#include <glib.h>

#include "support/glib_memory.h"
#include "support/guarded.h"

namespace tarnu {

namespace {
// Sends desktop notifications and works out, for the server in use, whether body text must be
// escaped first. The constructor settles that at once when the GNOME name is owned. Otherwise it
// watches the freedesktop name, and an owner appearing leads through probe to onCapabilities,
// which stores the answer in bodyIsMarkup_. Both send and sendWithId go through build, which reads
// that field as it stands, so a notification sent before the answer arrives does not wait for it.
constexpr const char* kFreedesktopName = "org.freedesktop.Notifications";
constexpr const char* kFreedesktopPath = "/org/freedesktop/Notifications";
constexpr const char* kGtkName = "org.gtk.Notifications";

// Blocks the caller for up to 1000 ms. A timeout or a bus error gives no reply and counts as the
// name having no owner.
bool nameHasOwner(GDBusConnection* connection, const char* name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr));
  // A gboolean, not a bool: the "b" format writes a whole gboolean through this pointer.
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}
}  // namespace

Notifications::Notifications(GApplication* application) : application_(application) {
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  // Without a connection, as before the application is registered, no watch starts: bodyIsMarkup_
  // stays empty and build escapes.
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
  // The pending call and the watch both hold a raw pointer to this object, so both must end before
  // it goes.
  if (probing_) g_cancellable_cancel(probing_.get());
  if (watch_) g_bus_unwatch_name(watch_);
}

void Notifications::probe(GDBusConnection* connection) {
  // A new owner can appear while the call to the previous one is in flight, and that late answer
  // would describe the wrong server.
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
  // Cancellation comes from the destructor or a newer probe, so self may be gone, or probing_ may
  // already hold the newer call's cancellable. Returning before self is used covers both.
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
  // Capabilities of "body" and "actions" give false, and build then sends R&D unchanged; with
  // "body-markup" among them it sends R&amp;D.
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
  GObjectPtr<GNotification> notification = build(title, body);
  // An empty link still counts as a link: what matters is whether one was given.
  if (link) {
    std::string action = std::string("app.") + kNotificationLinkAction;
    g_notification_set_default_action_and_target_value(notification.get(), action.c_str(),
                                                       g_variant_new_string(link->c_str()));
  } else {
    std::string action = std::string("app.") + kNotificationClickedAction;
    g_notification_set_default_action(notification.get(), action.c_str());
  }
  // The id is not handed back, so the caller has nothing to pass to withdraw for this
  // notification.
  GCharPtr id(g_uuid_string_random());
  g_application_send_notification(application_, id.get(), notification.get());
}

void Notifications::sendWithId(const std::string& id, const std::string& title,
                               const std::string& body, const char* action) {
  GObjectPtr<GNotification> notification = build(title, body);
  std::string name = std::string("app.") + action;
  g_notification_set_default_action_and_target_value(notification.get(), name.c_str(),
                                                     g_variant_new_string(id.c_str()));
  g_application_send_notification(application_, id.c_str(), notification.get());
}

void Notifications::withdraw(const std::string& id) {
  g_application_withdraw_notification(application_, id.c_str());
}

}  // namespace tarnu
