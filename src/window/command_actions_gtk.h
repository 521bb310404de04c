// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The GTK actions of the command table. Each scope (the application's commands, a window's
// commands) lists one handler per command in a table of its own; the compiler checks that every
// command of the scope has exactly one, and the actions are built from the two tables together.

#include <gtk/gtk.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "support/glib_memory.h"
#include "support/guarded.h"
#include "window/command_table.h"

namespace tarnu {

using CommandActivate = void (*)(GSimpleAction*, GVariant*, gpointer);

struct CommandHandler {
  Command id;
  CommandActivate activate;
};

// The activate callback that runs `Method` on the object given as the actions' user data.
template <auto Method>
struct CommandTrampoline;

template <typename Object, void (Object::*Method)()>
struct CommandTrampoline<Method> {
  static void activate(GSimpleAction*, GVariant*, gpointer self) noexcept {
    guarded("command", [&] { (static_cast<Object*>(self)->*Method)(); });
  }
};

template <auto Method>
constexpr CommandActivate runs() {
  return &CommandTrampoline<Method>::activate;
}

// Whether `handlers` has exactly one handler for each command of `scope`, and none for others.
constexpr bool handlesExactly(std::span<const CommandHandler> handlers, CommandScope scope) {
  for (const CommandRow& row : kCommands) {
    size_t count = 0;
    for (const CommandHandler& handler : handlers) count += handler.id == row.id ? 1 : 0;
    if (count != (row.scope == scope ? 1u : 0u)) return false;
  }
  return true;
}

// The handler of a command that this desktop cannot carry out: its action is there, disabled, so
// that the menu shows the item insensitive.
inline constexpr CommandActivate kUnavailable = nullptr;

// Adds an action for every handler to `map`, named after its command, run on `self`.
inline void addCommandActions(GActionMap* map, std::span<const CommandHandler> handlers,
                              gpointer self) {
  for (const CommandHandler& handler : handlers) {
    GActionEntry entry{};
    entry.name = commandRow(handler.id).name;
    entry.activate = handler.activate;
    g_action_map_add_action_entries(map, &entry, 1, self);
    if (handler.activate == kUnavailable)
      g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(map, entry.name)),
                                  FALSE);
  }
}

// The desktop's notation of a command's first key ("Ctrl+R"), empty when it has none.
inline std::string keyLabel(Command id) {
  std::vector<std::string> accelerators = acceleratorsFor(id);
  guint key = 0;
  GdkModifierType modifiers{};
  if (accelerators.empty() ||
      !gtk_accelerator_parse(accelerators.front().c_str(), &key, &modifiers))
    return {};
  return takeString(gtk_accelerator_get_label(key, modifiers));
}

}  // namespace tarnu
