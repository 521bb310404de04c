// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/policy.h"

#include <glib.h>

#include <algorithm>

#include "support/url_text.h"

namespace tarnu {

namespace {

bool isAlphanumeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

bool isOneOf(std::string_view value, const auto& list) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

bool sameOrigin(const std::optional<std::string>& url, std::string_view server) {
  if (!url) return false;
  std::string_view u = *url;
  if (u == server) return true;
  if (!u.starts_with(server) || u.size() == server.size()) return false;
  char next = u[server.size()];
  return next == '/' || next == '#' || next == '?';
}

bool mayOpenElsewhere(std::string_view url) {
  std::optional<std::string> scheme = schemeOf(url);
  if (!scheme) return false;
  std::string lower(*scheme);
  for (char& c : lower) c = g_ascii_tolower(c);
  return isOneOf(lower, kSchemesOpenedElsewhere);
}

std::string percentEncodeAlphanumerics(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  size_t at = 0;
  while (at < text.size()) {
    const char* start = text.data() + at;
    gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A byte that is not UTF-8 cannot be kept as a character; it is escaped on its own.
      appendEscape(out, static_cast<unsigned char>(*start));
      ++at;
      continue;
    }
    size_t length = static_cast<size_t>(g_utf8_next_char(start) - start);
    if (c != 0 && isAlphanumeric(c)) {
      out.append(start, length);
    } else {
      for (size_t i = 0; i < length; ++i) appendEscape(out, static_cast<unsigned char>(start[i]));
    }
    at += length;
  }
  return out;
}

std::string mailLinkRoute(std::string_view mailtoUrl) {
  return std::string(kMailLinkRoutePrefix) + percentEncodeAlphanumerics(mailtoUrl);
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
