// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program takes from its command line and its Info.json before the event loop starts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/launch_constants.h"

namespace tarnu {

inline constexpr std::string_view kApplicationId = "app.tarnu.Mail";
inline constexpr const char* kWebsite = "https://tarnu.app";
inline constexpr std::string_view kRunTestOption = "--run-test";
inline constexpr std::string_view kInfoDefaultServerKey = "TarnuDefaultServer";
inline constexpr std::string_view kInfoVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kRenderNodeDirectory = "/dev/dri";
// GTK's debug flags that keep its display from setting up GL (GTK 4.8 reads no other switch).
inline constexpr const char* kGtkWithoutGl = "gl-disable";

struct TestArguments {
  std::string scriptPath;
  std::string outputPath;
};

// The first "--run-test" (exact, position 0 included) with the two arguments that follow it, or
// nothing when there is none or fewer than two arguments follow it.
std::optional<TestArguments> findTestArguments(const std::vector<std::string>& arguments);

// The line that tells the user what the first "--run-test" lacks, when fewer than two arguments
// follow it; nothing when there is no "--run-test" or both paths follow it.
std::optional<std::string> missingTestArguments(const std::vector<std::string>& arguments);

// What GApplication's own option handling is given: the program's path and every argument before
// the first "--run-test", options included. Nothing from the first "--run-test" on reaches it, so
// the script and output paths are never taken for URLs or files to open, and what follows them is
// ignored as the test mode's rule has it.
std::vector<std::string> applicationArguments(const std::vector<std::string>& arguments);

struct BundleInfo {
  std::optional<std::string> defaultServer;
  std::optional<std::string> version;
};

// Reads the two keys of Info.json. A value that is not text counts as absent; text that is not
// exactly one JSON object (a byte order mark in front aside) gives neither.
BundleInfo parseBundleInfo(std::string_view json);

// Whether the folder of the machine's DRM devices holds a render node ("renderD128" and so on).
// A missing folder holds none.
bool hasGpuRenderNode(const std::string& devicesDirectory);

// defaultServer from Info.json, falling back to the built-in hosted service.
std::string defaultServerFrom(const BundleInfo& info);

}  // namespace tarnu
