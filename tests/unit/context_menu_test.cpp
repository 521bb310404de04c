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

// The menu asked for from the keyboard.

std::vector<std::string> titles(const std::vector<std::vector<MenuEntry>>& sections) {
  std::vector<std::string> shown;
  for (const auto& section : sections) {
    if (!shown.empty()) shown.push_back("-");
    for (const MenuEntry& entry : section) shown.push_back(entry.title);
  }
  return shown;
}

TEST(KeyboardContextMenu, ItemsFollowTheFocusedElement) {
  using Titles = std::vector<std::string>;
  const std::string page = "https://mail.example.org/#/";
  const Titles pageItems = {"Back", "Reload", "-", "Open in Browser"};
  struct Case {
    FocusedElement focused;
    std::optional<std::string> pageUrl;
    Titles expected;
  };
  const Case cases[] = {
      {{}, page, pageItems},
      // The offline page and other local pages have nothing for the browser.
      {{}, "about:blank", {"Back", "Reload"}},
      {{.link = "https://mail.example.org/#/sent"},
       page,
       {"Open Link", "Copy Link Address", "-", "Back", "Reload", "-", "Open in Browser"}},
      {{.link = "https://example.org/"},
       page,
       {"Open Link", "Copy Link Address", "-", "Back", "Reload", "-", "Open in Browser"}},
      {{.link = "mailto:ada@example.org"},
       page,
       {"Compose Message", "Copy Link Address", "-", "Back", "Reload", "-", "Open in Browser"}},
      // A link nothing can open is still one whose address can be copied.
      {{.link = "file:///etc/passwd"},
       page,
       {"Copy Link Address", "-", "Back", "Reload", "-", "Open in Browser"}},
      {{.editable = true},
       page,
       {"Cut", "Copy", "Paste", "Select All", "-", "Back", "Reload", "-", "Open in Browser"}},
      {{.editable = true, .selection = true},
       page,
       {"Cut", "Copy", "Paste", "Select All", "-", "Back", "Reload", "-", "Open in Browser"}},
      {{.selection = true}, page, {"Copy", "-", "Back", "Reload", "-", "Open in Browser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused.link.value_or("(no link)"));
    EXPECT_EQ(titles(keyboardContextMenu(c.focused, c.pageUrl, kServer)), c.expected);
  }
}

TEST(KeyboardContextMenu, LinkItemsDoWhatTheEnginesMenuDoes) {
  auto firstSection = [](const std::string& link) {
    return keyboardContextMenu({.link = link}, "https://mail.example.org/#/", kServer).front();
  };
  const std::string here = "https://mail.example.org/#/sent";
  EXPECT_EQ(firstSection(here),
            (std::vector<MenuEntry>{{"Open Link", "context.open-here", here},
                                    {"Copy Link Address", "context.copy-link", here}}));
  const std::string other = "https://example.org/a?b=1";
  EXPECT_EQ(firstSection(other).front(), (MenuEntry{"Open Link", "context.open-elsewhere", other}));
  EXPECT_EQ(
      firstSection("mailto:ada@example.org").front(),
      (MenuEntry{"Compose Message", "context.compose", "/?mailto=mailto%3Aada%40example%2Eorg"}));
  // The rest are the program's own commands, in their own scopes.
  std::vector<MenuEntry> page =
      keyboardContextMenu({.editable = true}, "https://mail.example.org/#/", kServer)[1];
  EXPECT_EQ(page, (std::vector<MenuEntry>{{"Back", "win.back", {}}, {"Reload", "win.reload", {}}}));
  EXPECT_EQ(keyboardContextMenu({.editable = true}, std::nullopt, kServer)[0][0],
            (MenuEntry{"Cut", "app.cut", {}}));
}

TEST(ParseFocusedElement, TakesOnlyWellFormedFields) {
  struct Case {
    std::string json;
    std::optional<FocusedElement> expected;
  };
  const Case cases[] = {
      {R"({"taken":false,"link":null,"editable":false,"bounds":null,"selection":false})",
       FocusedElement{}},
      {R"({"taken":true})", FocusedElement{.takenByPage = true}},
      {R"({"bounds":[10,20.5,30,40],"link":"https://a.example/","editable":true,"selection":true})",
       FocusedElement{.bounds = PageRect{10, 20.5, 30, 40},
                      .link = "https://a.example/",
                      .editable = true,
                      .selection = true}},
      // Partly off the page to the top left is still a place.
      {R"({"bounds":[-5,-6,0,0]})", FocusedElement{.bounds = PageRect{-5, -6, 0, 0}}},
      // Wrong types and shapes count as absent.
      {R"({"taken":"yes","editable":1,"selection":[true],"link":42})", FocusedElement{}},
      {R"({"link":""})", FocusedElement{}},
      {R"({"bounds":[1,2,3]})", FocusedElement{}},
      {R"({"bounds":[1,2,3,4,5]})", FocusedElement{}},
      {R"({"bounds":[1,2,-3,4]})", FocusedElement{}},
      {R"({"bounds":["1",2,3,4]})", FocusedElement{}},
      {R"({"bounds":[1e999,2,3,4]})", std::nullopt},
      {R"({"bounds":{"x":1}})", FocusedElement{}},
      // Only one JSON object is an answer.
      {"", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"\"text\"", std::nullopt},
      {R"({"taken":true} {})", std::nullopt},
      {std::string(R"({"taken":true})") + '\0' + "x", std::nullopt},
      {R"({"taken":tru)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parseFocusedElement(c.json), c.expected);
  }
}

TEST(MenuAnchor, PointsAtThePartInViewOrTheMiddle) {
  const PageRect middle{400, 300, 1, 1};
  struct Case {
    std::optional<PageRect> bounds;
    double zoom;
    PageRect expected;
  };
  const Case cases[] = {
      {PageRect{10, 20, 100, 30}, 1.0, {10, 20, 100, 30}},
      // The page's pixels grow with its zoom.
      {PageRect{10, 20, 100, 30}, 1.5, {15, 30, 150, 45}},
      // Only what is in view: cut at the view's edges.
      {PageRect{-50, 580, 100, 100}, 1.0, {0, 580, 50, 20}},
      {PageRect{700, -10, 300, 20}, 1.0, {700, 0, 100, 10}},
      // Out of view, empty, or no element: the middle of the view.
      {PageRect{10, 900, 100, 30}, 1.0, middle},
      {PageRect{-200, 10, 100, 30}, 1.0, middle},
      {PageRect{10, 20, 0, 0}, 1.0, middle},
      {std::nullopt, 1.0, middle},
      {PageRect{10, 20, 100, 30}, 0.0, middle},
  };
  for (const Case& c : cases) EXPECT_EQ(menuAnchor(c.bounds, c.zoom, 800, 600), c.expected);
}

}  // namespace
}  // namespace tarnu
