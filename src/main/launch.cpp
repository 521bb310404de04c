#include "main/launch.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include "main/glib_memory.h"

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

std::vector<std::string> applicationArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  if (arguments.empty()) return kept;
  // Position 0 is the program's name to GApplication, never an option or a file.
  kept.push_back(arguments[0]);
  if (arguments[0] == kRunTestOption) return kept;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kRunTestOption) break;
    if (!arguments[i].empty() && arguments[i][0] == '-') continue;
    kept.push_back(arguments[i]);
  }
  return kept;
}

BundleInfo parseBundleInfo(std::string_view json) {
  BundleInfo info;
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

std::optional<std::string> readUtf8File(const std::string& path) {
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  GCharPtr owner(contents);
  std::string text(contents, length);
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

bool isValidUtf8(std::string_view text) {
  // g_utf8_validate_len refuses NUL bytes, which are valid UTF-8; validate the runs between them.
  size_t start = 0;
  while (start <= text.size()) {
    size_t nul = text.find('\0', start);
    size_t end = nul == std::string_view::npos ? text.size() : nul;
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return true;
}

std::string defaultServerFrom(const BundleInfo& info) {
  return info.defaultServer.value_or(TARNU_HOSTED_SERVER);
}

}  // namespace tarnu
