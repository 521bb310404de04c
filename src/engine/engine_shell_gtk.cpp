// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine_shell_gtk.h"

#include <malloc.h>

#include "bridge/page_bridge_gtk.h"
#include "bridge/protocol.h"
#include "clients/profiles.h"
#include "engine/spell_checking.h"
#include "engine/trusted_certificates.h"
#include "navigation/certificate_page.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/launch_constants.h"
#include "support/startup_trace.h"
#include "support/text.h"

#include <glib/gstdio.h>

namespace tarnu {

namespace {

std::string userDirectory(const char* base) {
  GCharPtr path(g_build_filename(base, "tarnu-mail", nullptr));
  return path.get();
}

// Whether the display has a pointing device that can swipe between pages: a touchpad or a
// touchscreen. A device plugged in later counts for the windows opened after it.
bool canSwipe() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (!seat) return false;
  GList* devices = gdk_seat_get_devices(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
  bool swipe = false;
  for (GList* item = devices; item; item = item->next) {
    GdkInputSource source = gdk_device_get_source(GDK_DEVICE(item->data));
    swipe = swipe || source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
  }
  g_list_free(devices);
  return swipe;
}

GObjectPtr<WebKitSettings> newWebSettings() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_user_agent(settings.get(), EngineShell::userAgent().c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // For the swipe's animation the engine keeps a picture of the whole view for every history
  // entry, about 4 MiB each at the default size, up to 400 MB: 200 route changes of a web client
  // took the program from 220 to 610 MiB. A swipe needs a touchpad or a touchscreen, so without
  // one the pictures would never be shown and the gestures stay off.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), canSwipe());
  if (!launchConstants().gpuRenderNode) {
    // Without a GPU the engine's compositor runs on a software GL stack: every page then keeps a
    // GL context, a GPU painting context and tiles of its own in the web process, some 80 MiB
    // more for each window, and each frame of an animation is composited in software on several
    // cores. Painting the page straight into the view's buffer costs a fraction of that, and
    // pages still get WebGL.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The engine follows GTK's overlay scrolling for the page's scrollbars. Overlay scrollbars
    // show after every load and scroll and then fade out frame by frame for some three seconds,
    // which in software keeps the web process and the window busy all that time. Classic
    // scrollbars are drawn once. The setting is the display's, so GTK's own lists follow suit.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  }
  return settings;
}

}  // namespace

EngineFolders EngineFolders::standard(std::string defaultServer, std::string webProcessExtensions) {
  return {SettingsStore::standardPath(), userDirectory(g_get_user_data_dir()),
          userDirectory(g_get_user_cache_dir()), std::move(defaultServer),
          std::move(webProcessExtensions)};
}

std::string EngineShell::userAgent() {
  // The engine's application-details setter puts its own version in for an empty one, so the text
  // is put together here. The engine still refuses the product token with no version after it;
  // the web process extension then puts this text in for it.
  auto fresh = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  std::string userAgent = webkit_settings_get_user_agent(fresh.get());
  userAgent += ' ';
  userAgent += kUserAgentProduct;
  userAgent += '/';
  userAgent += launchConstants().appVersion;
  userAgent += kUserAgentPlatform;
  return userAgent;
}

EngineShell::EngineShell(GApplication* application, EngineFolders folders, TestRun* testRun,
                         Notifications::LinkClicked notificationClicked)
    : folders_(std::move(folders)),
      testRun_(testRun),
      settings_(SettingsStore(folders_.settingsFile, folders_.defaultServer)) {
  notifications_ =
      std::make_unique<Notifications>(application, settings_, std::move(notificationClicked));
  wake();
}

EngineShell::~EngineShell() {
  contextConnections_.disconnectAll();
  // Downloads and notifications go before the session and data they were built on.
  downloads_.reset();
  notifications_.reset();
  webData_.reset();
}

void EngineShell::wake() {
  sleepWanted_ = false;
  ready_ = false;
  setUpWebContext();

  // Cookies and site storage persist across restarts and are shared by all windows.
  networkSession_ = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(folders_.data.c_str(), folders_.cache.c_str()));
  GCharPtr cookies(g_build_filename(folders_.data.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(networkSession_.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  allowTrustedCertificates();

  downloads_ = std::make_unique<Downloads>(networkSession_.get(), *notifications_, testRun_);
  webData_ = std::make_unique<WebData>(networkSession_.get(), folders_.data);
  webData_->restore([this, alive = std::weak_ptr<bool>(alive_), wake = ++wakes_] {
    // A restore that the engine fell asleep during belongs to data that is gone.
    if (!alive.lock() || wake != wakes_ || !context_) return;
    traceStartup("engine-ready");
    ready_ = true;
    std::vector<std::function<void()>> waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& work : waiting) work();
  });
}

void EngineShell::sleep() {
  if (!context_) return;
  sleepWanted_ = true;
  downloads_->whenIdle([this] {
    if (!sleepWanted_) return;
    webData_->flush([this] {
      // The last call may still hold the session's cookie manager, which must not outlive the
      // session: the session goes once the call has returned.
      runLater([this, alive = std::weak_ptr<bool>(alive_)] {
        // A window may have asked for the engine meanwhile.
        if (alive.lock() && sleepWanted_ && waiting_.empty() && context_) fallAsleep();
      });
    });
  });
}

void EngineShell::fallAsleep() {
  // Without the last references to the session and the context the engine ends their network and
  // web processes; the views that used them are gone already.
  contextConnections_.disconnectAll();
  bridgeServer_.reset();
  downloads_.reset();
  webData_.reset();
  networkSession_.reset();
  context_.reset();
  ready_ = false;
  sleepWanted_ = false;
  // What the engine and its windows freed goes back to the system, not only to the allocator.
  malloc_trim(0);
  traceStartup("engine-asleep");
}

void EngineShell::setUpWebContext() {
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  // Every web process loads the extension that routes page messages to their own view.
  webkit_web_context_set_web_process_extensions_directory(context_.get(),
                                                          folders_.webProcessExtensions.c_str());
  bridgeServer_ =
      std::make_unique<BridgeServer>(context_.get(), settings_, userAgent(), testRun_ != nullptr);
  contextConnections_.connect<&EngineShell::onInitializeNotificationPermissions>(
      context_.get(), "initialize-notification-permissions", this);
  // Opening the dictionaries takes some 30 ms of the main thread: the first window starts loading
  // its page first, and the text fields are checked long before anyone types in them.
  runLater(
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock() && context_) enableSpellChecking();
      },
      G_PRIORITY_LOW);
  setWebLanguages();
  if (startupTraceEnabled()) {
    // The engine asks for the extension's set-up just before it starts each web process.
    contextConnections_.connect<&EngineShell::onWebProcessLaunch>(
        context_.get(), "initialize-web-process-extensions", this);
  }
}

void EngineShell::onWebProcessLaunch() {
  traceStartup("web-process-launch");
}

void EngineShell::setWebLanguages() {
  // Web clients show themselves in the languages the user's locale names, as browsers ask.
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  std::vector<std::string> languages = webLanguages(names);
  if (languages.empty()) return;
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context_.get(), list.data());
}

