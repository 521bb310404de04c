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

// Decodes a posted value. `body` is the posted text as UTF-8, or nothing when the page posted
// something other than a string (or a string that has no UTF-8 form, such as one holding a lone
// surrogate). Anything that is not exactly one JSON text (RFC 8259) whose top level is an object
// gives nothing, as does anything else malformed.
std::optional<PageMessage> decodePageMessage(const std::optional<std::string>& body);

}  // namespace tarnu
