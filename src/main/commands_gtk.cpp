// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/commands_gtk.h"

#include <string>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/i18n.h"
#include "window/command_table.h"

namespace tarnu {

GMenu* installMenuBarAndShortcuts(GtkApplication* application) {
  GMenu* applicationMenu = nullptr;
  auto bar = GObjectPtr<GMenu>::adopt(g_menu_new());
  for (const Menu& menu : mainMenu()) {
    auto submenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    // A separator in the table starts a new section, which GTK draws with a line between.
    auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto closeSection = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
        g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(section.get()));
      section = GObjectPtr<GMenu>::adopt(g_menu_new());
    };
    for (const std::optional<Command>& item : menu.items) {
      if (!item) {
        closeSection();
        continue;
      }
      const CommandRow& row = commandRow(*item);
      std::string title(translated(row.title));
      std::string action = qualifiedActionName(row);
      auto entry = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(title.c_str(), action.c_str()));
      std::vector<std::string> accelerators = acceleratorsFor(*item);
      if (!accelerators.empty())
        g_menu_item_set_attribute(entry.get(), "accel", "s", accelerators.front().c_str());
      if (row.hiddenWhenUnavailable)
        g_menu_item_set_attribute(entry.get(), "hidden-when", "s", "action-disabled");
      g_menu_append_item(section.get(), entry.get());
    }
    closeSection();
    // Each choice is a submenu of radio items: GTK draws an item whose action has a string state
    // and whose target is one of its values as a radio item, marked while the state is its value.
    for (const ChoiceMenu& choice : menu.choices) {
      auto choices = GObjectPtr<GMenu>::adopt(g_menu_new());
      std::string action = std::string("app.") + choice.name;
      for (const ChoiceItem& item : choice.items) {
        std::string title(translated(item.title));
        std::string value(item.value);
        auto entry = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(title.c_str(), nullptr));
        g_menu_item_set_action_and_target_value(entry.get(), action.c_str(),
                                                g_variant_new_string(value.c_str()));
        g_menu_append_item(choices.get(), entry.get());
      }
      std::string title(translated(choice.title));
      g_menu_append_submenu(section.get(), title.c_str(), G_MENU_MODEL(choices.get()));
    }
    closeSection();
    if (!applicationMenu) applicationMenu = submenu.get();
    std::string title(translated(menu.title));
    g_menu_append_submenu(bar.get(), title.c_str(), G_MENU_MODEL(submenu.get()));
  }
  gtk_application_set_menubar(application, G_MENU_MODEL(bar.get()));

  // Every command's keys, whether or not the menu shows it.
  for (const CommandRow& row : kCommands) {
    std::vector<std::string> accelerators = acceleratorsFor(row.id);
    if (accelerators.empty()) continue;
    std::vector<const char*> list;
    for (const std::string& accelerator : accelerators) list.push_back(accelerator.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(application, qualifiedActionName(row).c_str(),
                                          list.data());
  }
  return applicationMenu;
}

}  // namespace tarnu
