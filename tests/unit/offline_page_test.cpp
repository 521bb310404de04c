// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/offline_page.h"

#include <gtest/gtest.h>

#include "navigation/local_page_style.h"

namespace tarnu {
namespace {

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(OfflinePage, TemplateIsTheStyleThenItsText) {
  EXPECT_TRUE(kOfflineTemplate.starts_with(kLocalPageStyle));
  EXPECT_NE(kOfflineTemplate.back(), '\n');
  EXPECT_EQ(count(kOfflineTemplate, "SERVER"), 2u);
  EXPECT_TRUE(
      kOfflineTemplate.ends_with("<a href='SERVER/#/'>Try again</a><a class=s "
                                 "href='tarnu-app://server'>Server address\u2026</a></div>"));
  EXPECT_NE(
      kOfflineTemplate.find("<h1>Can\u2019t reach Tarnu Mail</h1><p>SERVER isn\u2019t answering."),
      std::string_view::npos);
}

TEST(OfflinePage, ReplacesBothPlaceholdersOnly) {
  std::string page = offlinePage(kOfflineTemplate, "https://mail.example.org");
  EXPECT_EQ(count(page, "SERVER"), 0u);
  EXPECT_EQ(count(page, "https://mail.example.org"), 2u);
  EXPECT_NE(page.find("<a href='https://mail.example.org/#/'>Try again</a>"), std::string::npos);
  EXPECT_NE(page.find("<p>https://mail.example.org isn\u2019t answering."), std::string::npos);
  EXPECT_NE(page.find("href='tarnu-app://server'"), std::string::npos);
  EXPECT_NE(page.find("the server address"), std::string::npos);
  EXPECT_EQ(page.size(),
            kOfflineTemplate.size() - 12 + 2 * std::string("https://mail.example.org").size());
}

TEST(OfflinePage, EscapesTheAddress) {
  std::string page =
      offlinePage(kOfflineTemplate, "https://x'><script>TarnuNative.postMessage(1)</script>&\"");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<a "
                      "href='https://x&#39;&gt;&lt;script&gt;TarnuNative.postMessage(1)&lt;/"
                      "script&gt;&amp;&quot;/#/'>"),
            std::string::npos);
  EXPECT_EQ(offlinePage("SERVER", ""), "");
  EXPECT_EQ(offlinePage("SERVERSERVER", "a&b"), "a&amp;ba&amp;b");
}

}  // namespace
}  // namespace tarnu
