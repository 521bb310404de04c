// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/appearance_gtk.h"

#include <gtk/gtk.h>

#include "support/glib_memory.h"
#include "support/guarded.h"

namespace tarnu {

namespace {

constexpr const char* kPreferDarkProperty = "gtk-application-prefer-dark-theme";
constexpr const char* kThemeNameProperty = "gtk-theme-name";
// GTK's own high-contrast theme, which it draws dark where its dark variant is asked for.
constexpr const char* kHighContrastTheme = "HighContrast";

std::string themeName(GtkSettings* gtk) {
  char* name = nullptr;
  g_object_get(gtk, kThemeNameProperty, &name, nullptr);
  return takeString(name);
}

}  // namespace

WindowAppearance::WindowAppearance(GApplication* application, Settings& settings)
    : settings_(settings) {
  if (GtkSettings* gtk = gtk_settings_get_default()) {
    gboolean dark = FALSE;
    g_object_get(gtk, kPreferDarkProperty, &dark, nullptr);
    gtkPrefersDark_ = dark != FALSE;
    gtkThemeName_ = themeName(gtk);
  }
  observation_ = settings_.observe([this](const SettingsChange& change) {
    if (change.appearance) apply();
  });
  // A light or dark choice holds from the first window on; the desktop's comes when it answers,
  // which is before the first page can load.
  apply();
  connection_ = g_application_get_dbus_connection(application);
  if (!connection_) return;
  // The portal is usually running already; where it is not, the bus starts it. Its answers come
  // from the name's owner alone: the signal is heard only from that unique name.
  watch_ = g_bus_watch_name_on_connection(
      connection_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
      +[](GDBusConnection* connection, const char*, const char* owner, gpointer self) {
        guarded("settings portal",
                [&] { static_cast<WindowAppearance*>(self)->onPortalAppeared(connection, owner); });
      },
      +[](GDBusConnection*, const char*, gpointer self) {
        guarded("settings portal",
                [&] { static_cast<WindowAppearance*>(self)->onPortalVanished(); });
      },
      this, nullptr);
}

WindowAppearance::~WindowAppearance() {
  stopFollowing();
  if (watch_) g_bus_unwatch_name(watch_);
}

void WindowAppearance::stopFollowing() {
  if (reading_) g_cancellable_cancel(reading_.get());
  reading_.reset();
  if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  subscription_ = 0;
}

void WindowAppearance::onPortalAppeared(GDBusConnection* connection, const char* owner) {
  stopFollowing();
  // Subscribed before reading, so that a change made meanwhile is not lost: the portal sends its
  // answer and its signals in the order they happen.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection, owner, kPortalSettingsInterface, "SettingChanged", kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &WindowAppearance::onSettingChanged, this, nullptr);
  const char* namespaces[] = {kAppearanceNamespace, kGnomeInterfaceNamespace,
                              kGnomeAccessibilityNamespace, nullptr};
  reading_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  g_dbus_connection_call(connection, owner, kPortalPath, kPortalSettingsInterface, "ReadAll",
                         g_variant_new("(^as)", namespaces), G_VARIANT_TYPE("(a{sa{sv}})"),
                         G_DBUS_CALL_FLAGS_NONE, -1, reading_.get(), &WindowAppearance::onReadAll,
                         this);
}

void WindowAppearance::onReadAll(GObject* source, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  guarded("settings portal", [&] {
    auto* appearance = static_cast<WindowAppearance*>(self);
    appearance->reading_.reset();
    // A portal without the Settings interface says nothing: GTK's own settings stay in force.
    if (!reply) return;
    DesktopStyle style = desktopStyleFromReadAll(reply.get());
    // A change signalled before the answer is in the answer too.
    appearance->desktop_ = style;
    appearance->apply();
  });
}

void WindowAppearance::onSettingChanged(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  guarded("settings portal", [&] {
    auto* appearance = static_cast<WindowAppearance*>(self);
    const char* nameSpace = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    GVariantPtr owner(value);
    DesktopStyle style = appearance->desktop_.value_or(DesktopStyle{});
    takePortalSetting(style, nameSpace, key, value);
    appearance->desktop_ = style;
    appearance->apply();
  });
}

void WindowAppearance::onPortalVanished() {
  stopFollowing();
  // Without a portal, GTK's own settings say how the windows look, as they did before it came.
  desktop_.reset();
  apply();
}

void WindowAppearance::apply() {
  GtkSettings* gtk = gtk_settings_get_default();
  if (!gtk) return;
  WindowStyle style = windowStyleFor(settings_.appearance(), desktop_, gtkPrefersDark_);
  // Each change restyles every window and page, so only a real one is made.
  gboolean dark = FALSE;
  g_object_get(gtk, kPreferDarkProperty, &dark, nullptr);
  if ((dark != FALSE) != style.dark) g_object_set(gtk, kPreferDarkProperty, style.dark, nullptr);
  std::string theme = style.highContrast && !isHighContrastTheme(gtkThemeName_)
                          ? std::string(kHighContrastTheme)
                          : gtkThemeName_;
  if (themeName(gtk) != theme)
    g_object_set(gtk, kThemeNameProperty, theme.empty() ? nullptr : theme.c_str(), nullptr);
}

}  // namespace tarnu
