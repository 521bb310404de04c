// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/stopped_page.h"

#include <gtest/gtest.h>

#include "navigation/local_page_style.h"

#include "navigation/offline_page.h"

namespace tarnu {
namespace {

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr StopReason kReasons[] = {StopReason::Crashed, StopReason::ExceededMemoryLimit,
                                   StopReason::Unresponsive};

TEST(StoppedPage, LooksLikeTheOfflinePage) {
  EXPECT_TRUE(kStoppedTemplate.starts_with(kLocalPageStyle));
  EXPECT_TRUE(kOfflineTemplate.starts_with(kLocalPageStyle));
  EXPECT_EQ(count(kStoppedTemplate, "REASON"), 1u);
  EXPECT_EQ(count(kStoppedTemplate, "PAGE"), 1u);
  EXPECT_NE(kStoppedTemplate.find("<title>Page stopped unexpectedly</title>"),
            std::string_view::npos);
  EXPECT_NE(kStoppedTemplate.find("<h1>The page stopped unexpectedly</h1>"),
            std::string_view::npos);
  EXPECT_TRUE(kStoppedTemplate.ends_with("<a href='PAGE'>Reload</a></div>"));
}

TEST(StoppedPage, SaysWhyInWords) {
  EXPECT_EQ(stopReasonText(StopReason::Crashed),
            "Its web process crashed again and again, so Tarnu Mail stopped loading it.");
  EXPECT_EQ(stopReasonText(StopReason::Unresponsive),
            "It stopped responding, so Tarnu Mail ended it.");
  for (StopReason reason : kReasons) {
    std::string page = stoppedPage(kStoppedTemplate, reason, "https://mail.example.org/#/inbox");
    EXPECT_NE(page.find("<p>" + std::string(stopReasonText(reason)) + "</p>"), std::string::npos);
    EXPECT_NE(page.find("<a href='https://mail.example.org/#/inbox'>Reload</a>"),
              std::string::npos);
    EXPECT_EQ(count(page, "REASON") + count(page, "PAGE"), 0u);
  }
  EXPECT_NE(stopReasonText(StopReason::ExceededMemoryLimit).find("memory"), std::string_view::npos);
}

TEST(StoppedPage, EscapesTheAddressAndNeverFillsTwice) {
  std::string page = stoppedPage(kStoppedTemplate, StopReason::Crashed,
                                 "https://x/'><script>TarnuNative.postMessage(1)</script>&\"");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<a href='https://x/&#39;&gt;&lt;script&gt;TarnuNative.postMessage(1)&lt;/"
                      "script&gt;&amp;&quot;'>Reload</a>"),
            std::string::npos);
  // Text put in for one placeholder is left as it is, even when it spells one.
  EXPECT_EQ(stoppedPage("PAGE REASON", StopReason::Unresponsive, "https://x/REASON/PAGE"),
            "https://x/REASON/PAGE It stopped responding, so Tarnu Mail ended it.");
  EXPECT_EQ(stoppedPage("", StopReason::Crashed, "x"), "");
  EXPECT_EQ(stoppedPage("PAG", StopReason::Crashed, "x"), "PAG");
  EXPECT_EQ(stoppedPage("PAGEPAGE", StopReason::Crashed, "a&b"), "a&amp;ba&amp;b");
}

TEST(ReloadAddress, OnlyTheServersPages) {
  constexpr std::string_view kServer = "https://mail.example.org";
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"https://mail.example.org/#/settings", "https://mail.example.org/#/settings"},
      {"https://mail.example.org?_task=mail", "https://mail.example.org?_task=mail"},
      {"https://mail.example.org.evil/#/", "https://mail.example.org/#/"},
      {"javascript:alert(1)", "https://mail.example.org/#/"},
      {"about:blank", "https://mail.example.org/#/"},
      {"", "https://mail.example.org/#/"},
      {std::nullopt, "https://mail.example.org/#/"},
  };
  for (const auto& [page, expected] : cases)
    EXPECT_EQ(reloadAddress(page, kServer), expected) << page.value_or("(none)");
}

}  // namespace
}  // namespace tarnu
