// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/output_paths.h"

namespace tarnu {

namespace {

// The last character is kept, so "/" and "///" both come out as "/", and an empty path stays
// empty. The result is a view into the caller's text.
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The root directory already ends in a slash and gets no second one: "/" and "x" give "/x", "a"
// and "x" give "a/x".
std::string join(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

std::string deletingLastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  // Doubled slashes need a second trim: in "a//b" the last slash is at 2, which leaves "a/",
  // trimmed to "a".
  return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string lastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> snapshotPath(std::string_view testOut, std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string file = "mac-";
  file += name;
  file += ".png";
  return join(deletingLastPathComponent(testOut), file);
}

std::string testDownloadPath(std::string_view testOut, std::string_view suggestedName) {
  std::string name = lastPathComponent(suggestedName);
  // Cut before the test below, so that ".." followed by a NUL counts as ".." and gets the fallback
  // name.
  if (size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  // A suggestion made of slashes alone comes back from lastPathComponent as "/".
  if (name.empty() || name == "." || name == ".." || name == "/")
    name = std::string(kFallbackDownloadName);
  return join(deletingLastPathComponent(testOut), name);
}

}  // namespace tarnu
