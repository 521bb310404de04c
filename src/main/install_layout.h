// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program finds the files it ships with: beside the executable in the build tree, or
// under the installation prefix (<prefix>/bin/tarnu-mail, <prefix>/share/tarnu-mail/...).

#include <string>

namespace tarnu {

struct InstallLayout {
  std::string infoJson;
  std::string webProcessExtensions;
  // The icon theme folder holding the program's icons (a hicolor tree inside).
  std::string icons;

  static InstallLayout find();
};

// This very executable, wherever it is installed, as a desktop entry must start it.
std::string programPath();

}  // namespace tarnu
