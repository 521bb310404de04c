#pragma once

// The menu bar as one table: menus, items, key equivalents, modifier masks, actions and targets,
// as the design gives them, with the application action that carries each item out here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

// Modifier masks of the design's key events: one bit per modifier key.
inline constexpr uint32_t kCommandMask = 1u << 20;
inline constexpr uint32_t kShiftMask = 1u << 17;
inline constexpr uint32_t kControlMask = 1u << 18;
inline constexpr uint32_t kOptionMask = 1u << 19;

enum class MenuTarget { None, Delegate };

struct MenuItem {
  std::string_view title;  // empty for a separator
  std::string_view key;    // the key equivalent; empty for none
  uint32_t mask = 0;
  std::string_view action;  // the design's action name
  MenuTarget target = MenuTarget::None;
  std::string_view gtkAction;  // "app.<name>", the application action it runs
  bool isSeparator() const { return title.empty(); }
};

struct Menu {
  std::string_view title;
  std::vector<MenuItem> items;
};

// The application menu's title: the design leaves it untitled for the platform to show the
// program's name, which GTK does not do.
inline constexpr std::string_view kApplicationMenuTitle = "Tarnu Mail";

// Application menu, File, Edit, View, Window, Help, in that order.
const std::vector<Menu>& mainMenu();

// The GTK accelerator for a key equivalent and mask: Command becomes Control, Shift stays Shift,
// Option becomes Alt and Control becomes Super. Empty when there is no key.
std::string acceleratorFor(std::string_view key, uint32_t mask);

// Linux habits kept beside the table's own keys: F11 for full screen, Control and "=" for Zoom
// In (the "+" key needs Shift on most keyboards).
std::vector<std::string> extraAccelerators(std::string_view gtkAction);

}  // namespace tarnu
