// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/shortcuts_window_gtk.h"

#include <string>
#include <vector>

#include "support/glib_memory.h"
#include "support/gobject_ptr.h"
#include "support/i18n.h"
#include "window/command_table.h"

namespace tarnu {

namespace {

std::string escaped(std::string_view text) {
  return takeString(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

// GTK 4.8 builds a shortcuts window only from a builder description, so the table is written as
// one.
std::string shortcutsDescription() {
  std::string xml =
      "<interface><object class=\"GtkShortcutsWindow\" id=\"window\">"
      "<property name=\"modal\">1</property>"
      "<property name=\"title\">" +
      escaped(_("Keyboard Shortcuts")) +
      "</property>"
      "<child><object class=\"GtkShortcutsSection\">"
      "<property name=\"section-name\">shortcuts</property>"
      "<property name=\"max-height\">12</property>";
  for (const ShortcutGroup& group : shortcutGroups()) {
    xml += "<child><object class=\"GtkShortcutsGroup\"><property name=\"title\">" +
           escaped(translated(group.title)) + "</property>";
    for (Command command : group.commands) {
      std::string accelerators;
      for (const std::string& accelerator : acceleratorsFor(command))
        accelerators += (accelerators.empty() ? "" : " ") + accelerator;
      xml += "<child><object class=\"GtkShortcutsShortcut\"><property name=\"title\">" +
             escaped(translated(commandName(command))) +
             "</property><property name=\"accelerator\">" + escaped(accelerators) +
             "</property></object></child>";
    }
    xml += "</object></child>";
  }
  xml += "</object></child></object></interface>";
  return xml;
}

}  // namespace

void showShortcutsWindow(GtkApplication* application, GtkWindow* parent) {
  std::string description = shortcutsDescription();
  auto builder = GObjectPtr<GtkBuilder>::adopt(gtk_builder_new());
  GError* failure = nullptr;
  if (!gtk_builder_add_from_string(builder.get(), description.c_str(),
                                   static_cast<gssize>(description.size()), &failure)) {
    GErrorPtr error(failure);
    g_warning("shortcuts window: %s", error->message);
    return;
  }
  GtkWindow* window = GTK_WINDOW(gtk_builder_get_object(builder.get(), "window"));
  gtk_window_set_application(window, application);
  if (parent) gtk_window_set_transient_for(window, parent);
  gtk_window_present(window);
}

}  // namespace tarnu
