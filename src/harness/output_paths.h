// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a scripted test run puts what it produces beside its output file.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// The path without its last component, as Foundation's stringByDeletingLastPathComponent gives
// it: "a/b/out.json" gives "a/b", "/out.json" gives "/", a bare name gives the empty text.
std::string deletingLastPathComponent(std::string_view path);

// The last component of a path ("a/b" gives "b", "a/b/" gives "b", "/" gives "/").
std::string lastPathComponent(std::string_view path);

// The snapshot file for a name: the output file's directory, then "mac-" + name + ".png"; a bare
// output name puts it in the working directory. Nothing for a name that holds "/" or a NUL, which
// would leave that directory or cut the name short.
std::optional<std::string> snapshotPath(std::string_view testOut, std::string_view name);

inline constexpr std::string_view kFallbackDownloadName = "download";

// Where a download goes in a test run: the output file's directory and the last component of the
// suggested name; a name that is empty, "." or ".." after that gets the fallback name, so the
// destination is always a file inside that directory.
std::string testDownloadPath(std::string_view testOut, std::string_view suggestedName);

}  // namespace tarnu
