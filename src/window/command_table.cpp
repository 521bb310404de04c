// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/command_table.h"

namespace tarnu {

namespace {

// GDK's names of the keys in the table that are not letters or digits.
std::string_view keyName(std::string_view key) {
  if (key == ",") return "comma";
  if (key == "+") return "plus";
  if (key == "-") return "minus";
  if (key == "?") return "question";
  if (key == "=") return "equal";
  if (key == "[") return "bracketleft";
  return key;
}

// The rows must stand in the order of their ids, so that commandRow can index the table.
constexpr bool rowsInOrder() {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (static_cast<size_t>(kCommands[i].id) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "kCommands must list the commands in the order of the enum");

}  // namespace

std::string qualifiedActionName(const CommandRow& row) {
  return std::string(row.scope == CommandScope::Window ? "win." : "app.") + row.name;
}

const ChoiceMenu& appearanceMenu() {
  static const ChoiceMenu menu = {
      N_("Appearance"),
      "appearance",
      {{N_("Follow System"), "system"}, {N_("Light"), "light"}, {N_("Dark"), "dark"}},
  };
  return menu;
}

const std::vector<Menu>& mainMenu() {
  using C = Command;
  constexpr std::nullopt_t kSeparator = std::nullopt;
  static const std::vector<Menu> menus = {
      {kApplicationMenuTitle,
       {C::About, kSeparator, C::Settings, C::Preferences, C::MakeDefaultMailProgram, C::SignOut,
        kSeparator, C::AddAccount, C::RemoveAccount, kSeparator, C::Hide, C::HideOthers, C::ShowAll,
        kSeparator, C::Quit}},
      {N_("File"), {C::Compose, C::Print, C::CloseWindow}},
      {N_("Edit"),
       {C::Undo, C::Redo, kSeparator, C::Cut, C::Copy, C::Paste, C::SelectAll, kSeparator, C::Find,
        C::FindNext, C::FindPrevious}},
      {N_("View"),
       {C::Reload, kSeparator, C::ZoomReset, C::ZoomIn, C::ZoomOut, kSeparator, C::OpenInBrowser,
        C::FullScreen},
       {appearanceMenu()}},
      {N_("Window"), {C::Minimize, C::ZoomWindow}},
      {N_("Help"), {C::ContactSupport, C::KeyboardShortcuts}},
  };
  return menus;
}

const std::vector<std::optional<Command>>& toolbarItems() {
  static const std::vector<std::optional<Command>> items = {Command::Back, Command::Compose,
                                                            std::nullopt, Command::Reload};
  return items;
}

std::string acceleratorFor(std::string_view key, uint32_t mask) {
  if (key.empty()) return {};
  std::string accelerator;
  if (mask & kShiftMask) accelerator += "<Shift>";
  if (mask & kCommandMask) accelerator += "<Control>";
  if (mask & kOptionMask) accelerator += "<Alt>";
  if (mask & kControlMask) accelerator += "<Super>";
  accelerator += keyName(key);
  return accelerator;
}

std::vector<std::string> acceleratorsFor(Command id) {
  std::vector<std::string> accelerators;
  const CommandRow& row = commandRow(id);
  if (std::string primary = acceleratorFor(row.key, row.mask); !primary.empty())
    accelerators.push_back(primary);
  if (id == Command::FullScreen) accelerators.push_back("F11");
  if (id == Command::ZoomIn) accelerators.push_back("<Control>equal");
  if (id == Command::Back) accelerators.push_back("<Alt>Left");
  if (id == Command::Reload) accelerators.push_back("F5");
  return accelerators;
}

std::string_view commandName(Command id) {
  const CommandRow& row = commandRow(id);
  return row.title.empty() ? row.accessibleLabel : row.title;
}

std::string toolTipWithKey(std::string_view toolTip, std::string_view keyLabel) {
  std::string text(toolTip);
  if (!keyLabel.empty()) text += " (" + std::string(keyLabel) + ")";
  return text;
}

std::vector<ShortcutGroup> shortcutGroups() {
  std::vector<ShortcutGroup> groups;
  std::vector<bool> listed(kCommandCount, false);
  auto add = [&](std::string_view title, const std::vector<std::optional<Command>>& items) {
    ShortcutGroup group{title, {}};
    for (const std::optional<Command>& item : items) {
      if (!item || listed[static_cast<size_t>(*item)] || acceleratorsFor(*item).empty()) continue;
      listed[static_cast<size_t>(*item)] = true;
      group.commands.push_back(*item);
    }
    if (!group.commands.empty()) groups.push_back(std::move(group));
  };
  for (const Menu& menu : mainMenu()) add(menu.title, menu.items);
  add(N_("Toolbar"), toolbarItems());
  return groups;
}

}  // namespace tarnu
