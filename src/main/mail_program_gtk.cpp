// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/mail_program_gtk.h"

#include <gio/gio.h>

#include <string>

#include "support/glib_memory.h"
#include "support/gobject_ptr.h"

namespace tarnu {

namespace {

constexpr const char* kMailLinkType = "x-scheme-handler/mailto";

// Tarnu Mail's own entry among the desktop's programs, if the desktop has it. The list of all
// programs is read rather than the handlers of mailto: links, which GIO takes from the caches that
// update-desktop-database writes, and an entry installed without them is still the program's.
GObjectPtr<GAppInfo> ownEntry(const std::string& id) {
  GObjectPtr<GAppInfo> found;
  GList* programs = g_app_info_get_all();
  for (GList* item = programs; item; item = item->next) {
    GAppInfo* program = G_APP_INFO(item->data);
    if (!found && g_strcmp0(g_app_info_get_id(program), id.c_str()) == 0)
      found = GObjectPtr<GAppInfo>::ref(program);
  }
  g_list_free_full(programs, g_object_unref);
  return found;
}

}  // namespace

MailProgramStatus mailProgramStatus(const std::string& desktopId) {
  if (!ownEntry(desktopId)) return MailProgramStatus::Unavailable;
  auto current = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(kMailLinkType, FALSE));
  bool isOwn = current && g_strcmp0(g_app_info_get_id(current.get()), desktopId.c_str()) == 0;
  return isOwn ? MailProgramStatus::Default : MailProgramStatus::NotDefault;
}

MailProgramStatus makeDefaultMailProgram(const std::string& desktopId) {
  GObjectPtr<GAppInfo> own = ownEntry(desktopId);
  if (!own) return MailProgramStatus::Unavailable;
  ErrorSlot error;
  if (!g_app_info_set_as_default_for_type(own.get(), kMailLinkType, error.out()))
    g_warning("Could not make Tarnu Mail the default mail program: %s", error.get()->message);
  return mailProgramStatus(desktopId);
}

}  // namespace tarnu
