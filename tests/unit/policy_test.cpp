// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/policy.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

constexpr std::string_view kServer = "https://mail.example.org";

TEST(SameOrigin, Cases) {
  struct Case {
    std::optional<std::string> url;
    bool onServer;
  };
  const Case cases[] = {
      {"https://mail.example.org", true},
      {"https://mail.example.org/", true},
      {"https://mail.example.org/#/inbox", true},
      {"https://mail.example.org#x", true},
      {"https://mail.example.org?a=1", true},
      {"https://mail.example.org:443/", false},
      {"https://mail.example.org:1/", false},
      {"https://mail.example.org.evil/", false},
      {"https://mail.example.org@evil.example/", false},
      {"https://mail.example.orgx", false},
      {"https://mail.example.org1", false},
      {"HTTPS://mail.example.org/", false},
      {"https://MAIL.example.org/", false},
      {"http://mail.example.org/", false},
      {"https://mail.example.or", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameOrigin(c.url, kServer), c.onServer) << c.url.value_or("(absent)");
}

TEST(SameOrigin, ServerWithPath) {
  EXPECT_TRUE(sameOrigin("https://h.example/webmail/#/", "https://h.example/webmail"));
  EXPECT_FALSE(sameOrigin("https://h.example/webmailer/", "https://h.example/webmail"));
  EXPECT_FALSE(sameOrigin("https://h.example/", "https://h.example/webmail"));
}

TEST(MayOpenElsewhere, NamedSchemesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/", true},
      {"http://example.org/", true},
      {"mailto:a@example.org", true},
      {"tel:+123", true},
      {"HTTPS://example.org/", true},
      {"file:///etc/passwd", false},
      {"smb://server/share", false},
      {"nfs://server/export", false},
      {"sftp://server/file", false},
      {"ssh://server", false},
      {"tarnu-custom:whatever", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"example.org/path", false},
      {"//example.org/path", false},
      {"", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(mayOpenElsewhere(url), allowed) << url;
}

TEST(PercentEncodeAlphanumerics, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:", "mailto%3A"},
      {"mailto:someone@example.org", "mailto%3Asomeone%40example%2Eorg"},
      {"mailto:a?subject=Hello%20there", "mailto%3Aa%3Fsubject%3DHello%2520there"},
      {"-_~.!*'()&=+ ", "%2D%5F%7E%2E%21%2A%27%28%29%26%3D%2B%20"},
      {"mailto:j\u00f6rg@\u4f8b\u3048.jp", "mailto%3Aj\u00f6rg%40\u4f8b\u3048%2Ejp"},
      {"\u0661\u0662\u00b2\u2167", "\u0661\u0662\u00b2\u2167"},
      {"e\u0301", "e\u0301"},
      {"\U0001F4E8", "%F0%9F%93%A8"},
      {"\u00A0", "%C2%A0"},
      {"", ""},
  };
  for (auto [text, encoded] : cases) EXPECT_EQ(percentEncodeAlphanumerics(text), encoded) << text;
  EXPECT_EQ(percentEncodeAlphanumerics("a\xff"), "a%FF");
  EXPECT_EQ(percentEncodeAlphanumerics(std::string("a\0b", 3)), "a%00b");
}

TEST(MailLinkRoute, Compose) {
  EXPECT_EQ(mailLinkRoute("mailto:"), "/?mailto=mailto%3A");
  EXPECT_EQ(mailLinkRoute("mailto:x@y.z"), "/?mailto=mailto%3Ax%40y%2Ez");
}

TEST(DecideNavigationAction, Steps) {
  using enum PolicyDecision;
  using enum PolicyEffect;
  struct Case {
    std::optional<std::string> url;
    bool download;
    NavigationDecision expected;
  };
  const Case cases[] = {
      {std::nullopt, false, {Cancel, None, ""}},
      {"tarnu-app://server", false, {Cancel, ShowSettings, ""}},
      {"tarnu-app:anything", true, {Cancel, ShowSettings, ""}},
      {"tarnu-app://trust-certificate", false, {Cancel, TrustCertificate, ""}},
      {"tarnu-app://trust-certificate/", false, {Cancel, ShowSettings, ""}},
      {"about:blank", false, {Allow, None, ""}},
      {"data:text/html,hi", false, {Allow, None, ""}},
      {"blob:https://mail.example.org/1234", true, {Allow, None, ""}},
      {"https://mail.example.org/#/", false, {Allow, None, ""}},
      {"https://mail.example.org/#/?tarnu_browser=1", false, {Allow, None, ""}},
      {"https://mail.example.org/attachment?id=1", true, {Download, None, ""}},
      {"mailto:", false, {Cancel, OpenMailLink, "/?mailto=mailto%3A"}},
      {"mailto:a@b.c", true, {Cancel, OpenMailLink, "/?mailto=mailto%3Aa%40b%2Ec"}},
      {"https://example.org/", false, {Cancel, OpenElsewhere, "https://example.org/"}},
      {"https://mail.example.org.evil/",
       false,
       {Cancel, OpenElsewhere, "https://mail.example.org.evil/"}},
      {"tel:+123", false, {Cancel, OpenElsewhere, "tel:+123"}},
      {"file:///etc/passwd", false, {Cancel, None, ""}},
      {"smb://server/share", false, {Cancel, None, ""}},
      {"tarnu-custom:whatever", false, {Cancel, None, ""}},
      {"MAILTO:a@b.c", false, {Cancel, OpenElsewhere, "MAILTO:a@b.c"}},
      {"relative/path", false, {Cancel, None, ""}},
      {"", false, {Cancel, None, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideNavigationAction(c.url, c.download, kServer), c.expected)
        << c.url.value_or("(absent)");
  }
}

TEST(DecideResponse, Cases) {
  using enum PolicyDecision;
  struct Case {
    bool http;
    std::optional<std::string> disposition;
    bool canShow;
    PolicyDecision expected;
  };
  const Case cases[] = {
      {true, "attachment; filename=\"a.txt\"", true, Download},
      {true, "ATTACHMENT; filename=a.pdf", true, Download},
      {true, "attachment", true, Download},
      {true, "attachmentfoo", true, Download},
      {true, " attachment; filename=a", true, Allow},
      {true, " attachment; filename=a", false, Download},
      {true, "inline", true, Allow},
      {true, "inline", false, Download},
      {true, "attach", true, Allow},
      {true, std::nullopt, true, Allow},
      {true, std::nullopt, false, Download},
      {false, "attachment", true, Allow},
      {false, std::nullopt, false, Download},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decideResponse(c.http, c.disposition, c.canShow), c.expected)
        << c.disposition.value_or("(none)");
}

TEST(DecidePopup, Cases) {
  using enum PopupDecision;
  const std::pair<std::optional<std::string>, PopupDecision> cases[] = {
      {std::nullopt, None},
      {"https://mail.example.org/#/compose", OpenWindow},
      {"https://mail.example.org/?tarnu_browser=1#/x", OpenElsewhere},
      {"https://mail.example.org/#/x?tarnu_browser=1", OpenElsewhere},
      {"https://mail.example.org/#/x?tarnu_browser=12", OpenElsewhere},
      {"https://mail.example.org/#/x?tarnu_browser=0", OpenWindow},
      {"https://example.org/", OpenElsewhere},
      {"mailto:a@b.c", OpenElsewhere},
      {"about:blank", None},
      {"data:text/html,x", None},
      {"file:///etc/passwd", None},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(decidePopup(url, kServer), expected) << url.value_or("(absent)");
}

TEST(UnaskedHandOff, OnlyAHandOffNeedsTheUser) {
  using enum PolicyDecision;
  const NavigationDecision handOff{Cancel, PolicyEffect::OpenElsewhere, "https://example.org/"};
  const NavigationDecision cancelled{Cancel, PolicyEffect::None, {}};
  EXPECT_EQ(unlessUnasked(handOff, true), handOff);
  EXPECT_EQ(unlessUnasked(handOff, false), cancelled);
  // Everything that stays in the program stands, asked or not.
  for (const NavigationDecision& kept :
       {NavigationDecision{Allow, PolicyEffect::None, {}},
        NavigationDecision{Cancel, PolicyEffect::OpenMailLink, "/?mailto=mailto%3A"},
        NavigationDecision{Cancel, PolicyEffect::ShowSettings, {}}, cancelled})
    EXPECT_EQ(unlessUnasked(kept, false), kept);

  EXPECT_EQ(unlessUnasked(PopupDecision::OpenElsewhere, true), PopupDecision::OpenElsewhere);
  EXPECT_EQ(unlessUnasked(PopupDecision::OpenElsewhere, false), PopupDecision::None);
  EXPECT_EQ(unlessUnasked(PopupDecision::OpenWindow, false), PopupDecision::OpenWindow);
  EXPECT_EQ(unlessUnasked(PopupDecision::None, true), PopupDecision::None);
}

TEST(HomeSites, AllowedSitesStayInTheWindowAsTheServerDoes) {
  const HomeSites sites{"https://mail.example.org", {"https://sso.example.org", ""}};
  const std::pair<const char*, bool> cases[] = {
      {"https://mail.example.org/#/", true},
      {"https://sso.example.org", true},
      {"https://sso.example.org/login?next=x", true},
      {"https://sso.example.org#x", true},
      {"https://sso.example.org.evil.example/", false},
      {"https://sso.example.orgx/", false},
      {"http://sso.example.org/", false},
      {"https://example.org/", false},
  };
  for (const auto& [url, home] : cases) {
    EXPECT_EQ(onHomeSite(std::string(url), sites), home) << url;
    EXPECT_EQ(decideNavigationAction(std::string(url), false, sites).decision,
              home ? PolicyDecision::Allow : PolicyDecision::Cancel)
        << url;
    EXPECT_EQ(decidePopup(std::string(url), sites),
              home ? PopupDecision::OpenWindow : PopupDecision::OpenElsewhere)
        << url;
  }
  // An empty entry allows nothing.
  EXPECT_FALSE(onHomeSite(std::string("x:"), HomeSites{"https://mail.example.org", {""}}));
  EXPECT_FALSE(onHomeSite(std::nullopt, sites));
}

}  // namespace
}  // namespace tarnu
