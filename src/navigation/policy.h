// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which navigations stay in a mail window, which leave it, which become actions of the program and
// which become downloads. Pure decisions: a navigation or a response in, a decision and the side
// effect to carry out after answering the engine out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/protocol.h"
#include "support/url_text.h"

namespace tarnu {

inline constexpr std::string_view kMailScheme = "mailto";
inline constexpr std::string_view kInPlaceSchemes[] = {"about", "blob", "data"};
// The schemes a URL from a page may have to be handed to the desktop's default handler, as a
// browser hands them on. Anything else (file, smb, sftp, a custom handler's scheme, no scheme)
// could make the desktop open a local file or program, so it is dropped.
inline constexpr std::string_view kSchemesOpenedElsewhere[] = {"http", "https", "mailto", "tel"};
inline constexpr std::string_view kMailLinkRoutePrefix = "/?mailto=";

enum class PolicyDecision { Cancel, Allow, Download };

enum class PolicyEffect {
  None,
  ShowSettings,      // open the server address dialog
  TrustCertificate,  // ask whether to trust the certificate the window's page was refused for
  OpenMailLink,      // load `target`, a compose route, in the same window
  OpenElsewhere,     // hand `target`, a URL, to the desktop's default handler
};

struct NavigationDecision {
  PolicyDecision decision = PolicyDecision::Cancel;
  PolicyEffect effect = PolicyEffect::None;
  std::string target;
  bool operator==(const NavigationDecision&) const = default;
};

// The sites whose pages stay in a mail window: the server, and the extra sites the user allowed
// (a sign-in page on another host, say). Each is matched as sameOrigin matches the server.
struct HomeSites {
  HomeSites(std::string_view server) : server(server) {}
  HomeSites(std::string_view server, std::vector<std::string> allowed)
      : server(server), allowed(std::move(allowed)) {}
  std::string server;
  std::vector<std::string> allowed;
};

// Whether the URL is on the server or on one of the allowed sites.
bool onHomeSite(const std::optional<std::string>& url, const HomeSites& sites);

// Whether a URL may be handed to the desktop's default handler.
bool mayOpenElsewhere(std::string_view url);

// The compose route for a mailto: URL: "/?mailto=" and the whole URL, percent-encoded.
// The mailto: URL a compose route of mailLinkRoute holds; nothing for another route.
std::optional<std::string> mailtoOfRoute(std::string_view route);

std::string mailLinkRoute(std::string_view mailtoUrl);

// The decision for a navigation action, in any frame or for a new window.
NavigationDecision decideNavigationAction(const std::optional<std::string>& url,
                                          bool shouldPerformDownload, const HomeSites& sites);

// The decision for a response: a Content-Disposition that begins "attachment" (any letter case)
// downloads; otherwise what the engine cannot show downloads and the rest is shown.
PolicyDecision decideResponse(bool isHttp, const std::optional<std::string>& contentDisposition,
                              bool canShowMimeType);

// A page may hand a URL to the desktop only when the user asked for it, with a click or a form
// submission: a navigation or a pop-up that the page started by itself (a frame from another site,
// a redirect, a script) is cancelled and handed to nobody, so that no page opens browser tabs at
// will. Every other decision stands as it is.
NavigationDecision unlessUnasked(NavigationDecision decision, bool userStarted);

enum class PopupDecision { None, OpenElsewhere, OpenWindow };

// What a request for a new window becomes: a new mail window for a server page, the desktop's
// handler for a page marked for the browser or on another site, nothing without a URL.
PopupDecision decidePopup(const std::optional<std::string>& url, const HomeSites& sites);

// The same for a pop-up: one to be handed to the desktop opens nothing unless the user asked.
PopupDecision unlessUnasked(PopupDecision decision, bool userStarted);

}  // namespace tarnu
