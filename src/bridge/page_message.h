// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The messages a page posts through window.TarnuNative.postMessage: one JSON object as text,
// whose "type" selects the action.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/protocol.h"

namespace tarnu {

inline constexpr std::string_view kDefaultNotificationTitle = "Tarnu Mail";
inline constexpr std::string_view kDefaultSnapshotName = "snap";

struct NotifyMessage {
  std::string title;
  std::string body;
  std::optional<std::string> link;
  bool operator==(const NotifyMessage&) const = default;
};

// The result of a scripted test run: the posted text exactly as the page sent it.
struct TestResultMessage {
  std::string text;
  bool operator==(const TestResultMessage&) const = default;
};

struct SnapshotMessage {
  std::string name;
  bool operator==(const SnapshotMessage&) const = default;
};

struct TestLogMessage {
  std::string line;
  bool operator==(const TestLogMessage&) const = default;
};

using PageMessage = std::variant<NotifyMessage, TestResultMessage, SnapshotMessage, TestLogMessage>;

// A web client's report on itself (clients/profiles.h, clientScript), each member as the page
// posted it, the empty text for one it left out; checkedReport checks them.
struct ClientMessage {
  std::string name;
  std::string base;
  std::string newWindow;
  std::string product;
  std::string inbox;
  bool operator==(const ClientMessage&) const = default;
};

// A call of navigator.registerProtocolHandler (or, with `registering` false,
// unregisterProtocolHandler) as the page-side function normalised it: the scheme in lower case and
// the template made absolute. decideProtocolHandler (clients/standards.h) decides on it.
struct ProtocolHandlerMessage {
  bool registering = true;
  std::string scheme;
  std::string url;
  bool operator==(const ProtocolHandlerMessage&) const = default;
};

// A call of navigator.setAppBadge or clearAppBadge: "flag", or the count in decimal digits
// (appBadgeFromPage, clients/standards.h, checks it).
struct AppBadgeMessage {
  std::string badge;
  bool operator==(const AppBadgeMessage&) const = default;
};

// The messages through which a page reports its web client and its use of the standards' APIs.
using PageReport = std::variant<ClientMessage, ProtocolHandlerMessage, AppBadgeMessage>;

// Decodes a posted value. `body` is the posted text as UTF-8, or nothing when the page posted
// something other than a string (or a string that has no UTF-8 form, such as one holding a lone
// surrogate). Anything that is not exactly one JSON text (RFC 8259) whose top level is an object
// gives nothing, as does anything else malformed.
std::optional<PageMessage> decodePageMessage(const std::optional<std::string>& body);

// Decodes a posted value as decodePageMessage does, for the report types: a "client" message needs
// a "name", a protocol handler message a "scheme" and a "url", an "app-badge" message a "badge",
// each a string. Everything else, the types of decodePageMessage included, gives nothing.
std::optional<PageReport> decodePageReport(const std::optional<std::string>& body);

}  // namespace tarnu
