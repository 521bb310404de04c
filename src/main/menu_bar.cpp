#include "main/menu_bar.h"

#include <string>
#include <vector>

#include "main/gobject_ptr.h"
#include "main/menu_table.h"

namespace tarnu {

void installMenuBar(GtkApplication* application) {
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
    for (const MenuItem& item : menu.items) {
      if (item.isSeparator()) {
        closeSection();
        continue;
      }
      std::string title(item.title);
      std::string action(item.gtkAction);
      auto entry = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(title.c_str(), action.c_str()));
      std::vector<std::string> accelerators;
      if (std::string primary = acceleratorFor(item.key, item.mask); !primary.empty())
        accelerators.push_back(primary);
      for (std::string& extra : extraAccelerators(item.gtkAction)) accelerators.push_back(extra);
      if (!accelerators.empty())
        g_menu_item_set_attribute(entry.get(), "accel", "s", accelerators.front().c_str());
      g_menu_append_item(section.get(), entry.get());

      std::vector<const char*> list;
      for (const std::string& accelerator : accelerators) list.push_back(accelerator.c_str());
      list.push_back(nullptr);
      gtk_application_set_accels_for_action(application, action.c_str(), list.data());
    }
    closeSection();
    std::string title(menu.title);
    g_menu_append_submenu(bar.get(), title.c_str(), G_MENU_MODEL(submenu.get()));
  }
  gtk_application_set_menubar(application, G_MENU_MODEL(bar.get()));
}

}  // namespace tarnu
