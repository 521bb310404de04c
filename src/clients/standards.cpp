// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/standards.h"

#include <glib.h>

#include "clients/mailto.h"
#include "clients/profiles.h"
#include "clients/web_origin.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr std::string_view kPlaceholder = "%s";
constexpr std::string_view kFlag = "flag";

std::string withFirstPlaceholderReplaced(std::string_view templateUrl, std::string_view text) {
  size_t at = templateUrl.find(kPlaceholder);
  std::string out(templateUrl.substr(0, at));
  out += text;
  out += templateUrl.substr(at + kPlaceholder.size());
  return out;
}

}  // namespace

std::variant<std::string, HandlerRefusal> decideProtocolHandler(std::string_view scheme,
                                                                std::string_view templateUrl,
                                                                std::string_view pageUrl,
                                                                std::string_view server) {
  std::string lower(scheme);
  for (char& c : lower) c = g_ascii_tolower(c);
  if (lower != "mailto") return HandlerRefusal::OtherScheme;
  if (templateUrl.find(kPlaceholder) == std::string_view::npos)
    return HandlerRefusal::NoPlaceholder;
  // The template is checked as the address it becomes for a new message.
  std::string filled = withFirstPlaceholderReplaced(templateUrl, "mailto%3A");
  if (!isValidUrl(filled)) return HandlerRefusal::NotAUrl;
  std::optional<WebOrigin> origin = originOf(filled);
  if (!origin) return HandlerRefusal::NotHttp;
  std::optional<WebOrigin> serverOrigin = originOf(server);
  if (!serverOrigin || origin != serverOrigin) return HandlerRefusal::OtherOrigin;
  if (originOf(pageUrl) != serverOrigin) return HandlerRefusal::OtherCaller;
  if (!isServerAddress(filled, server)) return HandlerRefusal::OutsideServer;
  return std::string(templateUrl);
}

bool forgetsProtocolHandler(std::string_view scheme, std::string_view templateUrl,
                            std::string_view pageUrl, std::string_view server,
                            std::string_view stored) {
  std::variant<std::string, HandlerRefusal> decision =
      decideProtocolHandler(scheme, templateUrl, pageUrl, server);
  const std::string* handler = std::get_if<std::string>(&decision);
  return handler && *handler == stored;
}

std::optional<std::string> handlerAddress(std::string_view handler, std::string_view mailtoUrl,
                                          std::string_view server) {
  std::optional<MailtoFields> fields = parseMailto(mailtoUrl);
  if (!fields) return std::nullopt;
  if (!std::holds_alternative<std::string>(
          decideProtocolHandler("mailto", handler, server, server)))
    return std::nullopt;
  std::string address =
      withFirstPlaceholderReplaced(handler, percentEncodeComponent(tarnu::mailtoUrl(*fields)));
  if (!isServerAddress(address, server)) return std::nullopt;
  return address;
}

std::optional<AppBadge> appBadgeFromPage(std::string_view value) {
  if (value == kFlag) return AppBadge{AppBadgeKind::Flag, 0};
  std::optional<uint64_t> count = pageCount(value);
  if (!count) return std::nullopt;
  if (*count == 0) return AppBadge{AppBadgeKind::Nothing, 0};
  return AppBadge{AppBadgeKind::Count, *count};
}

std::optional<std::string> appBadgeLabel(const AppBadge& badge) {
  switch (badge.kind) {
    case AppBadgeKind::Nothing:
      return std::nullopt;
    case AppBadgeKind::Flag:
      return std::string();
    case AppBadgeKind::Count:
      return std::to_string(badge.count);
  }
  return std::nullopt;
}

std::optional<std::string> launcherBadge(const BadgeSources& sources) {
  if (sources.page) return appBadgeLabel(*sources.page);
  if (sources.inboxCount) {
    if (*sources.inboxCount == 0) return std::nullopt;
    return std::to_string(*sources.inboxCount);
  }
  return sources.titleLabel;
}

}  // namespace tarnu
