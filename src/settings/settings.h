// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The persisted settings: the server address, the page zoom shared by all windows and whether the
// program runs in the background, in
// $XDG_CONFIG_HOME/tarnu-mail/settings.ini. Nothing is cached: every read goes to the file, so a
// change written by anyone is seen by the next read, and every write replaces the file atomically
// with only its own key changed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

// The canonical server address: trimmed, "https://" in front unless it begins with "http://" or
// "https://", trailing slashes removed; or the empty text.
std::string normalise(std::string_view text);

inline constexpr double kZoomMinimum = 0.5;
inline constexpr double kZoomMaximum = 3.0;
inline constexpr double kZoomDefault = 1.0;

struct MainWindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// One settings file. The program uses the one at the standard place through Settings; tests
// point one at a file of their own.
class SettingsStore {
 public:
  explicit SettingsStore(std::string path, std::string defaultServer);

  static SettingsStore& standard();
  static std::string standardPath();

  std::string server() const;
  void setServer(std::string_view value);
  double zoom() const;
  void setZoom(double value);
  std::string host() const;
  // The extra sites that stay in the window: `allowed`, origins separated by ";", each
  // normalised as the server is; empty entries are dropped.
  std::vector<std::string> allowedSites() const;
  void setAllowedSites(std::string_view text);
  // The text of `allowed` as stored, for the settings dialog.
  std::string allowedText() const;
  // Whether closing the main window keeps it running out of sight; off unless "true" is stored.
  bool background() const;
  void setBackground(bool value);
  // The last "Start at login" choice, which the desktop's Background portal is told again at each
  // start; off unless "true" is stored.
  bool autostart() const;
  void setAutostart(bool value);

  // Which web client the windows use: "auto" (the page's own markers decide), or a client's name
  // (clients/profiles.h); stored as `client`, trimmed and in lower case. "auto" when nothing, or
  // nothing but blanks, is stored; a name the program does not know counts as "auto" where it is
  // used, and is kept as written.
  std::string client() const;
  void setClient(std::string_view value);

  std::optional<MainWindowState> mainWindowState() const;
  void setMainWindowState(const MainWindowState& state);

 private:
  std::string path_;
  std::string defaultServer_;
};

// The settings as the rest of the program reads them, at the standard place.
struct Settings {
  static std::string server() { return SettingsStore::standard().server(); }
  static void setServer(std::string_view value) { SettingsStore::standard().setServer(value); }
  static double zoom() { return SettingsStore::standard().zoom(); }
  static void setZoom(double value) { SettingsStore::standard().setZoom(value); }
  static std::string host() { return SettingsStore::standard().host(); }
  static std::vector<std::string> allowedSites() {
    return SettingsStore::standard().allowedSites();
  }
  static bool background() { return SettingsStore::standard().background(); }
  static void setBackground(bool value) { SettingsStore::standard().setBackground(value); }
  static bool autostart() { return SettingsStore::standard().autostart(); }
  static void setAutostart(bool value) { SettingsStore::standard().setAutostart(value); }
  static std::string client() { return SettingsStore::standard().client(); }
  static void setClient(std::string_view value) { SettingsStore::standard().setClient(value); }
};

}  // namespace tarnu
