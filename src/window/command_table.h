// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every command of the program in one table: the menu bar, the toolbar and the keyboard
// shortcuts are all built from it, and each row resolves to exactly one handler. Application
// commands work whichever window is active, and with none; window commands act on the page of
// the mail window they are invoked in, found by GTK's own action routing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/i18n.h"

namespace tarnu {

// Modifier masks of the design's key events: one bit per modifier key.
inline constexpr uint32_t kCommandMask = 1u << 20;
inline constexpr uint32_t kShiftMask = 1u << 17;
inline constexpr uint32_t kControlMask = 1u << 18;
inline constexpr uint32_t kOptionMask = 1u << 19;

enum class Command {
  About,
  Settings,
  Preferences,
  MakeDefaultMailProgram,
  SignOut,
  AddAccount,
  RemoveAccount,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Compose,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Reload,
  ZoomReset,
  ZoomIn,
  ZoomOut,
  OpenInBrowser,
  FullScreen,
  Minimize,
  ZoomWindow,
  ContactSupport,
  Back,
  Print,
  Find,
  FindNext,
  FindPrevious,
  KeyboardShortcuts,
};
inline constexpr size_t kCommandCount = static_cast<size_t>(Command::KeyboardShortcuts) + 1;

enum class CommandScope { Application, Window };

struct CommandRow {
  Command id;
  const char* name;  // the GTK action's name, without "app." or "win."
  CommandScope scope;
  // The texts are English, marked for translation; translated() gives them in the user's language
  // where they are shown.
  std::string_view title;  // the menu item's text, empty for a command only on the toolbar
  std::string_view key;    // the key equivalent; empty for none
  uint32_t mask = 0;
  // The toolbar button's icon, tooltip and name for screen readers; empty off the toolbar. The
  // tooltip names the command's key after it, in the desktop's notation.
  std::string_view iconName = {};
  std::string_view toolTip = {};
  std::string_view accessibleLabel = {};
  // Whether the menu leaves the item out while its command is unavailable, rather than showing it
  // greyed out.
  bool hiddenWhenUnavailable = false;
};

inline constexpr CommandRow kCommands[] = {
    {Command::About, "about", CommandScope::Application, N_("About Tarnu Mail"), "", kCommandMask},
    {Command::Settings, "settings", CommandScope::Application, N_("Settings\u2026"), ",",
     kCommandMask},
    {Command::Preferences, "preferences", CommandScope::Application, N_("Preferences\u2026"), "",
     kCommandMask},
    {Command::MakeDefaultMailProgram, "make-default-mail-program", CommandScope::Application,
     N_("Make Tarnu Mail the Default Mail Program"), "", kCommandMask},
    {Command::SignOut, "sign-out", CommandScope::Application, N_("Sign Out and Clear Data\u2026"),
     "", kCommandMask},
    {Command::AddAccount, "add-account", CommandScope::Application, N_("Add Account\u2026"), "",
     kCommandMask},
    // Only an account other than the default one can be removed.
    {Command::RemoveAccount,
     "remove-account",
     CommandScope::Application,
     N_("Remove Account\u2026"),
     "",
     kCommandMask,
     {},
     {},
     {},
     true},
    {Command::Hide, "hide", CommandScope::Application, N_("Hide Tarnu Mail"), "h", kCommandMask},
    {Command::HideOthers, "hide-others", CommandScope::Application, N_("Hide Others"), "h",
     kOptionMask | kCommandMask},
    {Command::ShowAll, "show-all", CommandScope::Application, N_("Show All"), "", kCommandMask},
    {Command::Quit, "quit", CommandScope::Application, N_("Quit Tarnu Mail"), "q", kCommandMask},
    {Command::Compose, "compose", CommandScope::Application, N_("New Message"), "n", kCommandMask,
     "document-edit-symbolic", N_("New message"), N_("New message")},
    {Command::CloseWindow, "close-window", CommandScope::Application, N_("Close Window"), "w",
     kCommandMask},
    {Command::Undo, "undo", CommandScope::Application, N_("Undo"), "z", kCommandMask},
    {Command::Redo, "redo", CommandScope::Application, N_("Redo"), "z", kShiftMask | kCommandMask},
    {Command::Cut, "cut", CommandScope::Application, N_("Cut"), "x", kCommandMask},
    {Command::Copy, "copy", CommandScope::Application, N_("Copy"), "c", kCommandMask},
    {Command::Paste, "paste", CommandScope::Application, N_("Paste"), "v", kCommandMask},
    {Command::SelectAll, "select-all", CommandScope::Application, N_("Select All"), "a",
     kCommandMask},
    {Command::Reload, "reload", CommandScope::Window, N_("Reload"), "r", kCommandMask,
     "view-refresh-symbolic", N_("Reload"), N_("Reload")},
    // Translators: the page at its own size again, after zooming in or out.
    {Command::ZoomReset, "zoom-reset", CommandScope::Application, N_("Actual Size"), "0",
     kCommandMask},
    {Command::ZoomIn, "zoom-in", CommandScope::Application, N_("Zoom In"), "+", kCommandMask},
    {Command::ZoomOut, "zoom-out", CommandScope::Application, N_("Zoom Out"), "-", kCommandMask},
    {Command::OpenInBrowser, "open-in-browser", CommandScope::Window, N_("Open in Browser"), "o",
     kShiftMask | kCommandMask},
    {Command::FullScreen, "full-screen", CommandScope::Application, N_("Enter Full Screen"), "f",
     kControlMask | kCommandMask},
    {Command::Minimize, "minimize", CommandScope::Application, N_("Minimize"), "m", kCommandMask},
    // Translators: the Window menu's item that makes the window fill the screen, and back.
    {Command::ZoomWindow, "zoom-window", CommandScope::Application, N_("Zoom"), "", kCommandMask},
    {Command::ContactSupport, "contact-support", CommandScope::Application,
     N_("Contact Tarnu Mail Support"), "?", kCommandMask},
    {Command::Back, "back", CommandScope::Window, "", "[", kCommandMask, "go-previous-symbolic",
     N_("Back"), N_("Back")},
    {Command::Print, "print", CommandScope::Window, N_("Print\u2026"), "p", kCommandMask},
    {Command::Find, "find", CommandScope::Window, N_("Find\u2026"), "f", kCommandMask},
    {Command::FindNext, "find-next", CommandScope::Window, N_("Find Next"), "g", kCommandMask},
    {Command::FindPrevious, "find-previous", CommandScope::Window, N_("Find Previous"), "g",
     kShiftMask | kCommandMask},
    {Command::KeyboardShortcuts, "keyboard-shortcuts", CommandScope::Application,
     N_("Keyboard Shortcuts"), ""},
};
static_assert(std::size(kCommands) == kCommandCount);

// The row of a command.
constexpr const CommandRow& commandRow(Command id) {
  return kCommands[static_cast<size_t>(id)];
}

// The name GTK knows the command's action by: "app.<name>" or "win.<name>".
std::string qualifiedActionName(const CommandRow& row);

// The application menu's title: the design leaves it untitled for the platform to show the
// program's name, which GTK does not do.
inline constexpr std::string_view kApplicationMenuTitle = "Tarnu Mail";

// A setting chosen in a submenu of radio items. The items are one stateful application action
// whose state, a string, is the chosen item's value; choosing an item asks the action to change
// its state to that value.
struct ChoiceItem {
  std::string_view title;
  std::string_view value;
};

struct ChoiceMenu {
  std::string_view title;
  const char* name;  // the application action's name, without "app."
  std::vector<ChoiceItem> items;
};

// View > Appearance: the values are the settings' names of the appearances.
const ChoiceMenu& appearanceMenu();

struct Menu {
  std::string_view title;
  // The commands in order; nothing stands for a separator.
  std::vector<std::optional<Command>> items;
  // Submenus of choices, in a section of their own after the commands.
  std::vector<ChoiceMenu> choices = {};
};

// Application menu, File, Edit, View, Window, Help, in that order.
const std::vector<Menu>& mainMenu();

// The toolbar's buttons in order; nothing stands for the flexible space that sends the buttons
// after it to the far end.
const std::vector<std::optional<Command>>& toolbarItems();

// The GTK accelerator for a key equivalent and mask: Command becomes Control, Shift stays Shift,
// Option becomes Alt and Control becomes Super. Empty when there is no key.
std::string acceleratorFor(std::string_view key, uint32_t mask);

// Every accelerator of a command, the one the menu shows first. Beside the table's own keys, the
// Linux habits: F11 for full screen, Control and "=" for Zoom In (the "+" key needs Shift on most
// keyboards), Alt and Left for Back, F5 for Reload.
std::vector<std::string> acceleratorsFor(Command id);

// The name a command goes by where it has no menu item of its own: its title, or else its
// toolbar button's name; English, as the table holds it.
std::string_view commandName(Command id);

// A toolbar button's tooltip: its text, then the key that the desktop writes as `keyLabel` in
// parentheses ("Reload (Ctrl+R)"); the text alone when there is no key. The text is taken as it
// is given: the caller translates it.
std::string toolTipWithKey(std::string_view toolTip, std::string_view keyLabel);

struct ShortcutGroup {
  std::string_view title;
  std::vector<Command> commands;
};

// Every command that has a key, in the order of the menus and under their titles; the toolbar's
// commands that no menu holds come last, under "Toolbar".
std::vector<ShortcutGroup> shortcutGroups();

}  // namespace tarnu
