#pragma once

// Running on with no window in sight: the notice a windowless process gives.

namespace tarnu {

inline constexpr const char* kStillRunningNotificationId = "still-running";
inline constexpr const char* kStillRunningTitle = "Tarnu Mail is still running";
inline constexpr const char* kStillRunningBody =
    "No window is open. Click here to open one, or quit Tarnu Mail.";
inline constexpr const char* kStillRunningQuitLabel = "Quit";
// The application action a click on the notice runs.
inline constexpr const char* kStillRunningClickedAction = "still-running-clicked";

}  // namespace tarnu
