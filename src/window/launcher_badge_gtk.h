// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The unread badge on the program's launcher icon, published the way docks read it: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus.

#include <gio/gio.h>

#include <optional>
#include <string>

namespace tarnu {

// Shows the label's number on the badge, or hides the badge when there is no label.
void publishLauncherBadge(GApplication* application, const std::optional<std::string>& label);

}  // namespace tarnu
