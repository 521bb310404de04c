// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/page_message.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarnu {
namespace {

std::optional<PageMessage> decode(std::string_view text) {
  return decodePageMessage(std::string(text));
}

TEST(DecodePageMessage, Notify) {
  struct Case {
    const char* json;
    NotifyMessage expected;
  };
  const Case cases[] = {
      {R"({"type":"notify"})", {"Tarnu Mail", "", std::nullopt}},
      {R"({"type":"notify","title":"Ada","body":"Lunch?","link":"#/m/1"})",
       {"Ada", "Lunch?", "#/m/1"}},
      {R"({"type":"notify","title":5,"body":"x"})", {"Tarnu Mail", "x", std::nullopt}},
      {R"({"type":"notify","title":"","link":7})", {"", "", std::nullopt}},
      {R"({"type":"notify","title":null,"body":["b"],"link":{"a":"b"}})",
       {"Tarnu Mail", "", std::nullopt}},
      {R"({"title":"first","type":"notify","title":"last"})", {"last", "", std::nullopt}},
      {R"({"type":"notify","title":"a","title":1})", {"Tarnu Mail", "", std::nullopt}},
      {R"({"type":"notify","nested":{"title":"inner"}})", {"Tarnu Mail", "", std::nullopt}},
      {R"({"type":"notify","title":"<b>x</b> & \u00e9 \ud83d\udce8"})",
       {"<b>x</b> & \u00e9 \U0001F4E8", "", std::nullopt}},
  };
  for (const Case& c : cases) {
    std::optional<PageMessage> message = decode(c.json);
    ASSERT_TRUE(message && std::holds_alternative<NotifyMessage>(*message)) << c.json;
    EXPECT_EQ(std::get<NotifyMessage>(*message), c.expected) << c.json;
  }
}

TEST(DecodePageMessage, TestResultKeepsTheTextAsPosted) {
  const std::string text =
      R"({ "extra" : [1, {"deep": true}], "type":"test-result" , "z":"\u00e9" })";
  std::optional<PageMessage> message = decode(text);
  ASSERT_TRUE(message && std::holds_alternative<TestResultMessage>(*message));
  EXPECT_EQ(std::get<TestResultMessage>(*message).text, text);
}

TEST(DecodePageMessage, SnapshotAndLog) {
  EXPECT_EQ(decode(R"({"type":"snapshot","name":"inbox"})"), PageMessage(SnapshotMessage{"inbox"}));
  EXPECT_EQ(decode(R"({"type":"snapshot"})"), PageMessage(SnapshotMessage{"snap"}));
  EXPECT_EQ(decode(R"({"type":"snapshot","name":3})"), PageMessage(SnapshotMessage{"snap"}));
  EXPECT_EQ(decode(R"({"type":"test-log","line":"hello"})"), PageMessage(TestLogMessage{"hello"}));
  EXPECT_EQ(decode(R"({"type":"test-log","line":""})"), PageMessage(TestLogMessage{""}));
  EXPECT_EQ(decode(R"({"type":"test-log","line":"a\u0000b"})"),
            PageMessage(TestLogMessage{std::string("a\0b", 3)}));
}

TEST(DecodePageMessage, DropsMalformedInput) {
  const std::string dropped[] = {
      "",
      "[]",
      R"(["notify"])",
      R"("notify")",
      "42",
      "null",
      "{",
      R"({"type":"notify",})",
      R"({"type":"notify"} trailing)",
      R"({"type":"Notify"})",
      R"({"type":" notify"})",
      R"({"type":"notify "})",
      R"({"type":1})",
      R"({"type":null})",
      R"({"kind":"notify"})",
      R"({"type":"unknown"})",
      R"({"type":"test-log"})",
      R"({"type":"test-log","line":5})",
      R"({"type":"notify","title":"\ud800"})",
      R"({"type":"notify","title":"\udc00x"})",
      "{\"type\":\"notify\",\"title\":\"\xff\"}",
      "{\"type\":\"notify\",\"title\":\"\xc3\"}",
      "{\"type\":\"notify\"}\xff",
      "{\"type\":\"notify\",\"title\":\"a\nb\"}",
      R"({"type":"notify"} /* comment */)",
      R"({'type':'notify'})",
      R"([{"type":"notify"}])",
      // A NUL byte is never part of a JSON text, so nothing after a complete object may hide
      // behind one, nor may one stand before or inside it.
      std::string(R"({"type":"notify","title":"x"})") + '\0' + "garbage",
      std::string(R"({"type":"notify"})") + '\0',
      std::string(R"({"type":"notify"})") + '\0' + R"({"type":"notify"})",
      '\0' + std::string(R"({"type":"notify"})"),
      std::string(R"({"type":"notify",)") + '\0' + R"("title":"x"})",
      std::string(R"({"type":"notify","title":"a)") + '\0' + R"(b"})",
      std::string(R"({"type":"test-result"})") + '\0' + "tail",
      // Nor is a byte order mark, which JSON.parse refuses as well.
      "\xEF\xBB\xBF{\"type\":\"notify\"}",
  };
  for (const std::string& text : dropped) EXPECT_FALSE(decode(text).has_value()) << text;
  EXPECT_FALSE(decodePageMessage(std::nullopt).has_value()) << "a value that is not a string";
}

TEST(DecodePageMessage, DeepNestingAndHugeTextNeitherCrashNorStall) {
  auto start = std::chrono::steady_clock::now();

  std::string deep =
      R"({"type":"notify","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_EQ(decode(deep), PageMessage(NotifyMessage{"Tarnu Mail", "", std::nullopt}));

  std::string unclosed = R"({"type":"notify","x":)" + std::string(500000, '{');
  EXPECT_FALSE(decode(unclosed).has_value());

  std::string huge(8 * 1024 * 1024, 'a');
  std::string big = R"({"type":"notify","body":")" + huge + R"("})";
  std::optional<PageMessage> message = decode(big);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(std::get<NotifyMessage>(*message).body.size(), huge.size());

  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

std::optional<PageReport> report(std::string_view text) {
  return decodePageReport(std::string(text));
}

TEST(DecodePageReport, Types) {
  struct Case {
    const char* json;
    PageReport expected;
  };
  const Case cases[] = {
      {R"({"type":"client","name":"sogo","base":"/SOGo/so/ann/Mail/","newWindow":"true",)"
       R"("product":"SOGo","inbox":"3"})",
       ClientMessage{"sogo", "/SOGo/so/ann/Mail/", "true", "SOGo", "3"}},
      {R"({"type":"client","name":""})", ClientMessage{}},
      {R"({"type":"client","name":"roundcube","inbox":3,"base":["/"],"extra":"x"})",
       ClientMessage{"roundcube", "", "", "", ""}},
      {R"({"name":"a","type":"client","name":"b"})", ClientMessage{"b", "", "", "", ""}},
      {R"({"type":"register-protocol-handler","scheme":"mailto","url":"https://m.example/?%s"})",
       ProtocolHandlerMessage{true, "mailto", "https://m.example/?%s"}},
      {R"({"type":"unregister-protocol-handler","scheme":"mailto","url":"https://m.example/?%s"})",
       ProtocolHandlerMessage{false, "mailto", "https://m.example/?%s"}},
      {R"({"type":"app-badge","badge":"flag"})", AppBadgeMessage{"flag"}},
      {R"({"type":"app-badge","badge":"0"})", AppBadgeMessage{"0"}},
      {R"({"type":"app-badge","badge":"\u0663"})", AppBadgeMessage{"\u0663"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report(c.json), c.expected) << c.json;
    EXPECT_FALSE(decode(c.json).has_value()) << "not a page message: " << c.json;
  }
}

TEST(DecodePageReport, DropsWhatLacksItsMembersAndEveryOtherType) {
  const std::string dropped[] = {
      R"({"type":"client"})",
      R"({"type":"client","name":5})",
      R"({"type":"register-protocol-handler","scheme":"mailto"})",
      R"({"type":"register-protocol-handler","url":"https://m.example/?%s"})",
      R"({"type":"unregister-protocol-handler","scheme":1,"url":"x"})",
      R"({"type":"app-badge"})",
      R"({"type":"app-badge","badge":5})",
      R"({"type":"App-Badge","badge":"5"})",
      R"({"type":"notify","title":"x"})",
      R"({"type":"test-log","line":"x"})",
      R"([{"type":"app-badge","badge":"5"}])",
      std::string(R"({"type":"app-badge","badge":"5"})") + '\0' + "tail",
      "\xEF\xBB\xBF{\"type\":\"app-badge\",\"badge\":\"5\"}",
      "{\"type\":\"client\",\"name\":\"\xff\"}",
  };
  for (const std::string& text : dropped) EXPECT_FALSE(report(text).has_value()) << text;
  EXPECT_FALSE(decodePageReport(std::nullopt).has_value());
}

}  // namespace
}  // namespace tarnu
