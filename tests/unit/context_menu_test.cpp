// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

constexpr std::string_view kServer = "https://mail.example.org";

struct Case {
  ContextItem item;
  std::optional<std::string> link;
  ItemDecision decision;
};

TEST(ContextMenu, LinkItemsDoWhatAClickDoes) {
  using enum ItemChange;
  using I = ContextItem;
  const std::string other = "https://example.org/page";
  const std::string mail = "mailto:a@b.example?subject=Hi";
  const std::string route = "/?mailto=mailto%3Aa%40b%2Eexample%3Fsubject%3DHi";
  const Case cases[] = {
      // A page on the server opens here, in this window or a new mail window.
      {I::OpenLink, "https://mail.example.org/#/sent", {Keep}},
      {I::OpenLinkInNewWindow, "https://mail.example.org/#/sent", {Keep}},
      {I::DownloadLink, "https://mail.example.org/attachment", {Keep}},
      // A page marked for the browser opens there, as the page's own request would.
      {I::OpenLinkInNewWindow,
       "https://mail.example.org/?tarnu_browser=1#/x",
       {OpenElsewhere, "Open Link in New Window", "https://mail.example.org/?tarnu_browser=1#/x"}},
      // Another site goes to the browser, whichever way it is opened.
      {I::OpenLink, other, {OpenElsewhere, "Open Link", other}},
      {I::OpenLinkInNewWindow, other, {OpenElsewhere, "Open Link in New Window", other}},
      {I::DownloadLink, other, {Keep}},
      {I::CopyLink, other, {Retitle, "Copy Link Address"}},
      // A look-alike of the server is another site.
      {I::OpenLink,
       "https://mail.example.org.evil/",
       {OpenElsewhere, "Open Link", "https://mail.example.org.evil/"}},
      // A mail link opens the compose screen; it has nothing to download or open in a window.
      {I::OpenLink, mail, {Compose, "Compose Message", route}},
      {I::OpenLinkInNewWindow, mail, {Remove}},
      {I::DownloadLink, mail, {Remove}},
      {I::CopyLink, mail, {Retitle, "Copy Link Address"}},
      // A link the program would drop leaves nothing to open or download; it can still be copied.
      {I::OpenLink, "file:///etc/passwd", {Remove}},
      {I::OpenLinkInNewWindow, "file:///etc/passwd", {Remove}},
      {I::DownloadLink, "file:///etc/passwd", {Remove}},
      {I::OpenLink, "tarnu-custom:run", {Remove}},
      {I::CopyLink, "file:///etc/passwd", {Retitle, "Copy Link Address"}},
      // Pages shown in place open here; only a real download address can be saved.
      {I::OpenLink, "data:text/html,hi", {Keep}},
      {I::DownloadLink, "data:text/html,hi", {Keep}},
      {I::DownloadLink, "blob:https://mail.example.org/1234", {Keep}},
      {I::OpenLinkInNewWindow, "data:text/html,hi", {Remove}},
      {I::DownloadLink, "about:blank", {Remove}},
      // The program's own scheme opens the server dialog, as a click does.
      {I::OpenLink, "tarnu-app://server", {Keep}},
      {I::DownloadLink, "tarnu-app://server", {Remove}},
      {I::DownloadLink, "tel:+123", {Remove}},
      {I::OpenLink, "tel:+123", {OpenElsewhere, "Open Link", "tel:+123"}},
      // Developer items never show; everything else is the engine's.
      {I::InspectElement, std::nullopt, {Remove}},
      {I::InspectElement, other, {Remove}},
      {I::Other, other, {Keep}},
      {I::Other, std::nullopt, {Keep}},
      {I::OpenLink, std::nullopt, {Keep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.value_or("(no link)"));
    SCOPED_TRACE(static_cast<int>(c.item));
    EXPECT_EQ(decideContextItem(c.item, c.link, kServer), c.decision);
  }
}

TEST(ContextMenu, OpenInBrowserOnlyForPagesTheBrowserCanOpen) {
  EXPECT_TRUE(offersOpenInBrowser("https://mail.example.org/#/"));
  EXPECT_TRUE(offersOpenInBrowser("http://127.0.0.1:8080/#/sent"));
  EXPECT_FALSE(offersOpenInBrowser("about:blank"));
  EXPECT_FALSE(offersOpenInBrowser("data:text/html,hi"));
  EXPECT_FALSE(offersOpenInBrowser("file:///tmp/page.html"));
  EXPECT_FALSE(offersOpenInBrowser(std::nullopt));
}

}  // namespace
}  // namespace tarnu
