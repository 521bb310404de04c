// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What any web client may use without a profile: a mailto: handler registered with
// navigator.registerProtocolHandler, and the launcher badge set with navigator.setAppBadge and
// clearAppBadge, by the rules of the HTML standard and the Badging API. The page-side functions
// are the bridge's; these rules check what they report, since anything in the page may post.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnu {

// Why a registration is refused.
enum class HandlerRefusal {
  OtherScheme,    // only mailto: is handed to a web client
  NoPlaceholder,  // the template holds no "%s"
  NotAUrl,        // the template with its "%s" filled in is not a valid absolute URL
  NotHttp,        // the template is not an http or https address
  OtherOrigin,    // the template's origin is not the server's
  OtherCaller,    // the page that asked is not on the server's origin
  OutsideServer,  // the template is not one of the server's pages, so it would not load in the
                  // window
};

// The handler template to keep for navigator.registerProtocolHandler(scheme, template) called by
// the page at `pageUrl`, or why not. The scheme is compared without ASCII letter case; the
// template must hold "%s", be an http or https address of the server's origin and one of the
// server's pages (the server address, or it followed by "/", "?" or "#"), and the calling page must
// be on the server's origin. The template is kept as given.
std::variant<std::string, HandlerRefusal> decideProtocolHandler(std::string_view scheme,
                                                                std::string_view templateUrl,
                                                                std::string_view pageUrl,
                                                                std::string_view server);

// Whether navigator.unregisterProtocolHandler(scheme, template) from the page at `pageUrl` forgets
// the stored handler: the call would be accepted as a registration, and names the same template.
bool forgetsProtocolHandler(std::string_view scheme, std::string_view templateUrl,
                            std::string_view pageUrl, std::string_view server,
                            std::string_view stored);

// The address a stored handler opens for a mailto: URL ("mailto:" alone for a new message): the
// template with its first "%s" replaced by the URL, percent-encoded as a URL component. The URL is
// first rebuilt from its checked fields (see parseMailto), so that no line break reaches a header
// through a handler either. Nothing when the URL is not a mailto: URL, or the handler is not one
// the current server would accept.
std::optional<std::string> handlerAddress(std::string_view handler, std::string_view mailtoUrl,
                                          std::string_view server);

// The launcher badge a page asked for with the Badging API.
enum class AppBadgeKind {
  Nothing,  // clearAppBadge(), or setAppBadge(0)
  Flag,     // setAppBadge() with no number: there is something new
  Count,    // setAppBadge(n), n > 0
};

struct AppBadge {
  AppBadgeKind kind = AppBadgeKind::Nothing;
  uint64_t count = 0;
  bool operator==(const AppBadge&) const = default;
};

// The badge of an "app-badge" message's value: "flag", or a count in decimal digits that the
// page's own numbers hold exactly (0 to 2^53 - 1; the page-side function refuses any other number
// with a TypeError, as the standard's conversion does). Nothing for any other value.
std::optional<AppBadge> appBadgeFromPage(std::string_view value);

// The launcher badge label for a page's badge: its count's digits, nothing for no badge, and for
// a flag the empty label, a visible badge with no number, since the launcher protocol has no mark
// of its own for a flag and the program never shows a number the page did not give.
std::optional<std::string> appBadgeLabel(const AppBadge& badge);

// Everything the launcher badge of a window can come from.
struct BadgeSources {
  std::optional<AppBadge> page;           // set with the Badging API since the page last loaded
  std::optional<uint64_t> inboxCount;     // the profile's inbox count, when the page reported one
  std::optional<std::string> titleLabel;  // the title rule's label (badgeLabel of the title)
};

// The launcher badge label: the page's own badge once it has used the Badging API, else the
// inbox's count (none at 0), else the title rule's label.
std::optional<std::string> launcherBadge(const BadgeSources& sources);

}  // namespace tarnu
