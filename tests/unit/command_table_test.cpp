// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/command_table.h"

#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tarnu {
namespace {

TEST(CommandTable, SixMenusInOrder) {
  std::vector<std::string> titles;
  for (const Menu& menu : mainMenu()) titles.emplace_back(menu.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Tarnu Mail", "File", "Edit", "View", "Window", "Help"}));
}

TEST(CommandTable, PreferencesStandRightBelowSettings) {
  const std::vector<std::optional<Command>>& items = mainMenu().front().items;
  auto settings = std::find(items.begin(), items.end(), Command::Settings);
  ASSERT_NE(settings, items.end());
  ASSERT_NE(settings + 1, items.end());
  EXPECT_EQ(settings[1], Command::Preferences);
  EXPECT_EQ(commandRow(Command::Preferences).title, "Preferences\u2026");
  EXPECT_EQ(qualifiedActionName(commandRow(Command::Preferences)), "app.preferences");
}

TEST(CommandTable, ViewMenuChoosesEachAppearanceByItsStoredName) {
  const Menu& view = mainMenu()[3];
  ASSERT_EQ(view.title, "View");
  ASSERT_EQ(view.choices.size(), 1u);
  const ChoiceMenu& appearance = view.choices.front();
  EXPECT_STREQ(appearance.name, appearanceMenu().name);
  EXPECT_EQ(appearance.title, "Appearance");
  std::vector<std::pair<std::string, std::optional<Appearance>>> items;
  for (const ChoiceItem& item : appearance.items)
    items.emplace_back(std::string(item.title), appearanceNamed(item.value));
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::optional<Appearance>>>{
                       {"Follow System", Appearance::System},
                       {"Light", Appearance::Light},
                       {"Dark", Appearance::Dark}}));
  // The action's name is no command's, so that GTK keeps the two apart.
  for (const CommandRow& row : kCommands) EXPECT_STRNE(row.name, appearance.name);
}

TEST(CommandTable, NamesAreUniqueInEachScope) {
  std::set<std::string> seen;
  for (const CommandRow& row : kCommands)
    EXPECT_TRUE(seen.insert(qualifiedActionName(row)).second) << row.name;
}

TEST(CommandTable, ActionNamesSayTheScope) {
  EXPECT_EQ(qualifiedActionName(commandRow(Command::Quit)), "app.quit");
  EXPECT_EQ(qualifiedActionName(commandRow(Command::Reload)), "win.reload");
  EXPECT_EQ(qualifiedActionName(commandRow(Command::Back)), "win.back");
}

TEST(CommandTable, EveryCommandIsReachableOnceFromTheMenuOrTheToolbar) {
  std::map<Command, int> inMenus;
  for (const Menu& menu : mainMenu())
    for (const std::optional<Command>& item : menu.items)
      if (item) ++inMenus[*item];
  std::map<Command, int> onToolbar;
  for (const std::optional<Command>& item : toolbarItems())
    if (item) ++onToolbar[*item];
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(row.name);
    EXPECT_LE(inMenus[row.id], 1);
    EXPECT_LE(onToolbar[row.id], 1);
    EXPECT_GE(inMenus[row.id] + onToolbar[row.id], 1);
    // A menu item needs its text, a toolbar button its icon, tooltip and name.
    if (inMenus[row.id]) {
      EXPECT_FALSE(row.title.empty());
    }
    if (onToolbar[row.id]) {
      EXPECT_FALSE(row.iconName.empty());
      EXPECT_FALSE(row.toolTip.empty());
      EXPECT_FALSE(row.accessibleLabel.empty());
    }
    // A key that neither the menu nor a tooltip shows would be a shortcut nobody finds.
    if (!row.key.empty()) {
      EXPECT_GE(inMenus[row.id] + onToolbar[row.id], 1);
    }
  }
}

TEST(CommandTable, ToolbarHasOneFlexibleSpace) {
  int spaces = 0;
  for (const std::optional<Command>& item : toolbarItems()) spaces += item ? 0 : 1;
  EXPECT_EQ(spaces, 1);
}

TEST(CommandTable, EveryShortcutReachesExactlyOneCommand) {
  std::map<std::string, Command> owner;
  for (const CommandRow& row : kCommands) {
    std::vector<std::string> accelerators = acceleratorsFor(row.id);
    EXPECT_EQ(accelerators.empty(), row.key.empty()) << row.name;
    if (!row.key.empty()) {
      EXPECT_EQ(accelerators.front(), acceleratorFor(row.key, row.mask));
    }
    for (const std::string& accelerator : accelerators) {
      auto [at, inserted] = owner.emplace(accelerator, row.id);
      EXPECT_TRUE(inserted) << accelerator << " is the key of " << commandRow(at->second).name
                            << " and of " << row.name;
    }
  }
}

TEST(CommandTable, LinuxHabitsBesideTheTablesKeys) {
  EXPECT_EQ(acceleratorsFor(Command::FullScreen),
            (std::vector<std::string>{"<Control><Super>f", "F11"}));
  EXPECT_EQ(acceleratorsFor(Command::ZoomIn),
            (std::vector<std::string>{"<Control>plus", "<Control>equal"}));
  EXPECT_EQ(acceleratorsFor(Command::Quit), (std::vector<std::string>{"<Control>q"}));
  EXPECT_EQ(acceleratorsFor(Command::Back),
            (std::vector<std::string>{"<Control>bracketleft", "<Alt>Left"}));
  EXPECT_EQ(acceleratorsFor(Command::Reload), (std::vector<std::string>{"<Control>r", "F5"}));
  EXPECT_EQ(acceleratorsFor(Command::Find), (std::vector<std::string>{"<Control>f"}));
  EXPECT_EQ(acceleratorsFor(Command::FindPrevious),
            (std::vector<std::string>{"<Shift><Control>g"}));
}

TEST(CommandTable, ShortcutsListEveryKeyOnceUnderItsMenu) {
  std::map<Command, std::string> listed;
  for (const ShortcutGroup& group : shortcutGroups()) {
    EXPECT_FALSE(group.commands.empty()) << group.title;
    for (Command command : group.commands) {
      EXPECT_TRUE(listed.emplace(command, std::string(group.title)).second)
          << commandRow(command).name;
      EXPECT_FALSE(commandName(command).empty()) << commandRow(command).name;
    }
  }
  for (const CommandRow& row : kCommands)
    EXPECT_EQ(listed.count(row.id), acceleratorsFor(row.id).empty() ? 0u : 1u) << row.name;
  EXPECT_EQ(listed[Command::Find], "Edit");
  EXPECT_EQ(listed[Command::Print], "File");
  EXPECT_EQ(listed[Command::Back], "Toolbar");
  EXPECT_EQ(commandName(Command::Back), "Back");
}

TEST(CommandTable, ToolTipsNameTheirKey) {
  EXPECT_EQ(toolTipWithKey("Reload", "Ctrl+R"), "Reload (Ctrl+R)");
  EXPECT_EQ(toolTipWithKey("Back", ""), "Back");
  // Every toolbar button has a key for its tooltip to name.
  for (const std::optional<Command>& item : toolbarItems()) {
    if (item) {
      EXPECT_FALSE(acceleratorsFor(*item).empty()) << commandRow(*item).name;
    }
  }
}

TEST(Accelerators, MaskMapping) {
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
      {"[", kCommandMask, "<Control>bracketleft"},
      {"", kCommandMask, ""},
  };
  for (auto [key, mask, accelerator] : cases)
    EXPECT_EQ(acceleratorFor(key, mask), accelerator) << key;
}

}  // namespace
}  // namespace tarnu
