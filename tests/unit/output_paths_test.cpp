// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/output_paths.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(DeletingLastPathComponent, Cases) {
  // A trailing slash doesn't count as a component, so "a/b/" gives "a", and doubled slashes before
  // the last component go with it. A bare file name gives an empty string, not ".", while the root
  // stays "/".
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/result.json", "a/b"},
      {"/tmp/run/out.json", "/tmp/run"},
      {"out.json", ""},
      {"/out.json", "/"},
      {"/", "/"},
      {"a/b/", "a"},
      {"a//b", "a"},
      {"", ""},
      {"../out.json", ".."},
  };
  for (auto [path, expected] : cases) EXPECT_EQ(deletingLastPathComponent(path), expected) << path;
}

TEST(SnapshotPath, Cases) {
  EXPECT_EQ(snapshotPath("/tmp/run/out.json", "login"), "/tmp/run/mac-login.png");
  EXPECT_EQ(snapshotPath("a/b/result.json", "inbox"), "a/b/mac-inbox.png");
  EXPECT_EQ(snapshotPath("out.json", "login"), "mac-login.png");
  EXPECT_EQ(snapshotPath("/out.json", "x"), "/mac-x.png");
  EXPECT_EQ(snapshotPath("/tmp/out.json", ""), "/tmp/mac-.png");
  // The fixed prefix and suffix make ".." part of a file name: "mac-" + ".." + ".png".
  EXPECT_EQ(snapshotPath("/tmp/out.json", ".."), "/tmp/mac-...png");
  EXPECT_EQ(snapshotPath("/tmp/out.json", "a/b"), std::nullopt);
  EXPECT_EQ(snapshotPath("/tmp/out.json", "/etc/x"), std::nullopt);
  // The length 3 keeps the NUL in the string; a plain literal would end after "a". Like a slash, a
  // NUL in the name gives no path at all.
  EXPECT_EQ(snapshotPath("/tmp/out.json", std::string("a\0b", 3)), std::nullopt);
}

TEST(TestDownloadPath, StaysInTheOutputDirectory) {
  // Only the last component of the suggested name is used, so "../../etc/passwd" becomes "passwd".
  // If that component is empty, "." or "..", the name is "download".
  const std::pair<const char*, const char*> cases[] = {
      {"report.txt", "/tmp/run/report.txt"},
      {"../../etc/passwd", "/tmp/run/passwd"},
      {"/etc/passwd", "/tmp/run/passwd"},
      {"dir/", "/tmp/run/dir"},
      {"..", "/tmp/run/download"},
      {".", "/tmp/run/download"},
      {"", "/tmp/run/download"},
      {"/", "/tmp/run/download"},
      {"a/..", "/tmp/run/download"},
      {"\u00e9t\u00e9.pdf", "/tmp/run/\u00e9t\u00e9.pdf"},
  };
  for (auto [name, expected] : cases)
    EXPECT_EQ(testDownloadPath("/tmp/run/out.json", name), expected) << name;
  EXPECT_EQ(testDownloadPath("out.json", "report.txt"), "report.txt");
  EXPECT_EQ(testDownloadPath("rel/out.json", "report.txt"), "rel/report.txt");
}

}  // namespace
}  // namespace tarnu
