#include "settings/settings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <functional>

#include "support/glib_memory.h"
#include "support/launch_constants.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr const char* kSettingsGroup = "settings";
constexpr const char* kServerKey = "server";
constexpr const char* kZoomKey = "zoom";
constexpr const char* kAllowedKey = "allowed";
constexpr const char* kMainWindowGroup = "TarnuMainWindow";
constexpr const char* kWidthKey = "width";
constexpr const char* kHeightKey = "height";
constexpr const char* kMaximizedKey = "maximized";

// Foundation's whitespace-and-newline set: Unicode Zs, tab, line feed to carriage return, NEL and
// the line and paragraph separators.
bool isTrimmedCharacter(gunichar c) {
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
  return g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

std::string_view trim(std::string_view text) {
  // Walk the characters once, remembering where the first and after the last kept one are. A byte
  // that does not start a valid UTF-8 character counts as a kept character of its own.
  size_t begin = text.size();
  size_t end = 0;
  size_t at = 0;
  while (at < text.size()) {
    gssize left = static_cast<gssize>(text.size() - at);
    gunichar c = g_utf8_get_char_validated(text.data() + at, left);
    bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
    size_t next =
        valid ? static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data()) : at + 1;
    if (!valid || !isTrimmedCharacter(c)) {
      begin = std::min(begin, at);
      end = next;
    }
    at = next;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

enum class LoadResult { Loaded, Missing, Broken };

LoadResult loadKeyFile(const std::string& path, GKeyFilePtr& keyFile) {
  keyFile.reset(g_key_file_new());
  ErrorSlot error;
  if (g_key_file_load_from_file(keyFile.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, error.out()))
    return LoadResult::Loaded;
  keyFile.reset(g_key_file_new());
  if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return LoadResult::Missing;
  return LoadResult::Broken;
}

// Reads the file, applies one change and writes the whole file back in one atomic step. A file
// that cannot be read or parsed is moved aside first rather than overwritten, so a user's file is
// never lost to a setting being changed.
void updateKeyFile(const std::string& path, const std::function<void(GKeyFile*)>& change) {
  GKeyFilePtr keyFile;
  if (loadKeyFile(path, keyFile) == LoadResult::Broken) {
    std::string aside = path + ".corrupt";
    g_rename(path.c_str(), aside.c_str());
  }
  change(keyFile.get());
  GCharPtr directory(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(directory.get(), 0700);
  g_key_file_save_to_file(keyFile.get(), path.c_str(), nullptr);
}

}  // namespace

std::string normalise(std::string_view text) {
  std::string result(trim(text));
  if (result.empty()) return result;
  if (!result.starts_with("http://") && !result.starts_with("https://"))
    result.insert(0, "https://");
  while (!result.empty() && result.back() == '/') result.pop_back();
  // A host typed in letters other than ASCII is kept in the form requests use.
  return withAsciiHost(result);
}

SettingsStore::SettingsStore(std::string path, std::string defaultServer)
    : path_(std::move(path)), defaultServer_(std::move(defaultServer)) {}

std::string SettingsStore::standardPath() {
  GCharPtr path(g_build_filename(g_get_user_config_dir(), "tarnu-mail", "settings.ini", nullptr));
  return path.get();
}

SettingsStore& SettingsStore::standard() {
  static SettingsStore store(standardPath(), launchConstants().defaultServer);
  return store;
}

std::string SettingsStore::server() const {
  GKeyFilePtr keyFile;
  if (loadKeyFile(path_, keyFile) == LoadResult::Loaded) {
    if (char* stored = g_key_file_get_string(keyFile.get(), kSettingsGroup, kServerKey, nullptr))
      return normalise(takeString(stored));
  }
  return normalise(defaultServer_);
}

void SettingsStore::setServer(std::string_view value) {
  std::string normalised = normalise(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kServerKey, normalised.c_str());
  });
}

double SettingsStore::zoom() const {
  GKeyFilePtr keyFile;
  double stored = 0;
  if (loadKeyFile(path_, keyFile) == LoadResult::Loaded) {
    ErrorSlot error;
    stored = g_key_file_get_double(keyFile.get(), kSettingsGroup, kZoomKey, error.out());
    // Text that is not a finite number counts as nothing stored.
    if (error || !std::isfinite(stored)) stored = 0;
  }
  return stored == 0 ? kZoomDefault : stored;
}

void SettingsStore::setZoom(double value) {
  double clamped = std::isnan(value) ? kZoomMinimum : std::max(value, kZoomMinimum);
  clamped = std::min(clamped, kZoomMaximum);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_double(keyFile, kSettingsGroup, kZoomKey, clamped);
  });
}

std::string SettingsStore::host() const {
  std::string server = this->server();
  std::optional<HostAndPort> parsed = hostAndPortOf(server);
  if (!parsed) return server;
  std::string host = readableHost(parsed->host);
  if (!parsed->port) return host;
  return host + ":" + std::to_string(*parsed->port);
}

std::string SettingsStore::allowedText() const {
  GKeyFilePtr keyFile;
  if (loadKeyFile(path_, keyFile) != LoadResult::Loaded) return {};
  return takeString(g_key_file_get_string(keyFile.get(), kSettingsGroup, kAllowedKey, nullptr));
}

std::vector<std::string> SettingsStore::allowedSites() const {
  std::vector<std::string> sites;
  std::string text = allowedText();
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find(';', from);
    if (end == std::string::npos) end = text.size();
    if (std::string site = normalise(std::string_view(text).substr(from, end - from));
        !site.empty())
      sites.push_back(site);
    from = end + 1;
  }
  return sites;
}

void SettingsStore::setAllowedSites(std::string_view text) {
  std::string value(text);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kAllowedKey, value.c_str());
  });
}

std::optional<MainWindowState> SettingsStore::mainWindowState() const {
  GKeyFilePtr keyFile;
  if (loadKeyFile(path_, keyFile) != LoadResult::Loaded) return std::nullopt;
  ErrorSlot widthError, heightError;
  MainWindowState state;
  state.width =
      g_key_file_get_integer(keyFile.get(), kMainWindowGroup, kWidthKey, widthError.out());
  state.height =
      g_key_file_get_integer(keyFile.get(), kMainWindowGroup, kHeightKey, heightError.out());
  if (widthError || heightError || state.width <= 0 || state.height <= 0) return std::nullopt;
  state.maximized = g_key_file_get_boolean(keyFile.get(), kMainWindowGroup, kMaximizedKey, nullptr);
  return state;
}

void SettingsStore::setMainWindowState(const MainWindowState& state) {
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_integer(keyFile, kMainWindowGroup, kWidthKey, state.width);
    g_key_file_set_integer(keyFile, kMainWindowGroup, kHeightKey, state.height);
    g_key_file_set_boolean(keyFile, kMainWindowGroup, kMaximizedKey, state.maximized);
  });
}

}  // namespace tarnu
