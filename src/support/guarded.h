// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the platform calls back runs through guarded(), so that no exception ever unwinds
// into GLib's C frames; one that escapes a handler is a program error and is reported as such.

#include <glib.h>

#include <exception>
#include <utility>

namespace tarnu {

template <typename Function>
auto guarded(const char* where, Function&& function) noexcept -> decltype(function()) {
  using Result = decltype(function());
  try {
    return std::forward<Function>(function)();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown exception", where);
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace tarnu
