// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arithmetic and the fixed texts of the application's own commands.

#include <string>
#include <string_view>

namespace tarnu {

inline constexpr double kZoomStep = 0.1;
inline constexpr double kZoomReset = 1.0;
inline constexpr std::string_view kComposePath = "/?mailto=mailto%3A";
inline constexpr std::string_view kSupportSubject = "?subject=Tarnu%20Mail%20for%20Linux";

// The exact double sums: not snapped to tenths, so repeated steps carry the sums' rounding.
inline double zoomedIn(double zoom) {
  return zoom + kZoomStep;
}
inline double zoomedOut(double zoom) {
  return zoom - kZoomStep;
}

// "mailto:" + the support address + the subject.
std::string supportUrl(std::string_view address);

}  // namespace tarnu
