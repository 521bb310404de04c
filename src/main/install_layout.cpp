// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/install_layout.h"

#include <glib.h>

#include "support/glib_memory.h"

namespace tarnu {

std::string programPath() {
  GCharPtr path(g_file_read_link("/proc/self/exe", nullptr));
  return path ? path.get() : "tarnu-mail";
}

namespace {

std::string executableDirectory() {
  GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
  if (!target) return ".";
  GCharPtr directory(g_path_get_dirname(target.get()));
  return directory.get();
}

std::string firstExisting(std::initializer_list<std::string> candidates, GFileTest test) {
  for (const std::string& candidate : candidates)
    if (g_file_test(candidate.c_str(), test)) return candidate;
  return *candidates.begin();
}

std::string path(std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) {
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += part;
  }
  return joined;
}

}  // namespace

InstallLayout InstallLayout::find() {
  std::string bin = executableDirectory();
  std::string prefix = path({bin.c_str(), ".."});
  InstallLayout layout;
  layout.infoJson =
      firstExisting({path({bin.c_str(), "Info.json"}),
                     path({prefix.c_str(), TARNU_INSTALL_DATADIR, "tarnu-mail", "Info.json"})},
                    G_FILE_TEST_IS_REGULAR);
  layout.webProcessExtensions = firstExisting(
      {path({bin.c_str(), "web-process-extensions"}),
       path({prefix.c_str(), TARNU_INSTALL_LIBDIR, "tarnu-mail", "web-process-extensions"})},
      G_FILE_TEST_IS_DIR);
  layout.icons = firstExisting(
      {path({bin.c_str(), "icons"}), path({prefix.c_str(), TARNU_INSTALL_DATADIR, "icons"})},
      G_FILE_TEST_IS_DIR);
  return layout;
}

}  // namespace tarnu