void EngineShell::enableSpellChecking() {
  // Text fields and the compose editor are checked as the user types, in the languages the
  // settings name, or else in those of the locale that have a dictionary; the engine leaves out
  // the others. A change of the languages applies at once.
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  std::vector<std::string> languages = spellCheckingLanguages(settings_.spelling(), names);
  // The engine takes an empty list for a default language of its own, and offers its words in
  // the context menu whether or not it checks as the user types: no language at all is told to
  // it as one that no dictionary has.
  std::vector<const char*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  if (list.empty()) list.push_back(kNoSpellingDictionary);
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context_.get(), list.data());
  webkit_web_context_set_spell_checking_enabled(context_.get(), !languages.empty());
  if (!spellingObservation_) {
    spellingObservation_ = settings_.observe([this](const SettingsChange& change) {
      if (change.spelling && context_) enableSpellChecking();
    });
  }
}

void EngineShell::onInitializeNotificationPermissions() {
  // Every new web process starts with the server allowed to notify, so that the web client finds
  // its permission granted without asking.
  GList* allowed = nullptr;
  if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(settings_.server().c_str()))
    allowed = g_list_prepend(allowed, origin);
  webkit_web_context_initialize_notification_permissions(context_.get(), allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

GObjectPtr<WebKitWebView> EngineShell::newWebView() {
  // A window opened while the engine sleeps wakes it; its page waits for whenReady.
  sleepWanted_ = false;
  if (!context_) wake();
  GObjectPtr<WebKitSettings> settings = newWebSettings();
  GObjectPtr<WebKitUserContentManager> content =
      newBridgeContentManager(clientScript(settings_.client(), kClientReportFunction));
  return GObjectPtr<WebKitWebView>::refSink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session", networkSession_.get(),
      "settings", settings.get(), "user-content-manager", content.get(), nullptr)));
}

void EngineShell::whenReady(std::function<void()> work) {
  sleepWanted_ = false;
  if (!context_) wake();
  if (ready_) {
    work();
  } else {
    waiting_.push_back(std::move(work));
  }
}

void EngineShell::clearWebData(std::function<void()> done) {
  g_unlink(trustedCertificatesFile().c_str());
  whenReady([this, done = std::move(done)]() mutable { webData_->clearAll(std::move(done)); });
}

std::string EngineShell::trustedCertificatesFile() const {
  GCharPtr path(
      g_build_filename(folders_.data.c_str(), kTrustedCertificatesFileName.data(), nullptr));
  return path.get();
}

namespace {

std::string derOf(GTlsCertificate* certificate) {
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (!der) return {};
  std::string bytes(reinterpret_cast<const char*>(der->data), der->len);
  g_byte_array_unref(der);
  return bytes;
}

GObjectPtr<GTlsCertificate> certificateFromDer(const std::string& der) {
  GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(der.data()), der.size()));
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  std::string_view text(encoded.get());
  for (size_t at = 0; at < text.size(); at += 64) pem += std::string(text.substr(at, 64)) + "\n";
  pem += "-----END CERTIFICATE-----\n";
  return GObjectPtr<GTlsCertificate>::adopt(
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), nullptr));
}

}  // namespace

void EngineShell::allowTrustedCertificates() {
  for (const TrustedCertificate& trusted :
       decodeTrustedCertificates(readUtf8File(trustedCertificatesFile()).value_or(""))) {
    if (GObjectPtr<GTlsCertificate> certificate = certificateFromDer(trusted.der))
      webkit_network_session_allow_tls_certificate_for_host(
          networkSession_.get(), certificate.get(), trusted.host.c_str());
  }
}

void EngineShell::trustCertificate(const std::string& host, GTlsCertificate* certificate) {
  std::string der = derOf(certificate);
  if (der.empty() || host.empty()) return;
  webkit_network_session_allow_tls_certificate_for_host(networkSession_.get(), certificate,
                                                        host.c_str());
  std::string file = trustedCertificatesFile();
  std::vector<TrustedCertificate> trusted =
      withTrusted(decodeTrustedCertificates(readUtf8File(file).value_or("")),
                  {host, certificateFingerprint(der), der});
  std::string text = encodeTrustedCertificates(trusted);
  g_mkdir_with_parents(folders_.data.c_str(), 0700);
  g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

}  // namespace tarnu
