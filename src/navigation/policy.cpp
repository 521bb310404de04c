// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/policy.h"

#include <glib.h>

#include <algorithm>

#include "support/glib_memory.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

bool isOneOf(std::string_view value, const auto& list) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

bool mayOpenElsewhere(std::string_view url) {
  std::optional<std::string> scheme = schemeOf(url);
  if (!scheme) return false;
  std::string lower(*scheme);
  for (char& c : lower) c = g_ascii_tolower(c);
  return isOneOf(lower, kSchemesOpenedElsewhere);
}

std::string mailLinkRoute(std::string_view mailtoUrl) {
  return std::string(kMailLinkRoutePrefix) + percentEncodeAlphanumerics(mailtoUrl);
}

std::optional<std::string> mailtoOfRoute(std::string_view route) {
  if (!route.starts_with(kMailLinkRoutePrefix)) return std::nullopt;
  std::string encoded(route.substr(kMailLinkRoutePrefix.size()));
  GCharPtr decoded(g_uri_unescape_string(encoded.c_str(), nullptr));
  if (!decoded) return std::nullopt;
  return std::string(decoded.get());
}

NavigationDecision decideNavigationAction(const std::optional<std::string>& url,
                                          bool shouldPerformDownload, const HomeSites& sites) {
  using enum PolicyDecision;
  if (!url) return {Cancel, PolicyEffect::None, {}};
  std::optional<std::string> scheme = schemeOf(*url);
  if (scheme == kAppScheme) {
    if (*url == kTrustCertificateUrl) return {Cancel, PolicyEffect::TrustCertificate, {}};
    return {Cancel, PolicyEffect::ShowSettings, {}};
  }
  if (isOneOf(scheme.value_or(""), kInPlaceSchemes)) return {Allow, PolicyEffect::None, {}};
  if (onHomeSite(url, sites))
    return {shouldPerformDownload ? Download : Allow, PolicyEffect::None, {}};
  if (scheme == kMailScheme) return {Cancel, PolicyEffect::OpenMailLink, mailLinkRoute(*url)};
  if (!mayOpenElsewhere(*url)) return {Cancel, PolicyEffect::None, {}};
  return {Cancel, PolicyEffect::OpenElsewhere, *url};
}

NavigationDecision unlessUnasked(NavigationDecision decision, bool userStarted) {
  if (decision.effect == PolicyEffect::OpenElsewhere && !userStarted)
    return {PolicyDecision::Cancel, PolicyEffect::None, {}};
  return decision;
}

PolicyDecision decideResponse(bool isHttp, const std::optional<std::string>& contentDisposition,
                              bool canShowMimeType) {
  constexpr std::string_view kAttachment = "attachment";
  if (isHttp && contentDisposition && contentDisposition->size() >= kAttachment.size() &&
      g_ascii_strncasecmp(contentDisposition->c_str(), kAttachment.data(), kAttachment.size()) == 0)
    return PolicyDecision::Download;
  return canShowMimeType ? PolicyDecision::Allow : PolicyDecision::Download;
}

bool onHomeSite(const std::optional<std::string>& url, const HomeSites& sites) {
  if (sameOrigin(url, sites.server)) return true;
  for (const std::string& site : sites.allowed)
    if (!site.empty() && sameOrigin(url, site)) return true;
  return false;
}

PopupDecision decidePopup(const std::optional<std::string>& url, const HomeSites& sites) {
  if (!url) return PopupDecision::None;
  bool marked = url->find(kBrowserMarker) != std::string::npos;
  if (!marked && onHomeSite(url, sites)) return PopupDecision::OpenWindow;
  return mayOpenElsewhere(*url) ? PopupDecision::OpenElsewhere : PopupDecision::None;
}

PopupDecision unlessUnasked(PopupDecision decision, bool userStarted) {
  if (decision == PopupDecision::OpenElsewhere && !userStarted) return PopupDecision::None;
  return decision;
}

}  // namespace tarnu
