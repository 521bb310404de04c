// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which web client a window's page is, and what follows from it: the compose address of a
// mailto: link, the subtitle taken from the page's title, and the launcher badge, from the
// page's own badge (the Badging API), the client's inbox count or the title. The page reports
// its client and its use of the standards' APIs over the bridge; a mailto: handler it registers
// is kept in the settings.

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_message.h"
#include "clients/profiles.h"
#include "clients/standards.h"
#include "settings/settings.h"
#include "support/signals.h"

namespace tarnu {

class WebClient {
 public:
  // `shared` is what the client said of itself, in any window on the server.
  WebClient(WebKitWebView* web, Settings& settings, ClientState& shared);
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Takes in what the page reported.
  void report(const PageReport& report);

  const ClientProfile& profile() const;
  // Whether the profile is known: chosen in the settings, or reported by a page of this window.
  bool knowsProfile() const;
  // Where the compose screen for `mailtoUrl` ("mailto:" for a new message) opens, and in which
  // window: a known client's own, else the handler the page registered, else the bundled web
  // client's route; nothing when the client lacks a fact it needs.
  std::optional<std::string> composeAddress(std::string_view mailtoUrl, ComposeWindow* where) const;
  // The subtitle for the page's `title`.
  std::string subtitle(std::string_view title) const;
  // The launcher badge's label for the page's `title`.
  std::optional<std::string> badge(std::string_view title) const;

 private:
  void onLoadChanged(WebKitLoadEvent event);

  WebKitWebView* web_;
  Settings& settings_;
  ClientState& shared_;
  // What the page set with the Badging API, until the next page.
  std::optional<AppBadge> pageBadge_;
  SignalConnections connections_;
};

}  // namespace tarnu
