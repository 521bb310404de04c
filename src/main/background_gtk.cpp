// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/background_gtk.h"

#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "main/background.h"
#include "main/install_layout.h"
#include "support/glib_memory.h"
#include "support/guarded.h"

namespace tarnu {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kBackgroundInterface = "org.freedesktop.portal.Background";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

bool inSandbox() {
  return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_getenv("SNAP");
}

// The instance's own entry in the autostart folder.
std::string autostartFile(GApplication* application) {
  return autostartPath(g_get_user_config_dir(), g_application_get_application_id(application));
}

}  // namespace

BackgroundRunning::BackgroundRunning(GApplication* application, Settings& settings,
                                     std::optional<std::string> account)
    : application_(application),
      settings_(settings),
      account_(std::move(account)),
      portal_(usesPortals(inSandbox(), g_getenv("GTK_USE_PORTAL"), g_getenv("GIO_USE_PORTALS"))) {}

BackgroundRunning::~BackgroundRunning() {
  if (requesting_) g_cancellable_cancel(requesting_.get());
  stopWaiting();
}

bool BackgroundRunning::startsAtLogin() const {
  // The portal keeps its login start where a sandboxed program cannot look, so the program goes
  // by what it last asked for; its own entry it can see.
  if (portal_) return settings_.autostart();
  return g_file_test(autostartFile(application_).c_str(), G_FILE_TEST_EXISTS);
}

void BackgroundRunning::apply(bool background, bool startAtLogin) {
  bool autostart = background && startAtLogin;
  bool before = startsAtLogin();
  settings_.setAutostart(autostart);
  if (portal_) {
    // Turning the login start off is a request too: the portal removes what it keeps.
    if (background || before) requestFromPortal(autostart);
  } else if (autostart != before) {
    writeAutostartEntry(autostart);
  }
}

void BackgroundRunning::announce() {
  if (portal_ && settings_.background()) requestFromPortal(settings_.autostart());
}

void BackgroundRunning::requestFromPortal(bool autostart) {
  if (requesting_) g_cancellable_cancel(requesting_.get());
  stopWaiting();
  requestedAutostart_ = autostart;
  connection_ = g_application_get_dbus_connection(application_);
  if (!connection_) {
    writeAutostartEntry(autostart);
    return;
  }
  std::string token = "tarnu" + std::to_string(g_random_int());
  std::string handle = portalRequestPath(g_dbus_connection_get_unique_name(connection_), token);
  // The answer comes as a signal on the request's own path; listening first means it cannot
  // arrive before the program listens.
  responseSubscription_ = g_dbus_connection_signal_subscribe(
      connection_, kPortalName, kRequestInterface, "Response", handle.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &BackgroundRunning::onResponse, this, nullptr);
  GVariantPtr options =
      backgroundRequestOptions(token, autostart, loginStartCommand("tarnu-mail", account_));
  requesting_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // No parent window: the question, if the portal asks one, stands on its own.
  g_dbus_connection_call(connection_, kPortalName, kPortalPath, kBackgroundInterface,
                         "RequestBackground", g_variant_new("(s@a{sv})", "", options.get()),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, requesting_.get(),
                         &BackgroundRunning::onRequestSent, this);
}

void BackgroundRunning::onRequestSent(GObject* source, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  guarded("background request", [&] {
    auto* running = static_cast<BackgroundRunning*>(self);
    running->requesting_.reset();
    if (reply) return;  // the portal answers with its Response signal
    // No portal here: the program starts at login through its own entry instead.
    running->stopWaiting();
    if (running->requestedAutostart_ !=
        g_file_test(autostartFile(running->application_).c_str(), G_FILE_TEST_EXISTS))
      running->writeAutostartEntry(running->requestedAutostart_);
  });
}

void BackgroundRunning::onResponse(GDBusConnection*, const char*, const char*, const char*,
                                   const char*, GVariant* parameters, gpointer self) {
  guarded("background response", [&] {
    auto* running = static_cast<BackgroundRunning*>(self);
    running->stopWaiting();
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    GVariantPtr owned(results);
    gboolean autostart = FALSE;
    // The login start is what the portal granted, which the user may have refused.
    if (response == 0) g_variant_lookup(results, "autostart", "b", &autostart);
    running->settings_.setAutostart(autostart != FALSE);
  });
}

void BackgroundRunning::stopWaiting() {
  if (responseSubscription_ && connection_)
    g_dbus_connection_signal_unsubscribe(connection_, responseSubscription_);
  responseSubscription_ = 0;
}

void BackgroundRunning::writeAutostartEntry(bool wanted) {
  std::string path = autostartFile(application_);
  if (!wanted) {
    g_unlink(path.c_str());
    return;
  }
  std::optional<std::string> entry = autostartEntry(loginStartCommand(programPath(), account_));
  if (!entry) return;
  GCharPtr directory(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(directory.get(), 0700);
  ErrorSlot error;
  if (!g_file_set_contents(path.c_str(), entry->c_str(), static_cast<gssize>(entry->size()),
                           error.out()))
    g_warning("Could not write %s: %s", path.c_str(), error.get()->message);
}

}  // namespace tarnu
