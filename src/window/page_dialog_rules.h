// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the answers of the page's dialogs and permission requests are.

#include <optional>
#include <string>

namespace tarnu {

enum class DialogButton { Ok, Cancel, Closed };

// A confirmation is true only when OK was pressed.
bool confirmationAnswer(DialogButton button);

// A prompt answers the field's text on OK (possibly empty), and nothing otherwise.
std::optional<std::string> promptAnswer(DialogButton button, const std::string& fieldText);

enum class MediaDecision { Grant, Deny };

// The microphone alone is granted while the window's page is on the server; anything that asks
// for the camera, and any page elsewhere, is denied, at once and without a question.
MediaDecision decideMediaCapture(bool audio, bool video, bool pageOnServer);

}  // namespace tarnu
