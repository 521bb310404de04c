// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/launcher_badge_gtk.h"

#include "window/chrome.h"

namespace tarnu {

namespace {
constexpr const char* kObjectPath = "/app/tarnu/Mail/LauncherEntry";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
}  // namespace

void publishLauncherBadge(GApplication* application, const std::optional<std::string>& label) {
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  if (!connection) return;
  // The badge belongs to the desktop entry of the instance: each account has its own.
  std::string appUri =
      std::string("application://") + g_application_get_application_id(application) + ".desktop";
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(label ? badgeCount(*label) : 0));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(label.has_value()));
  g_dbus_connection_emit_signal(connection, nullptr, kObjectPath, kInterface, "Update",
                                g_variant_new("(sa{sv})", appUri.c_str(), &properties), nullptr);
}

}  // namespace tarnu
