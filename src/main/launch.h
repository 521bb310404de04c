#pragma once

// What the program takes from its command line and its Info.json before the event loop starts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

inline constexpr std::string_view kApplicationId = "app.tarnu.Mail";
inline constexpr std::string_view kRunTestOption = "--run-test";
inline constexpr std::string_view kInfoDefaultServerKey = "TarnuDefaultServer";
inline constexpr std::string_view kInfoVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kRenderNodeDirectory = "/dev/dri";

// Process-wide values, set once by main before the event loop runs.
struct LaunchConstants {
  std::string defaultServer;
  std::string appVersion;
  std::string offlineHTML;
  // Whether the machine has a GPU render node. Without one, everything the program and its web
  // engine draw is drawn in software, and both are set up for that.
  bool gpuRenderNode = true;
};
const LaunchConstants& launchConstants();
void setLaunchConstants(LaunchConstants constants);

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

// Reads the two keys of Info.json. A value that is not text counts as absent; text that is not a
// JSON object gives neither.
BundleInfo parseBundleInfo(std::string_view json);

// The whole file as text, or nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> readUtf8File(const std::string& path);

// Whether the bytes are UTF-8 (NUL characters included).
bool isValidUtf8(std::string_view text);

// Whether the folder of the machine's DRM devices holds a render node ("renderD128" and so on).
// A missing folder holds none.
bool hasGpuRenderNode(const std::string& devicesDirectory);

// defaultServer from Info.json, falling back to the built-in hosted service.
std::string defaultServerFrom(const BundleInfo& info);

}  // namespace tarnu
