// SPDX-License-Identifier: GPL-3.0-or-later
// The page-message and page-report decoders against a whole-document parse: a message is decoded
// only from exactly one JSON text whose top level is an object, with the same fields a full parse
// of that text gives, no text is both a message and a report, and every decoded message encoded
// again as an object decodes to the same message.

#include <nlohmann/json.hpp>

#include "bridge/page_message.h"
#include "fuzz_support.h"

namespace tarnu {
namespace {

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// What the message should be, from the parser's document of the whole text.
std::optional<PageMessage> expectedMessage(std::string_view text) {
  nlohmann::json document =
      nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  std::optional<std::string> type = stringMember(document, "type");
  if (type == "notify") {
    return NotifyMessage{
        stringMember(document, "title").value_or(std::string(kDefaultNotificationTitle)),
        stringMember(document, "body").value_or(""), stringMember(document, "link")};
  }
  if (type == "test-result") return TestResultMessage{std::string(text)};
  if (type == "snapshot") {
    return SnapshotMessage{
        stringMember(document, "name").value_or(std::string(kDefaultSnapshotName))};
  }
  if (type == "test-log") {
    std::optional<std::string> line = stringMember(document, "line");
    if (!line) return std::nullopt;
    return TestLogMessage{*line};
  }
  return std::nullopt;
}

// What the report should be, from the parser's document of the whole text.
std::optional<PageReport> expectedReport(std::string_view text) {
  nlohmann::json document =
      nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  std::optional<std::string> type = stringMember(document, "type");
  if (type == "client") {
    std::optional<std::string> name = stringMember(document, "name");
    if (!name) return std::nullopt;
    return ClientMessage{*name, stringMember(document, "base").value_or(""),
                         stringMember(document, "newWindow").value_or(""),
                         stringMember(document, "product").value_or(""),
                         stringMember(document, "inbox").value_or("")};
  }
  if (type == "register-protocol-handler" || type == "unregister-protocol-handler") {
    std::optional<std::string> scheme = stringMember(document, "scheme");
    std::optional<std::string> url = stringMember(document, "url");
    if (!scheme || !url) return std::nullopt;
    return ProtocolHandlerMessage{type == "register-protocol-handler", *scheme, *url};
  }
  if (type == "app-badge") {
    std::optional<std::string> badge = stringMember(document, "badge");
    if (!badge) return std::nullopt;
    return AppBadgeMessage{*badge};
  }
  return std::nullopt;
}

std::string encodeReport(const PageReport& report) {
  nlohmann::json object;
  if (const auto* client = std::get_if<ClientMessage>(&report)) {
    object = {{"type", "client"},           {"name", client->name},
              {"base", client->base},       {"newWindow", client->newWindow},
              {"product", client->product}, {"inbox", client->inbox}};
  } else if (const auto* handler = std::get_if<ProtocolHandlerMessage>(&report)) {
    object = {{"type",
               handler->registering ? "register-protocol-handler" : "unregister-protocol-handler"},
              {"scheme", handler->scheme},
              {"url", handler->url}};
  } else if (const auto* badge = std::get_if<AppBadgeMessage>(&report)) {
    object = {{"type", "app-badge"}, {"badge", badge->badge}};
  }
  return object.dump();
}

// The message as an object of its own fields.
std::string encode(const PageMessage& message) {
  nlohmann::json object;
  if (const auto* notify = std::get_if<NotifyMessage>(&message)) {
    object = {{"type", "notify"}, {"title", notify->title}, {"body", notify->body}};
    if (notify->link) object["link"] = *notify->link;
  } else if (const auto* result = std::get_if<TestResultMessage>(&message)) {
    return result->text;  // the text as posted is the message
  } else if (const auto* snapshot = std::get_if<SnapshotMessage>(&message)) {
    object = {{"type", "snapshot"}, {"name", snapshot->name}};
  } else if (const auto* log = std::get_if<TestLogMessage>(&message)) {
    object = {{"type", "test-log"}, {"line", log->line}};
  }
  return object.dump();
}

}  // namespace
}  // namespace tarnu

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnu;
  using fuzz::expect;
  std::string text(fuzz::asText(data, size));
  std::optional<PageMessage> message = decodePageMessage(text);

  bool oneText = fuzz::isUtf8(text) && fuzz::isOneJsonText(text);
  if (message) expect(oneText, "a decoded message is exactly one JSON text");
  std::optional<PageMessage> expected = oneText ? expectedMessage(text) : std::nullopt;
  expect(message == expected, "the decoder gives the fields of a whole-document parse");

  if (message) {
    std::string encoded = encode(*message);
    expect(decodePageMessage(encoded) == message,
           "a decoded message encoded again decodes to the same message");
  }

  std::optional<PageReport> report = decodePageReport(text);
  if (report) expect(oneText, "a decoded report is exactly one JSON text");
  expect(report == (oneText ? expectedReport(text) : std::nullopt),
         "the report decoder gives the fields of a whole-document parse");
  expect(!(report && message), "no text is both a message and a report");
  if (report) {
    expect(decodePageReport(encodeReport(*report)) == report,
           "a decoded report encoded again decodes to the same report");
  }
  return 0;
}
