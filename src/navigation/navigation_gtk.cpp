// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/navigation_gtk.h"

#include "navigation/certificate_page.h"
#include "navigation/local_page_style.h"
#include "navigation/offline_page.h"
#include "navigation/policy.h"
#include "support/glib_memory.h"
#include "support/gobject_ptr.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

// The URL of a request, or nothing for a request without one.
std::optional<std::string> requestUrl(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !*uri) return std::nullopt;
  return std::string(uri);
}

void answer(WebKitPolicyDecision* decision, PolicyDecision outcome) {
  switch (outcome) {
    case PolicyDecision::Cancel:
      webkit_policy_decision_ignore(decision);
      break;
    case PolicyDecision::Allow:
      webkit_policy_decision_use(decision);
      break;
    case PolicyDecision::Download:
      webkit_policy_decision_download(decision);
      break;
  }
}

void answerNavigationAction(WebKitNavigationPolicyDecision* decision, const HomeSites& sites,
                            NavigationEffects& effects) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  std::optional<std::string> url = requestUrl(webkit_navigation_action_get_request(action));
  // The engine turns a link's download attribute into a download of its own, after the policy
  // has allowed the navigation, so no action asks for one here.
  NavigationDecision outcome = unlessUnasked(decideNavigationAction(url, false, sites),
                                             webkit_navigation_action_is_user_gesture(action));
  if (outcome.decision == PolicyDecision::Allow && url && onHomeSite(url, sites) &&
      isPortRefusedByEngine(*url)) {
    // The engine would refuse the port without a word and leave the window blank.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    effects.showOfflinePage();
    return;
  }
  answer(WEBKIT_POLICY_DECISION(decision), outcome.decision);
  switch (outcome.effect) {
    case PolicyEffect::None:
      break;
    case PolicyEffect::ShowSettings:
      effects.showSettings();
      break;
    case PolicyEffect::TrustCertificate:
      effects.trustCertificate();
      break;
    case PolicyEffect::OpenMailLink:
      effects.openMailLink(outcome.target);
      break;
    case PolicyEffect::OpenElsewhere:
      effects.openElsewhere(outcome.target);
      break;
  }
}

void answerResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  std::optional<std::string> disposition;
  if (headers) {
    if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition"))
      disposition = value;
  }
  answer(WEBKIT_POLICY_DECISION(decision),
         decideResponse(headers != nullptr, disposition,
                        webkit_response_policy_decision_is_mime_type_supported(decision)));
}

}  // namespace

Navigation::Navigation(WebKitWebView* web, const Settings& settings, NavigationEffects& effects)
    : web_(web), settings_(settings), effects_(effects) {
  connections_.connect<&Navigation::onDecidePolicy>(web, "decide-policy", this);
  connections_.connect<&Navigation::onCreate>(web, "create", this);
  connections_.connect<&Navigation::onLoadChanged>(web, "load-changed", this);
  connections_.connect<&Navigation::onLoadFailed>(web, "load-failed", this);
  connections_.connect<&Navigation::onLoadFailedWithTlsErrors>(web, "load-failed-with-tls-errors",
                                                               this);
}

Navigation::~Navigation() {
  connections_.disconnectAll();
}

HomeSites Navigation::homeSites() const {
  return {settings_.server(), settings_.allowedSites()};
}

bool Navigation::onDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  return answerPolicyDecision(decision, type, homeSites(), effects_);
}

GtkWidget* Navigation::onCreate(WebKitNavigationAction* action) {
  return answerNewWindow(action, homeSites(), effects_);
}

void Navigation::onLoadChanged(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) loadFailed_ = false;
}

bool Navigation::onLoadFailed(WebKitLoadEvent, const char*, GError* error) {
  loadFailed_ = true;
  return answerLoadFailed(web_, error, settings_.server());
}

