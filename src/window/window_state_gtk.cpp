// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/window_state_gtk.h"

#include <optional>

namespace tarnu {

namespace {
constexpr unsigned kSaveDelayMilliseconds = 300;
}  // namespace

WindowState::WindowState(GtkWindow* window, Settings& settings)
    : window_(window), settings_(settings) {
  if (const std::optional<MainWindowState>& saved = settings_.mainWindowState()) {
    gtk_window_set_default_size(window_, saved->width, saved->height);
    if (saved->maximized) gtk_window_maximize(window_);
  }
  for (const char* property :
       {"notify::default-width", "notify::default-height", "notify::maximized"})
    connections_.connect<&WindowState::onChanged>(window_, property, this);
}

WindowState::~WindowState() {
  connections_.disconnectAll();
}

void WindowState::onChanged(GParamSpec*) {
  // A resize by the user changes the size many times a second; the last size is written.
  if (saveTimer_.running()) return;
  saveTimer_.start(kSaveDelayMilliseconds, [this] { save(); });
}

void WindowState::save() {
  MainWindowState state;
  gtk_window_get_default_size(window_, &state.width, &state.height);
  state.maximized = gtk_window_is_maximized(window_);
  if (state.width <= 0 || state.height <= 0) return;
  if (const std::optional<MainWindowState>& saved = settings_.mainWindowState();
      saved && saved->width == state.width && saved->height == state.height &&
      saved->maximized == state.maximized)
    return;
  settings_.setMainWindowState(state);
}

}  // namespace tarnu
