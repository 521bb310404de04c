// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/launch_constants.h"

namespace tarnu {

namespace {
LaunchConstants& constantsStorage() {
  static LaunchConstants constants;
  return constants;
}
}  // namespace

const LaunchConstants& launchConstants() {
  return constantsStorage();
}

void setLaunchConstants(LaunchConstants constants) {
  constantsStorage() = std::move(constants);
}

}  // namespace tarnu
