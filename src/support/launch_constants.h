// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Process-wide values that main reads from the command line and Info.json before the event loop
// starts, and that the subsystems below it read afterwards.

#include <string>

namespace tarnu {

struct LaunchConstants {
  std::string defaultServer;
  std::string appVersion;
  // Whether the machine has a GPU render node. Without one, everything the program and its web
  // engine draw is drawn in software, and both are set up for that.
  bool gpuRenderNode = true;
};

const LaunchConstants& launchConstants();
void setLaunchConstants(LaunchConstants constants);

}  // namespace tarnu
