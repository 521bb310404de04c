// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the desktop opens mailto: links with Tarnu Mail, and making it do so. The desktop knows
// programs by their desktop entries; Tarnu Mail's is app.tarnu.Mail.desktop (each further account
// has its own, named for its application id), which declares the mailto: scheme, so it can be the
// default only where that entry is installed.

#include <string>

#include "settings/preferences_window_gtk.h"

namespace tarnu {

// Whether the program whose desktop entry is `desktopId` opens mailto: links.
MailProgramStatus mailProgramStatus(const std::string& desktopId);

// Records the program of `desktopId` as the default handler of mailto: links in the user's
// mimeapps.list, and answers the status that leaves.
MailProgramStatus makeDefaultMailProgram(const std::string& desktopId);

}  // namespace tarnu
