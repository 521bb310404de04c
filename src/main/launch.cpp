// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/launch.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarnu {

bool hasGpuRenderNode(const std::string& devicesDirectory) {
  GDir* devices = g_dir_open(devicesDirectory.c_str(), 0, nullptr);
  if (!devices) return false;
  bool renderNode = false;
  while (const char* name = g_dir_read_name(devices))
    renderNode = renderNode || g_str_has_prefix(name, "renderD");
  g_dir_close(devices);
  return renderNode;
}

std::optional<TestArguments> findTestArguments(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != kRunTestOption) continue;
    if (i + 2 >= arguments.size()) return std::nullopt;
    return TestArguments{arguments[i + 1], arguments[i + 2]};
  }
  return std::nullopt;
}

std::optional<std::string> missingTestArguments(const std::vector<std::string>& arguments) {
  auto option = std::find(arguments.begin(), arguments.end(), kRunTestOption);
  if (option == arguments.end()) return std::nullopt;
  auto following = arguments.end() - option - 1;
  if (following >= 2) return std::nullopt;
  std::string missing = following == 0 ? "the script path and the output path" : "the output path";
  return "tarnu-mail: " + std::string(kRunTestOption) + " is missing " + missing + " (" +
         std::string(kRunTestOption) + " SCRIPT OUTPUT)";
}

std::vector<std::string> applicationArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  if (arguments.empty()) return kept;
  // Position 0 is the program's name to GApplication, never an option or a file.
  kept.push_back(arguments[0]);
  if (arguments[0] == kRunTestOption) return kept;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kRunTestOption) break;
    kept.push_back(arguments[i]);
  }
  return kept;
}

BundleInfo parseBundleInfo(std::string_view json) {
  BundleInfo info;
  // The parser takes a NUL byte for the end of its input, so an object followed by a NUL and
  // anything at all would pass; a JSON text never holds one.
  if (json.find('\0') != std::string_view::npos) return info;
  nlohmann::json document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return info;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    auto found = document.find(key);
    if (found == document.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  info.defaultServer = text(kInfoDefaultServerKey);
  info.version = text(kInfoVersionKey);
  return info;
}

std::string defaultServerFrom(const BundleInfo& info) {
  return info.defaultServer.value_or(TARNU_HOSTED_SERVER);
}

}  // namespace tarnu
