// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/standards.h"

#include <gtest/gtest.h>

#include "bridge/protocol.h"

namespace tarnu {
namespace {

constexpr const char* kServer = "https://mail.example.org/roundcube";
constexpr const char* kPage = "https://mail.example.org/roundcube/?_task=settings";
constexpr const char* kRoundcubeHandler =
    "https://mail.example.org/roundcube/?_task=mail&_action=compose&_to=%s";

TEST(DecideProtocolHandler, AcceptsTheServersOwnMailtoHandlers) {
  struct Case {
    const char* scheme;
    const char* templateUrl;
    const char* server;
  };
  const Case cases[] = {
      {"mailto", kRoundcubeHandler, kServer},
      {"MailTo", kRoundcubeHandler, kServer},
      {"mailto", "https://mail.example.org/roundcube/#/compose/%s", kServer},
      {"mailto", "https://MAIL.example.org:443/roundcube/?to=%s", "https://MAIL.example.org:443"},
      {"mailto", "https://mail.example.org/SOGo/so/ann/Mail/UIxMailPopupView#!/Mail/0/new?%s",
       "https://mail.example.org"},
      {"mailto", "http://127.0.0.1:8080/?mailto&to=%s", "http://127.0.0.1:8080"},
  };
  for (const Case& c : cases) {
    const char* page = c.server == kServer ? kPage : c.server;
    EXPECT_EQ(decideProtocolHandler(c.scheme, c.templateUrl, page, c.server),
              (std::variant<std::string, HandlerRefusal>(std::string(c.templateUrl))))
        << c.templateUrl;
  }
}

TEST(DecideProtocolHandler, Refusals) {
  struct Case {
    const char* scheme;
    const char* templateUrl;
    const char* page;
    HandlerRefusal refusal;
  };
  const Case cases[] = {
      {"tel", kRoundcubeHandler, kPage, HandlerRefusal::OtherScheme},
      {"web+mail", kRoundcubeHandler, kPage, HandlerRefusal::OtherScheme},
      {"mailto ", kRoundcubeHandler, kPage, HandlerRefusal::OtherScheme},
      {"", kRoundcubeHandler, kPage, HandlerRefusal::OtherScheme},
      {"mailto", "https://mail.example.org/roundcube/?_to=", kPage, HandlerRefusal::NoPlaceholder},
      {"mailto", "https://mail.example.org/roundcube/?_to=%S", kPage,
       HandlerRefusal::NoPlaceholder},
      {"mailto", "https://mail.example.org/roundcube/?to=%s x", kPage, HandlerRefusal::NotAUrl},
      {"mailto", "/roundcube/?to=%s", kPage, HandlerRefusal::NotAUrl},
      {"mailto", "https://mail.example.org/roundcube/?a=%s&b=%s", kPage, HandlerRefusal::NotAUrl},
      {"mailto", "javascript:alert(1)//%s", kPage, HandlerRefusal::NotHttp},
      {"mailto", "data:text/html,%s", kPage, HandlerRefusal::NotHttp},
      {"mailto", "https://evil.example/?to=%s", kPage, HandlerRefusal::OtherOrigin},
      {"mailto", "https://mail.example.org.evil.example/?to=%s", kPage,
       HandlerRefusal::OtherOrigin},
      {"mailto", "http://mail.example.org/roundcube/?to=%s", kPage, HandlerRefusal::OtherOrigin},
      {"mailto", "https://mail.example.org:8443/roundcube/?to=%s", kPage,
       HandlerRefusal::OtherOrigin},
      {"mailto", "https://%s.mail.example.org/", kPage, HandlerRefusal::OtherOrigin},
      {"mailto", kRoundcubeHandler, "https://evil.example/", HandlerRefusal::OtherCaller},
      {"mailto", kRoundcubeHandler, "http://mail.example.org/roundcube/",
       HandlerRefusal::OtherCaller},
      {"mailto", kRoundcubeHandler, "about:blank", HandlerRefusal::OtherCaller},
      {"mailto", "https://mail.example.org/other/?to=%s", kPage, HandlerRefusal::OutsideServer},
      {"mailto", "https://mail.example.org/roundcubex/?to=%s", kPage,
       HandlerRefusal::OutsideServer},
      {"mailto", "https://mail.example.org:443/roundcube/?to=%s", kPage,
       HandlerRefusal::OutsideServer},
      {"mailto", "https://eve@mail.example.org/roundcube/?to=%s", kPage,
       HandlerRefusal::OutsideServer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideProtocolHandler(c.scheme, c.templateUrl, c.page, kServer),
              (std::variant<std::string, HandlerRefusal>(c.refusal)))
        << c.scheme << " " << c.templateUrl << " from " << c.page;
  }
}

TEST(ForgetsProtocolHandler, OnlyTheSameHandlerFromTheServer) {
  EXPECT_TRUE(
      forgetsProtocolHandler("mailto", kRoundcubeHandler, kPage, kServer, kRoundcubeHandler));
  EXPECT_FALSE(forgetsProtocolHandler("mailto", "https://mail.example.org/roundcube/?x=%s", kPage,
                                      kServer, kRoundcubeHandler));
  EXPECT_FALSE(forgetsProtocolHandler("mailto", kRoundcubeHandler, "https://evil.example/", kServer,
                                      kRoundcubeHandler));
  EXPECT_FALSE(forgetsProtocolHandler("tel", kRoundcubeHandler, kPage, kServer, kRoundcubeHandler));
}

TEST(HandlerAddress, FillsTheTemplateWithTheCheckedUrl) {
  const std::string compose = "https://mail.example.org/roundcube/?_task=mail&_action=compose&_to=";
  EXPECT_EQ(handlerAddress(kRoundcubeHandler, "mailto:", kServer), compose + "mailto%3A");
  EXPECT_EQ(handlerAddress(kRoundcubeHandler,
                           "mailto:bob@example.org?subject=Hi&cc=carol@example.org&body=Line%201",
                           kServer),
            compose +
                "mailto%3Abob%40example.org%3Fcc%3Dcarol%40example.org%26subject%3DHi%26body%3D"
                "Line%25201");
  // A line break never reaches a header through a handler either.
  EXPECT_EQ(
      handlerAddress(kRoundcubeHandler,
                     "mailto:bob@example.org?subject=Hi%0D%0ABcc:%20eve@evil.example", kServer),
      compose +
          "mailto%3Abob%40example.org%3Fsubject%3DHi%2520Bcc%253A%2520eve%2540evil."
          "example");
  // Only the first "%s" is filled in.
  EXPECT_EQ(handlerAddress("https://mail.example.org/roundcube/#%s/%s", "mailto:", kServer),
            std::nullopt);
  EXPECT_EQ(
      handlerAddress("https://mail.example.org/roundcube/#x/%s", "mailto:a@x.example", kServer),
      "https://mail.example.org/roundcube/#x/mailto%3Aa%40x.example");
  EXPECT_EQ(handlerAddress(kRoundcubeHandler, "https://mail.example.org/", kServer), std::nullopt);
  // A handler kept for another server opens nothing.
  EXPECT_EQ(handlerAddress(kRoundcubeHandler, "mailto:", "https://other.example"), std::nullopt);
  EXPECT_EQ(handlerAddress(kRoundcubeHandler, "mailto:", "https://mail.example.org/sogo"),
            std::nullopt);
}

TEST(AppBadgeFromPage, Values) {
  const std::pair<const char*, std::optional<AppBadge>> cases[] = {
      {"flag", AppBadge{AppBadgeKind::Flag, 0}},
      {"0", AppBadge{AppBadgeKind::Nothing, 0}},
      {"5", AppBadge{AppBadgeKind::Count, 5}},
      {"007", AppBadge{AppBadgeKind::Count, 7}},
      {"9007199254740991", AppBadge{AppBadgeKind::Count, 9007199254740991}},
      {"9007199254740992", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {" 5", std::nullopt},
      {"Flag", std::nullopt},
      {"none", std::nullopt},
  };
  for (const auto& [value, badge] : cases) EXPECT_EQ(appBadgeFromPage(value), badge) << value;
}

TEST(LauncherBadge, PageThenInboxThenTitle) {
  const AppBadge nothing{AppBadgeKind::Nothing, 0};
  const AppBadge flag{AppBadgeKind::Flag, 0};
  const AppBadge seven{AppBadgeKind::Count, 7};
  EXPECT_EQ(appBadgeLabel(nothing), std::nullopt);
  EXPECT_EQ(appBadgeLabel(flag), "");
  EXPECT_EQ(appBadgeLabel(seven), "7");

  struct Case {
    BadgeSources sources;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{std::nullopt, std::nullopt, "3"}, "3"},
      {{std::nullopt, std::nullopt, "0"}, "0"},
      {{std::nullopt, 5, "2"}, "5"},
      {{std::nullopt, 0, "2"}, std::nullopt},
      {{seven, 5, "2"}, "7"},
      // Once the page has used the Badging API the title rule steps back, even for no badge.
      {{nothing, 5, "2"}, std::nullopt},
      {{flag, std::nullopt, "2"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(launcherBadge(c.sources), c.label);
}

// The page-side functions post the message types the decoder knows.
TEST(StandardsScript, PostsTheBridgesTypes) {
  for (std::string_view type :
       {kRegisterProtocolHandlerType, kUnregisterProtocolHandlerType, kAppBadgeType})
    EXPECT_NE(kStandardsScript.find("'" + std::string(type) + "'"), std::string_view::npos) << type;
  EXPECT_NE(kStandardsScript.find(kBridgeHandlerName), std::string_view::npos);
  EXPECT_NE(kClientReportFunction.find("'" + std::string(kClientType) + "'"),
            std::string_view::npos);
  EXPECT_NE(kClientReportFunction.find(kBridgeHandlerName), std::string_view::npos);
}

}  // namespace
}  // namespace tarnu
