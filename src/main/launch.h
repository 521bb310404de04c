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

struct TestArguments {
  std::string scriptPath;
  std::string outputPath;
};

// The first "--run-test" (exact, position 0 included) with the two arguments that follow it, or
// nothing when there is none or fewer than two arguments follow it.
std::optional<TestArguments> findTestArguments(const std::vector<std::string>& arguments);

// What GApplication is given: the program's path and the URLs to open. Options never reach it,
// since it would refuse unknown ones, and nothing from the first "--run-test" on does either, so
// the script and output paths are never taken for files to open.
std::vector<std::string> applicationArguments(const std::vector<std::string>& arguments);

struct BundleInfo {
  std::optional<std::string> defaultServer;
  std::optional<std::string> version;
};

// Reads the two keys of Info.json. A value that is not text counts as absent; text that is not
// exactly one JSON object (a byte order mark in front aside) gives neither.
BundleInfo parseBundleInfo(std::string_view json);

// defaultServer from Info.json, falling back to the built-in hosted service.
std::string defaultServerFrom(const BundleInfo& info);

}  // namespace tarnu
