/*
 * Checks the main menu table row by row and the conversion of its shortcuts into GTK accelerator
 * strings. Rows are copied out of the table and compared with literal lists, so an intended change
 * to a menu has to be made in both places. Further tests walk the whole table for rules that span
 * menus: shortcuts must not clash, and no two items may run the same GTK action. The accelerator
 * tests don't read the table but pass keys and masks straight to the conversion.
 */
#include "main/menu_table.h"

#include <gtest/gtest.h>

#include <map>

namespace tarnu {
namespace {

// Holds the fields that expectRows compares. gtkAction is not among them; it has its own test
// further down.
struct Row {
  std::string title, key;
  uint32_t mask;
  std::string action;
  MenuTarget target;
};

std::vector<Row> rows(const Menu& menu) {
  std::vector<Row> out;
  for (const MenuItem& item : menu.items)
    out.push_back({std::string(item.title), std::string(item.key), item.mask,
                   std::string(item.action), item.target});
  return out;
}

void expectRows(const Menu& menu, const std::vector<Row>& expected) {
  std::vector<Row> actual = rows(menu);
  // The size check must come first, since the loop indexes both lists by the expected size. A
  // failed ASSERT leaves only this helper, so the caller still goes on to the next menu.
  ASSERT_EQ(actual.size(), expected.size()) << menu.title;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(std::string(menu.title) + " row " + std::to_string(i + 1));
    // An empty expected title stands for a separator, and the other fields of such a row are not
    // compared.
    if (expected[i].title.empty()) {
      EXPECT_TRUE(menu.items[i].isSeparator());
      continue;
    }
    EXPECT_EQ(actual[i].title, expected[i].title);
    EXPECT_EQ(actual[i].key, expected[i].key);
    EXPECT_EQ(actual[i].mask, expected[i].mask);
    EXPECT_EQ(actual[i].action, expected[i].action);
    EXPECT_EQ(actual[i].target, expected[i].target);
  }
}

constexpr auto None = MenuTarget::None;
constexpr auto Delegate = MenuTarget::Delegate;
const Row Separator{"", "", 0, "", None};

TEST(MainMenu, SixMenusInOrder) {
  std::vector<std::string> titles;
  for (const Menu& menu : mainMenu()) titles.emplace_back(menu.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Tarnu Mail", "File", "Edit", "View", "Window", "Help"}));
}

TEST(MainMenu, Items) {
  // The indices 0 to 5 rely on the menu order that SixMenusInOrder checks. In the rows below, an
  // action name ending in a colon goes with the target None and one without a colon with Delegate.
  const auto& menus = mainMenu();
  expectRows(menus[0], {{"About Tarnu Mail", "", 0x100000, "orderFrontStandardAboutPanel:", None},
                        Separator,
                        {"Settings\u2026", ",", 0x100000, "showSettings", Delegate},
                        Separator,
                        {"Hide Tarnu Mail", "h", 0x100000, "hide:", None},
                        {"Hide Others", "h", 0x180000, "hideOtherApplications:", None},
                        {"Show All", "", 0x100000, "unhideAllApplications:", None},
                        Separator,
                        {"Quit Tarnu Mail", "q", 0x100000, "terminate:", None}});
  expectRows(menus[1], {{"New Message", "n", 0x100000, "compose", Delegate},
                        {"Close Window", "w", 0x100000, "performClose:", None}});
  expectRows(menus[2], {{"Undo", "z", 0x100000, "undo:", None},
                        {"Redo", "z", 0x120000, "redo:", None},
                        Separator,
                        {"Cut", "x", 0x100000, "cut:", None},
                        {"Copy", "c", 0x100000, "copy:", None},
                        {"Paste", "v", 0x100000, "paste:", None},
                        {"Select All", "a", 0x100000, "selectAll:", None}});
  expectRows(menus[3], {{"Reload", "r", 0x100000, "reload", Delegate},
                        Separator,
                        {"Actual Size", "0", 0x100000, "zoomReset", Delegate},
                        {"Zoom In", "+", 0x100000, "zoomIn", Delegate},
                        {"Zoom Out", "-", 0x100000, "zoomOut", Delegate},
                        Separator,
                        {"Open in Browser", "o", 0x120000, "openInBrowser", Delegate},
                        {"Enter Full Screen", "f", 0x140000, "toggleFullScreen:", None}});
  expectRows(menus[4], {{"Minimize", "m", 0x100000, "performMiniaturize:", None},
                        {"Zoom", "", 0x100000, "performZoom:", None}});
  expectRows(menus[5], {{"Contact Tarnu Mail Support", "?", 0x100000, "openHelp", Delegate}});
}

TEST(MainMenu, SharedKeysDifferOnlyByAModifier) {
  // The masks of a key are gathered in menu order, so the comparisons below also fix which item
  // comes first. Items without a key, such as "Show All" and "Zoom", are skipped, or they would
  // all count as sharing the empty key.
  std::map<std::string, std::vector<uint32_t>> masksByKey;
  for (const Menu& menu : mainMenu())
    for (const MenuItem& item : menu.items)
      if (!item.key.empty()) masksByKey[std::string(item.key)].push_back(item.mask);
  EXPECT_EQ(masksByKey["h"], (std::vector<uint32_t>{kCommandMask, kCommandMask | kOptionMask}));
  EXPECT_EQ(masksByKey["z"], (std::vector<uint32_t>{kCommandMask, kCommandMask | kShiftMask}));
  for (const auto& [key, masks] : masksByKey)
    if (key != "h" && key != "z") {
      // A second mask under any other key means two items share that key, even if their modifiers
      // differ; such a pair must be added to the exceptions above.
      EXPECT_EQ(masks.size(), 1u) << key;
    }
}

TEST(MainMenu, EveryItemRunsAnApplicationActionOfItsOwn) {
  // The keys are views that don't own their text, so the menu table has to outlive the map.
  std::map<std::string_view, int> uses;
  for (const Menu& menu : mainMenu())
    for (const MenuItem& item : menu.items)
      if (!item.isSeparator()) {
        // GTK looks up names with the prefix "app." among the actions of the application rather
        // than those of a window.
        EXPECT_TRUE(item.gtkAction.starts_with("app.")) << item.title;
        ++uses[item.gtkAction];
      }
  for (const auto& [action, count] : uses) EXPECT_EQ(count, 1) << action;
}

TEST(Accelerators, MaskMapping) {
  // Command becomes Control, so the Mac's own Control has to become Super: "f" with both gives
  // "<Control><Super>f". Punctuation is written by its key name, as "," becomes "comma", while
  // letters and digits stay as they are. An empty key gives an empty accelerator whatever the
  // mask. The strings are compared exactly, so the order of the modifiers counts as well.
  const std::tuple<const char*, uint32_t, const char*> cases[] = {
      {"q", kCommandMask, "<Control>q"},
      {"z", kCommandMask | kShiftMask, "<Shift><Control>z"},
      {"h", kCommandMask | kOptionMask, "<Control><Alt>h"},
      {"f", kCommandMask | kControlMask, "<Control><Super>f"},
      {",", kCommandMask, "<Control>comma"},
      {"+", kCommandMask, "<Control>plus"},
      {"-", kCommandMask, "<Control>minus"},
      {"0", kCommandMask, "<Control>0"},
      {"?", kCommandMask, "<Control>question"},
      {"", kCommandMask, ""},
  };
  for (auto [key, mask, accelerator] : cases)
    EXPECT_EQ(acceleratorFor(key, mask), accelerator) << key;
  // These come on top of the accelerator made from the menu key. On a US keyboard plus is Shift
  // and the equal key, so "<Control>equal" zooms in without Shift.
  EXPECT_EQ(extraAccelerators("app.full-screen"), std::vector<std::string>{"F11"});
  EXPECT_EQ(extraAccelerators("app.zoom-in"), std::vector<std::string>{"<Control>equal"});
  EXPECT_TRUE(extraAccelerators("app.quit").empty());
}

}  // namespace
}  // namespace tarnu
