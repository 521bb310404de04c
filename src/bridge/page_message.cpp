// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/page_message.h"

#include <map>
#include <nlohmann/json.hpp>

#include "support/text.h"

namespace tarnu {

namespace {

// Collects the string members of the top-level object and nothing else, so that deep nesting or
// large values elsewhere cost no memory beyond the parser's own state. Only a well-formed JSON
// text whose top level is an object yields members.
class TopLevelStrings : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::map<std::string, std::string, std::less<>> strings;
  bool topLevelIsObject = false;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (depth_ == 1 && topLevelIsObject) {
      strings[key_] = value;  // a repeated key keeps its last value
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) topLevelIsObject = true;
    valueSeen();
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    valueSeen();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 1) key_ = value;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool scalar() {
    valueSeen();
    return true;
  }
  void valueSeen() {
    // A non-string value of a top-level key replaces an earlier string of the same key.
    if (depth_ == 1 && topLevelIsObject) strings.erase(key_);
  }

  int depth_ = 0;
  std::string key_;
};

std::optional<std::string> member(const TopLevelStrings& parsed, std::string_view key) {
  auto found = parsed.strings.find(key);
  if (found == parsed.strings.end()) return std::nullopt;
  return found->second;
}

// Parses the posted text into `parsed`; whether it is one well-formed JSON text whose top level is
// an object.
bool parseObject(const std::optional<std::string>& body, TopLevelStrings& parsed) {
  if (!body || !isValidUtf8(*body)) return false;
  // The parser takes a NUL byte for the end of its input, so a complete object followed by a NUL
  // and anything at all would pass as one document. A JSON text never holds a raw NUL (inside a
  // string it must be escaped), nor a byte order mark, which the parser would skip.
  if (body->find('\0') != std::string::npos || body->starts_with("\xEF\xBB\xBF")) return false;
  bool wellFormed = nlohmann::json::sax_parse(*body, &parsed, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
  return wellFormed && parsed.topLevelIsObject;
}

}  // namespace

std::optional<PageMessage> decodePageMessage(const std::optional<std::string>& body) {
  TopLevelStrings parsed;
  if (!parseObject(body, parsed)) return std::nullopt;
  std::optional<std::string> type = member(parsed, kTypeKey);
  if (!type) return std::nullopt;
  if (*type == kNotifyType) {
    return NotifyMessage{member(parsed, kTitleKey).value_or(std::string(kDefaultNotificationTitle)),
                         member(parsed, kBodyKey).value_or(""), member(parsed, kLinkKey)};
  }
  if (*type == kTestResultType) return TestResultMessage{*body};
  if (*type == kSnapshotType)
    return SnapshotMessage{member(parsed, kNameKey).value_or(std::string(kDefaultSnapshotName))};
  if (*type == kTestLogType) {
    std::optional<std::string> line = member(parsed, kLineKey);
    if (!line) return std::nullopt;
    return TestLogMessage{*line};
  }
  return std::nullopt;
}

std::optional<PageReport> decodePageReport(const std::optional<std::string>& body) {
  TopLevelStrings parsed;
  if (!parseObject(body, parsed)) return std::nullopt;
  std::optional<std::string> type = member(parsed, "type");
  if (!type) return std::nullopt;
  if (*type == kClientType) {
    std::optional<std::string> name = member(parsed, "name");
    if (!name) return std::nullopt;
    return ClientMessage{
        *name, member(parsed, "base").value_or(""), member(parsed, "newWindow").value_or(""),
        member(parsed, "product").value_or(""), member(parsed, "inbox").value_or("")};
  }
  bool registering = *type == kRegisterProtocolHandlerType;
  if (registering || *type == kUnregisterProtocolHandlerType) {
    std::optional<std::string> scheme = member(parsed, "scheme");
    std::optional<std::string> url = member(parsed, "url");
    if (!scheme || !url) return std::nullopt;
    return ProtocolHandlerMessage{registering, *scheme, *url};
  }
  if (*type == kAppBadgeType) {
    std::optional<std::string> badge = member(parsed, "badge");
    if (!badge) return std::nullopt;
    return AppBadgeMessage{*badge};
  }
  return std::nullopt;
}

}  // namespace tarnu
