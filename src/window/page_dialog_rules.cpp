// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_dialog_rules.h"

namespace tarnu {

bool confirmationAnswer(DialogButton button) {
  return button == DialogButton::Ok;
}

std::optional<std::string> promptAnswer(DialogButton button, const std::string& fieldText) {
  if (button != DialogButton::Ok) return std::nullopt;
  return fieldText;
}

MediaDecision decideMediaCapture(bool audio, bool video, bool pageOnServer) {
  return audio && !video && pageOnServer ? MediaDecision::Grant : MediaDecision::Deny;
}

}  // namespace tarnu