namespace {

std::string shownTime(GDateTime* time) {
  if (!time) return {};
  GCharPtr text(g_date_time_format(time, "%Y-%m-%d %H:%M UTC"));
  g_date_time_unref(time);
  return text ? text.get() : "";
}

CertificateFacts factsOf(GTlsCertificate* certificate) {
  CertificateFacts facts;
  facts.subject = takeString(g_tls_certificate_get_subject_name(certificate));
  facts.issuer = takeString(g_tls_certificate_get_issuer_name(certificate));
  facts.validFrom = shownTime(g_tls_certificate_get_not_valid_before(certificate));
  facts.validUntil = shownTime(g_tls_certificate_get_not_valid_after(certificate));
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (der) {
    facts.fingerprint = certificateFingerprint(
        std::string_view(reinterpret_cast<const char*>(der->data), der->len));
    g_byte_array_unref(der);
  }
  return facts;
}

}  // namespace

bool Navigation::onLoadFailedWithTlsErrors(const char* uri, GTlsCertificate* certificate,
                                           GTlsCertificateFlags errors) {
  loadFailed_ = true;
  refused_.reset();
  std::string failing = uri ? uri : "";
  std::optional<HostAndPort> page = hostAndPortOf(failing);
  std::optional<HostAndPort> server = hostAndPortOf(settings_.server());
  // Only the server's own certificate can be trusted here: a sign-in site's or any other host's
  // is shown, never excepted.
  bool isServer = page && server && sameOrigin(failing, settings_.server()) &&
                  page->host == server->host && failing.starts_with("https://");
  std::string host = page ? readableHost(page->host) : failing;
  if (isServer && certificate)
    refused_ =
        RefusedCertificate{failing, page->host, GObjectPtr<GTlsCertificate>::ref(certificate)};
  std::string html = certificatePage(
      host, errors, certificate ? factsOf(certificate) : CertificateFacts{},
      sameOrigin(failing, settings_.server()) ? failing : settings_.server() + "/#/",
      refused_.has_value());
  webkit_web_view_load_html(web_, html.c_str(), nullptr);
  return true;
}

const RefusedCertificate* Navigation::refusedCertificate() const {
  // The certificate page is the window's own; once another page shows, the question is gone.
  const char* uri = webkit_web_view_get_uri(web_);
  if (!refused_ || !isLocalPage(uri ? std::optional<std::string>(uri) : std::nullopt))
    return nullptr;
  return &*refused_;
}

void openElsewhere(const std::string& url) {
  if (!mayOpenElsewhere(url)) return;
  GdkDisplay* display = gdk_display_get_default();
  auto context = GObjectPtr<GdkAppLaunchContext>::adopt(
      display ? gdk_display_get_app_launch_context(display) : nullptr);
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          nullptr, nullptr);
}

bool answerPolicyDecision(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const HomeSites& sites, NavigationEffects& effects) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      answerNavigationAction(WEBKIT_NAVIGATION_POLICY_DECISION(decision), sites, effects);
      return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      answerResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return true;
  }
  return false;
}

GtkWidget* answerNewWindow(WebKitNavigationAction* action, const HomeSites& sites,
                           NavigationEffects& effects) {
  std::optional<std::string> url = requestUrl(webkit_navigation_action_get_request(action));
  switch (
      unlessUnasked(decidePopup(url, sites), webkit_navigation_action_is_user_gesture(action))) {
    case PopupDecision::None:
      return nullptr;
    case PopupDecision::OpenElsewhere:
      effects.openElsewhere(*url);
      return nullptr;
    case PopupDecision::OpenWindow:
      break;
  }
  WebKitWebView* popup = effects.openPopup();
  return popup ? GTK_WIDGET(popup) : nullptr;
}

bool answerLoadFailed(WebKitWebView* web, const GError* error, const std::string& server) {
  // A cancelled load, and a load that the navigation policy stopped (cancelled, or turned into a
  // download), are no failure to the user.
  bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  bool interrupted = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                     WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!cancelled && !interrupted) showOfflinePage(web, server);
  return true;
}

void showOfflinePage(WebKitWebView* web, const std::string& server) {
  std::string page = offlinePage(kOfflineTemplate, server);
  webkit_web_view_load_html(web, page.c_str(), nullptr);
}

void showStoppedPage(WebKitWebView* web, StopReason reason, const std::optional<std::string>& page,
                     const std::string& server) {
  std::string html = stoppedPage(kStoppedTemplate, reason, reloadAddress(page, server));
  webkit_web_view_load_html(web, html.c_str(), nullptr);
}

}  // namespace tarnu
