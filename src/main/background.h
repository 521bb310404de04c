// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running on with no window in sight: the notice a windowless process gives, starting at login,
// and the desktop's Background portal.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/glib_memory.h"

namespace tarnu {

inline constexpr const char* kStillRunningNotificationId = "still-running";
inline constexpr const char* kStillRunningTitle = "Tarnu Mail is still running";
inline constexpr const char* kStillRunningBody =
    "No window is open. Click here to open one, or quit Tarnu Mail.";
inline constexpr const char* kStillRunningQuitLabel = "Quit";
// The application action a click on the notice runs.
inline constexpr const char* kStillRunningClickedAction = "still-running-clicked";

// The option the login start runs the program with.
inline constexpr const char* kBackgroundOption = "background";
inline constexpr const char* kBackgroundOptionHelp =
    "Start out of sight if \"Run in the background\" is on";

// The command the login start runs: `program` with the option above, and the account's option for
// an account other than the default.
std::vector<std::string> loginStartCommand(std::string program,
                                           const std::optional<std::string>& account = {});

// Why the program asks the desktop to run in the background; the portal takes 256 characters.
inline constexpr const char* kBackgroundReason =
    "Tarnu Mail keeps your mail running after its window is closed, so that notifications of new "
    "mail keep arriving.";

// The autostart entry's path in the configuration folder `configDirectory`, named for the
// instance's application id.
std::string autostartPath(std::string_view configDirectory,
                          std::string_view applicationId = "app.tarnu.Mail");

// `command` as a desktop entry's Exec line, each argument quoted as desktops read it; nothing when
// an argument is not UTF-8, which a desktop entry cannot hold.
std::optional<std::string> execLine(const std::vector<std::string>& command);

// The desktop entry that starts `command` at login, its Exec line quoted as desktops read it;
// nothing when an argument is not UTF-8, which a desktop entry cannot hold.
std::optional<std::string> autostartEntry(const std::vector<std::string>& command);

// Where the Background portal answers a request made with `token` by the bus connection
// `uniqueName` (":1.42" asks under "1_42").
std::string portalRequestPath(std::string_view uniqueName, std::string_view token);

// The options of org.freedesktop.portal.Background.RequestBackground, as a{sv}.
GVariantPtr backgroundRequestOptions(std::string_view token, bool autostart,
                                     const std::vector<std::string>& command);

// Whether the program goes through the desktop's portals as GLib does for its own: inside a
// sandbox, or where GTK_USE_PORTAL (GIO_USE_PORTALS in later GLib) is "1". A program outside a
// sandbox is known to the portal by no application id, so the portal would not know whom to let
// run or start.
bool usesPortals(bool sandboxed, const char* gtkUsePortal, const char* gioUsePortals);

}  // namespace tarnu
