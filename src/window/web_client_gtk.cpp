// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/web_client_gtk.h"

#include <variant>

#include "window/chrome.h"

namespace tarnu {

WebClient::WebClient(WebKitWebView* web, Settings& settings, ClientState& shared)
    : web_(web), settings_(settings), shared_(shared) {
  connections_.connect<&WebClient::onLoadChanged>(web, "load-changed", this);
}

WebClient::~WebClient() {
  connections_.disconnectAll();
}

void WebClient::onLoadChanged(WebKitLoadEvent event) {
  // The Badging API's badge is the page's own; the next page sets its own, or none.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  pageBadge_.reset();
}

void WebClient::report(const PageReport& report) {
  const char* uri = webkit_web_view_get_uri(web_);
  std::string page = uri ? uri : "";
  std::visit(
      [&](const auto& message) {
        using Message = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Message, ClientMessage>) {
          ClientReport checked = checkedReport(message.name, message.base, message.newWindow,
                                               message.product, message.inbox);
          shared_.reportedName = checked.profile ? std::string(checked.profile->name) : "";
          shared_.reported = true;
          shared_.facts = checked.facts;
          if (checked.inboxCount) shared_.inboxCount = checked.inboxCount;
        } else if constexpr (std::is_same_v<Message, ProtocolHandlerMessage>) {
          if (message.registering) {
            auto decision =
                decideProtocolHandler(message.scheme, message.url, page, settings_.server());
            // The user chose this server: its own web client is taken at its word, without a
            // question; anything else is refused.
            if (const std::string* accepted = std::get_if<std::string>(&decision))
              settings_.setMailtoHandler(*accepted);
          } else if (forgetsProtocolHandler(message.scheme, message.url, page, settings_.server(),
                                            settings_.mailtoHandler())) {
            settings_.setMailtoHandler("");
          }
        } else {
          static_assert(std::is_same_v<Message, AppBadgeMessage>);
          if (std::optional<AppBadge> badge = appBadgeFromPage(message.badge)) pageBadge_ = badge;
        }
      },
      report);
}

bool WebClient::knowsProfile() const {
  return shared_.reported || settings_.client() != kAutomaticClient;
}

const ClientProfile& WebClient::profile() const {
  return chosenProfile(settings_.client(), shared_.reportedName);
}

std::optional<std::string> WebClient::composeAddress(std::string_view mailtoUrl,
                                                     ComposeWindow* where) const {
  // A client the program knows opens its compose screen where the client itself would; a
  // handler the page registered serves any other client, and the bundled one's route the rest.
  const ClientProfile& known = profile();
  *where = composeWindow(shared_.facts);
  if (&known != &bundledProfile()) {
    if (std::optional<std::string> address =
            tarnu::composeAddress(known, settings_.server(), shared_.facts, mailtoUrl, *where))
      return address;
  }
  if (!settings_.mailtoHandler().empty()) {
    *where = ComposeWindow::Current;
    if (std::optional<std::string> address =
            handlerAddress(settings_.mailtoHandler(), mailtoUrl, settings_.server()))
      return address;
  }
  *where = ComposeWindow::Current;
  return tarnu::composeAddress(bundledProfile(), settings_.server(), shared_.facts, mailtoUrl,
                               *where);
}

std::string WebClient::subtitle(std::string_view title) const {
  if (std::optional<std::string> own = clientSubtitle(profile(), title, shared_.facts))
    return own->empty() ? settings_.host() : *own;
  return subtitleFor(title, settings_.host());
}

std::optional<std::string> WebClient::badge(std::string_view title) const {
  // The inbox count counts only for a client that reported one.
  std::optional<uint64_t> inbox = shared_.reportedName.empty() ? std::nullopt : shared_.inboxCount;
  return launcherBadge({pageBadge_, inbox, badgeLabel(title)});
}

}  // namespace tarnu
