// SPDX-License-Identifier: GPL-3.0-or-later
// The paths a test run writes beside its output file: a snapshot or a download is always one
// plain file name inside the output file's folder, whatever the page names it.
//
// Input: the output path (from the command line, so without NUL), a NUL, and the name the page
// gives (which may hold NULs).

#include "fuzz_support.h"
#include "harness/output_paths.h"

namespace {

using tarnu::fuzz::expect;

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The path is `name` inside `folder`: the folder, a separator unless the folder is empty or ends
// in one, and the name.
void expectInside(const std::string& path, const std::string& folder, std::string_view name) {
  expect(isPlainFileName(name), "the file name is one plain component");
  std::string inside = folder;
  if (!inside.empty() && inside.back() != '/') inside += '/';
  inside += name;
  expect(path == inside, "the file is directly inside the output file's folder");
  expect(tarnu::deletingLastPathComponent(path) == folder, "the file's folder is the output's");
  expect(tarnu::lastPathComponent(path) == name, "the file's name is the one given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tarnu::fuzz::fields(tarnu::fuzz::asText(data, size), 2);
  const std::string& testOut = parts[0];
  const std::string& name = parts[1];

  std::string folder = tarnu::deletingLastPathComponent(testOut);
  expect(testOut.starts_with(folder), "the folder is the start of the path");
  std::string last = tarnu::lastPathComponent(name);
  expect(last == "/" || last.find('/') == std::string::npos, "a last component has no \"/\"");

  std::optional<std::string> snapshot = tarnu::snapshotPath(testOut, name);
  bool plainName = name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
  expect(snapshot.has_value() == plainName, "a snapshot name with \"/\" or NUL is refused");
  if (snapshot) expectInside(*snapshot, folder, "mac-" + name + ".png");

  std::string download = tarnu::testDownloadPath(testOut, name);
  expectInside(download, folder, tarnu::lastPathComponent(download));
  std::string given = last.substr(0, last.find('\0'));
  if (isPlainFileName(given)) {
    expect(tarnu::lastPathComponent(download) == given, "a download keeps its own plain name");
  } else {
    expect(tarnu::lastPathComponent(download) == tarnu::kFallbackDownloadName,
           "a download without a plain name gets the fallback name");
  }
  return 0;
}
