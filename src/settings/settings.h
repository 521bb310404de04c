// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The persisted settings: the server address, the page zoom shared by all windows, the sites kept
// in the window, whether the program runs in the background, its appearance, notifications and
// spelling languages, and the main window's size, in
// $XDG_CONFIG_HOME/tarnu-mail/settings.ini. Every write replaces the file atomically with only its
// own key changed. The program reads the file once into a value and watches it, so that a change
// written by anyone, this program or another, is what every later read sees.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

// The canonical server address: trimmed, "https://" in front unless it begins with "http://" or
// "https://", trailing slashes removed; or the empty text.
std::string normalise(std::string_view text);

// Whether a server address, as typed, would have the password travel unencrypted to another
// machine: a plain http:// address whose host is not this machine (loopback), a name on the local
// network (".local") or an address of a private network.
bool sendsPasswordsUnencrypted(std::string_view typed);

inline constexpr double kZoomMinimum = 0.5;
inline constexpr double kZoomMaximum = 3.0;
inline constexpr double kZoomDefault = 1.0;

// Which style the windows and pages take: the desktop's, or light or dark whatever the desktop
// says. Stored as `appearance`, "system", "light" or "dark".
enum class Appearance { System, Light, Dark };

// The stored name of an appearance, and the appearance a name stands for: blanks around it and
// letter case do not count; anything else is nothing.
std::string_view appearanceName(Appearance appearance);
std::optional<Appearance> appearanceNamed(std::string_view name);

// The languages spelling is checked in: nothing for the languages of the user's locale, an empty
// list for none, or the dictionaries named.
using SpellingLanguages = std::optional<std::vector<std::string>>;

// `spelling` as stored: dictionary tags ("en_US", "de_DE") separated by ";", with blanks around
// each dropped, and those that are not a tag (letters, digits, "_" and "-") left out; "none" for
// no language; nothing, or nothing but blanks and separators, for the locale's languages.
SpellingLanguages spellingLanguagesIn(std::string_view text);
std::string spellingText(const SpellingLanguages& languages);

struct MainWindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// Everything the settings file holds, as read in one go.
struct SettingsValues {
  std::string server;
  double zoom = kZoomDefault;
  std::string host;
  std::vector<std::string> allowedSites;
  std::string allowedText;
  bool background = false;
  bool autostart = false;
  std::optional<MainWindowState> mainWindowState;
  std::string client = "auto";
  std::string mailtoHandler;
  Appearance appearance = Appearance::System;
  bool notifications = true;
  SpellingLanguages spelling;
};

// One settings file, read and written key by key; each call goes to the file.
class SettingsStore {
 public:
  explicit SettingsStore(std::string path, std::string defaultServer);

  // $XDG_CONFIG_HOME/tarnu-mail/settings.ini.
  static std::string standardPath();

  const std::string& path() const { return path_; }
  // Every setting, with the same rules as the getters below, from one reading of the file.
  SettingsValues read() const;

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

  // The compose address template the server's web client registered for mailto: links
  // (navigator.registerProtocolHandler), "%s" standing for the link; empty for none.
  std::string mailtoHandler() const;
  void setMailtoHandler(std::string_view value);

  // How the windows and pages look; "system" unless another appearance is stored.
  Appearance appearance() const;
  void setAppearance(Appearance value);
  // Whether the web client's notifications and the program's own reach the desktop; on unless
  // "false" (or "0") is stored.
  bool notifications() const;
  void setNotifications(bool value);
  // The languages spelling is checked in (see spellingLanguagesIn); the locale's languages are
  // stored as an empty value.
  SpellingLanguages spelling() const;
  void setSpelling(const SpellingLanguages& value);

  std::optional<MainWindowState> mainWindowState() const;
  void setMainWindowState(const MainWindowState& state);

  // The name the user gave the account the file belongs to; empty for the default account.
  std::string accountName() const;
  void setAccountName(std::string_view name);

 private:
  std::string path_;
  std::string defaultServer_;
};

// Which settings a change touched.
struct SettingsChange {
  bool server = false;
  bool zoom = false;
  bool allowedSites = false;
  bool background = false;
  bool autostart = false;
  bool mainWindowState = false;
  bool client = false;
  bool mailtoHandler = false;
  bool appearance = false;
  bool notifications = false;
  bool spelling = false;
  bool any() const {
    return server || zoom || allowedSites || background || autostart || mainWindowState || client ||
           mailtoHandler || appearance || notifications || spelling;
  }
};

SettingsChange compareSettings(const SettingsValues& before, const SettingsValues& after);

// The settings as the program reads them: one settings file read into a value, kept up to date
// by its own writes and by a watch on the file, so that no read goes to the disk. Whoever cares
// about a setting observes it and hears of every change, made here or by an outside edit.
class Settings {
 public:
  using Observer = std::function<void(const SettingsChange& change)>;

  // Owns an observation; the observer is called no more once this is gone.
  class Observation {
   public:
    Observation() = default;
    Observation(Settings& settings, uint64_t id) : settings_(&settings), id_(id) {}
    ~Observation() { reset(); }
    Observation(Observation&& other) noexcept
        : settings_(std::exchange(other.settings_, nullptr)), id_(other.id_) {}
    Observation& operator=(Observation&& other) noexcept {
      reset();
      settings_ = std::exchange(other.settings_, nullptr);
      id_ = other.id_;
      return *this;
    }
    void reset();
    explicit operator bool() const { return settings_ != nullptr; }

   private:
    Settings* settings_ = nullptr;
    uint64_t id_ = 0;
  };

  // Reads `store`'s file and starts watching it.
  explicit Settings(SettingsStore store);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  const SettingsValues& values() const { return values_; }
  const std::string& server() const { return values_.server; }
  double zoom() const { return values_.zoom; }
  const std::string& host() const { return values_.host; }
  const std::vector<std::string>& allowedSites() const { return values_.allowedSites; }
  const std::string& allowedText() const { return values_.allowedText; }
  bool background() const { return values_.background; }
  bool autostart() const { return values_.autostart; }
  const std::optional<MainWindowState>& mainWindowState() const { return values_.mainWindowState; }
  const std::string& client() const { return values_.client; }
  const std::string& mailtoHandler() const { return values_.mailtoHandler; }
  Appearance appearance() const { return values_.appearance; }
  bool notifications() const { return values_.notifications; }
  const SpellingLanguages& spelling() const { return values_.spelling; }

  void setServer(std::string_view value);
  void setZoom(double value);
  void setAllowedSites(std::string_view text);
  void setBackground(bool value);
  void setAutostart(bool value);
  void setMainWindowState(const MainWindowState& state);
  void setClient(std::string_view value);
  void setMailtoHandler(std::string_view value);
  void setAppearance(Appearance value);
  void setNotifications(bool value);
  void setSpelling(const SpellingLanguages& value);

  [[nodiscard]] Observation observe(Observer observer);
  // Reads the file again and tells the observers what changed; the watch calls it.
  void reload();

 private:
  void onFileChanged(GFile* file, GFile* other, GFileMonitorEvent event);

  SettingsStore store_;
  SettingsValues values_;
  GObjectPtr<GFileMonitor> monitor_;
  SignalConnections connections_;
  std::map<uint64_t, Observer> observers_;
  uint64_t nextObserver_ = 1;
};

}  // namespace tarnu
