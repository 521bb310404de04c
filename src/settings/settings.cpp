// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <set>

#include "support/glib_memory.h"
#include "support/gobject_ptr.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr const char* kSettingsGroup = "settings";
constexpr const char* kServerKey = "server";
constexpr const char* kZoomKey = "zoom";
constexpr const char* kAllowedKey = "allowed";
constexpr const char* kBackgroundKey = "background";
constexpr const char* kAutostartKey = "autostart";
constexpr const char* kClientKey = "client";
constexpr const char* kMailtoHandlerKey = "mailto-handler";
constexpr const char* kAppearanceKey = "appearance";
constexpr const char* kNotificationsKey = "notifications";
constexpr const char* kSpellingKey = "spelling";
constexpr std::string_view kNoSpellingLanguage = "none";
constexpr std::string_view kAutomaticClientName = "auto";
constexpr const char* kMainWindowGroup = "TarnuMainWindow";
constexpr const char* kWidthKey = "width";
constexpr const char* kHeightKey = "height";
constexpr const char* kMaximizedKey = "maximized";
constexpr const char* kAccountGroup = "account";
constexpr const char* kAccountNameKey = "name";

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

enum class LoadResult { Loaded, Missing, Broken, Unreadable };

// Loads the key file; `contents` gets the bytes of a file that was read.
LoadResult loadKeyFile(const std::string& path, GKeyFilePtr& keyFile,
                       std::string* contents = nullptr) {
  keyFile.reset(g_key_file_new());
  char* data = nullptr;
  gsize length = 0;
  ErrorSlot readError;
  if (!g_file_get_contents(path.c_str(), &data, &length, readError.out())) {
    if (g_error_matches(readError.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
      return LoadResult::Missing;
    return LoadResult::Unreadable;
  }
  GCharPtr owner(data);
  if (contents) contents->assign(data, length);
  if (g_key_file_load_from_data(keyFile.get(), data, length, G_KEY_FILE_KEEP_COMMENTS, nullptr))
    return LoadResult::Loaded;
  keyFile.reset(g_key_file_new());
  return LoadResult::Broken;
}

// A line of a key file without the carriage returns at its end. GKeyFile reads a line ending in
// CR LF without its CR, so a value or comment that ends in more of them loses one at every
// rewrite; they are line-ending debris, not content, and are compared without.
std::string_view withoutCarriageReturns(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The comment lines of a key file's text, in no order: GKeyFile keeps each comment line as
// written but may move it, for a group written twice or one it appends after a comment.
std::multiset<std::string_view> commentLines(std::string_view text) {
  std::multiset<std::string_view> lines;
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = withoutCarriageReturns(text.substr(0, end));
    if (line.starts_with('#')) lines.insert(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Whether writing the loaded file out keeps every value and comment it holds. GKeyFile reads a
// line only up to a NUL byte, so the rest of a line that holds one would be lost to any rewrite.
bool rewritesWhole(GKeyFile* keyFile, std::string_view contents) {
  if (contents.find('\0') != std::string_view::npos) return false;
  gsize length = 0;
  GCharPtr data(g_key_file_to_data(keyFile, &length, nullptr));
  std::string_view written(data.get(), length);
  if (commentLines(contents) != commentLines(written)) return false;
  GKeyFilePtr again(g_key_file_new());
  if (!g_key_file_load_from_data(again.get(), data.get(), length, G_KEY_FILE_KEEP_COMMENTS,
                                 nullptr))
    return false;
  GStrvPtr groups(g_key_file_get_groups(keyFile, nullptr));
  for (char** group = groups.get(); *group; ++group) {
    GStrvPtr keys(g_key_file_get_keys(keyFile, *group, nullptr, nullptr));
    for (char** key = keys.get(); key && *key; ++key) {
      GCharPtr value(g_key_file_get_value(keyFile, *group, *key, nullptr));
      GCharPtr readBack(g_key_file_get_value(again.get(), *group, *key, nullptr));
      if (!readBack ||
          withoutCarriageReturns(value.get()) != withoutCarriageReturns(readBack.get()))
        return false;
    }
  }
  return true;
}

constexpr std::string_view kCorruptSuffix = ".corrupt";

// Copies of an unreadable settings file go beside it: "settings.ini.corrupt" for the first, then
// ".corrupt.2", ".corrupt.3" and on, each one above the highest number present, so that no earlier
// copy is ever replaced and the newest always has the highest number.
std::string corruptName(const std::string& path, guint64 number) {
  std::string name = path + std::string(kCorruptSuffix);
  if (number > 1) name += "." + std::to_string(number);
  return name;
}

guint64 highestCorruptNumber(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  GCharPtr base(g_path_get_basename(path.c_str()));
  std::string prefix = std::string(base.get()) + std::string(kCorruptSuffix);
  guint64 highest = 0;
  GDir* dir = g_dir_open(folder.get(), 0, nullptr);
  if (!dir) return highest;
  while (const char* entry = g_dir_read_name(dir)) {
    std::string_view name(entry);
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    auto isDigit = [](char c) { return g_ascii_isdigit(c); };
    if (rest.empty()) {
      highest = std::max<guint64>(highest, 1);
    } else if (rest.size() >= 2 && rest.size() <= 19 && rest[0] == '.' &&
               std::all_of(rest.begin() + 1, rest.end(), isDigit)) {
      highest = std::max<guint64>(highest, g_ascii_strtoull(rest.data() + 1, nullptr, 10));
    }
  }
  g_dir_close(dir);
  return highest;
}

// Keeps the bytes of a settings file that did not parse in a new file of their own. Only when the
// copy is safely on disk may the file itself be replaced.
bool keepCorruptCopy(const std::string& path, std::string_view contents) {
  guint64 number = highestCorruptNumber(path) + 1;
  for (int attempt = 0; attempt < 100; ++attempt, ++number) {
    std::string name = corruptName(path, number);
    int fd = g_open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken since the folder was listed
      return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < contents.size();) {
      ssize_t n = write(fd, contents.data() + done, contents.size() - done);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += static_cast<size_t>(n);
    }
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    if (!written) g_unlink(name.c_str());
    return written;
  }
  return false;
}

// A settings file that cannot even be read (a folder in its place, no permission) is moved aside
// whole under the next copy name.
bool moveAside(const std::string& path) {
  std::string name = corruptName(path, highestCorruptNumber(path) + 1);
  return g_rename(path.c_str(), name.c_str()) == 0;
}

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for one path

// The file a write replaces: the settings path itself, or the file its chain of symbolic links
// ends at, so that a settings file kept elsewhere (a dotfile repository, say) and linked into
// place gets the changes and the link stays. A relative link is taken from the folder of the link
// that holds it; the kernel resolves the rest of the path. Nothing for a loop.
std::optional<std::string> writeTarget(const std::string& path) {
  std::string target = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    GStatBuf status;
    if (g_lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
    GCharPtr link(g_file_read_link(target.c_str(), nullptr));
    if (!link) return std::nullopt;
    if (g_path_is_absolute(link.get())) {
      target = link.get();
    } else {
      GCharPtr folder(g_path_get_dirname(target.c_str()));
      GCharPtr joined(g_build_filename(folder.get(), link.get(), nullptr));
      target = joined.get();
    }
  }
  return std::nullopt;
}

// Replaces the file in one atomic step: the new text goes to a temporary file in the target's own
// folder, which is then renamed over it. The file keeps its permissions.
void saveKeyFile(GKeyFile* keyFile, const std::string& path) {
  std::optional<std::string> target = writeTarget(path);
  if (!target) return;
  for (const std::string& file : {path, *target}) {
    GCharPtr folder(g_path_get_dirname(file.c_str()));
    g_mkdir_with_parents(folder.get(), 0700);
  }
  gsize length = 0;
  GCharPtr data(g_key_file_to_data(keyFile, &length, nullptr));
  GStatBuf status;
  int mode =
      g_stat(target->c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : 0666;
  g_file_set_contents_full(target->c_str(), data.get(), static_cast<gssize>(length),
                           static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                              G_FILE_SET_CONTENTS_DURABLE),
                           mode, nullptr);
}

// Reads the file, applies one change and writes the whole file back in one atomic step. A file
// that cannot be read or parsed, or not written back whole, is kept aside first rather than
// overwritten, so a user's file is never lost to a setting being changed; when it cannot be kept,
// nothing is written. What of a file parses is kept in the new one.
void updateKeyFile(const std::string& path, const std::function<void(GKeyFile*)>& change) {
  GKeyFilePtr keyFile;
  std::string contents;
  switch (loadKeyFile(path, keyFile, &contents)) {
    case LoadResult::Loaded:
      if (!rewritesWhole(keyFile.get(), contents) && !keepCorruptCopy(path, contents)) return;
      break;
    case LoadResult::Broken:
      if (!keepCorruptCopy(path, contents)) return;
      break;
    case LoadResult::Unreadable:
      if (!moveAside(path)) return;
      break;
    case LoadResult::Missing:
      break;
  }
  change(keyFile.get());
  saveKeyFile(keyFile.get(), path);
}

}  // namespace

std::string normalise(std::string_view text) {
  std::string result(trim(text));
  if (result.empty()) return result;
  if (!result.starts_with("http://") && !result.starts_with("https://"))
    result.insert(0, "https://");
  // A host typed in letters other than ASCII is kept in the form requests use. That form can be
  // empty (IDNA drops a soft hyphen, say), so the slashes go after it.
  result = withAsciiHost(result);
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

bool sendsPasswordsUnencrypted(std::string_view typed) {
  std::string server = normalise(typed);
  if (!server.starts_with("http://")) return false;
  std::optional<HostAndPort> parsed = hostAndPortOf(server);
  if (!parsed || parsed->host.empty()) return false;
  std::string host = parsed->host;
  for (char& c : host) c = g_ascii_tolower(c);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local")) return false;
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (!address) return true;
  bool local = g_inet_address_get_is_loopback(address) ||
               g_inet_address_get_is_site_local(address) ||
               g_inet_address_get_is_link_local(address);
  // fc00::/7, the private addresses of IPv6, which GLib's site-local test leaves out.
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6)
    local = local || (g_inet_address_to_bytes(address)[0] & 0xfe) == 0xfc;
  g_object_unref(address);
  return !local;
}

SettingsStore::SettingsStore(std::string path, std::string defaultServer)
    : path_(std::move(path)), defaultServer_(std::move(defaultServer)) {}

std::string SettingsStore::standardPath() {
  GCharPtr path(g_build_filename(g_get_user_config_dir(), "tarnu-mail", "settings.ini", nullptr));
  return path.get();
}

namespace {

// Each setting as read from a loaded file; a file that did not load is NULL and holds nothing.

std::string serverIn(GKeyFile* keyFile, const std::string& defaultServer) {
  if (keyFile) {
    if (char* stored = g_key_file_get_string(keyFile, kSettingsGroup, kServerKey, nullptr))
      return normalise(takeString(stored));
  }
  return normalise(defaultServer);
}

double zoomIn(GKeyFile* keyFile) {
  double stored = 0;
  if (keyFile) {
    ErrorSlot error;
    stored = g_key_file_get_double(keyFile, kSettingsGroup, kZoomKey, error.out());
    // Text that is not a finite number counts as nothing stored.
    if (error || !std::isfinite(stored)) stored = 0;
  }
  return stored == 0 ? kZoomDefault : stored;
}

std::string hostOf(const std::string& server) {
  std::optional<HostAndPort> parsed = hostAndPortOf(server);
  if (!parsed) return server;
  std::string host = readableHost(parsed->host);
  if (!parsed->port) return host;
  return host + ":" + std::to_string(*parsed->port);
}

std::string allowedTextIn(GKeyFile* keyFile) {
  if (!keyFile) return {};
  return takeString(g_key_file_get_string(keyFile, kSettingsGroup, kAllowedKey, nullptr));
}

std::vector<std::string> allowedSitesIn(const std::string& text) {
  std::vector<std::string> sites;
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

// GKeyFile reads "true", "false", "1" and "0"; anything else is an error and counts as off.
bool switchIn(GKeyFile* keyFile, const char* key) {
  return keyFile && g_key_file_get_boolean(keyFile, kSettingsGroup, key, nullptr);
}

std::optional<MainWindowState> mainWindowStateIn(GKeyFile* keyFile) {
  if (!keyFile) return std::nullopt;
  ErrorSlot widthError, heightError;
  MainWindowState state;
  state.width = g_key_file_get_integer(keyFile, kMainWindowGroup, kWidthKey, widthError.out());
  state.height = g_key_file_get_integer(keyFile, kMainWindowGroup, kHeightKey, heightError.out());
  if (widthError || heightError || state.width <= 0 || state.height <= 0) return std::nullopt;
  state.maximized = g_key_file_get_boolean(keyFile, kMainWindowGroup, kMaximizedKey, nullptr);
  return state;
}

// The loaded file, or NULL when there is none to read from.
GKeyFile* loaded(const std::string& path, GKeyFilePtr& keyFile) {
  return loadKeyFile(path, keyFile) == LoadResult::Loaded ? keyFile.get() : nullptr;
}

void writeSwitch(const std::string& path, const char* key, bool value) {
  updateKeyFile(path, [&](GKeyFile* keyFile) {
    g_key_file_set_boolean(keyFile, kSettingsGroup, key, value);
  });
}

double clampedZoom(double value) {
  double clamped = std::isnan(value) ? kZoomMinimum : std::max(value, kZoomMinimum);
  return std::min(clamped, kZoomMaximum);
}

std::string storedText(GKeyFile* keyFile, const char* key) {
  if (!keyFile) return {};
  return takeString(g_key_file_get_string(keyFile, kSettingsGroup, key, nullptr));
}

Appearance appearanceIn(GKeyFile* keyFile) {
  return appearanceNamed(storedText(keyFile, kAppearanceKey)).value_or(Appearance::System);
}

// A switch that is on unless it is stored off: text that is not a boolean counts as nothing
// stored.
bool switchOnUnlessOffIn(GKeyFile* keyFile, const char* key) {
  if (!keyFile) return true;
  ErrorSlot error;
  bool on = g_key_file_get_boolean(keyFile, kSettingsGroup, key, error.out());
  return error || on;
}

bool isDictionaryTag(std::string_view tag) {
  return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '_' || c == '-';
  });
}

}  // namespace

namespace {
std::string clientName(std::string_view text);
}  // namespace

std::string_view appearanceName(Appearance appearance) {
  switch (appearance) {
    case Appearance::Light:
      return "light";
    case Appearance::Dark:
      return "dark";
    case Appearance::System:
      break;
  }
  return "system";
}

std::optional<Appearance> appearanceNamed(std::string_view name) {
  std::string word(trim(name));
  for (char& c : word) c = g_ascii_tolower(c);
  for (Appearance appearance : {Appearance::System, Appearance::Light, Appearance::Dark})
    if (word == appearanceName(appearance)) return appearance;
  return std::nullopt;
}

SpellingLanguages spellingLanguagesIn(std::string_view text) {
  if (g_ascii_strcasecmp(std::string(trim(text)).c_str(), kNoSpellingLanguage.data()) == 0)
    return std::vector<std::string>{};
  std::vector<std::string> languages;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = std::min(text.find(';', from), text.size());
    std::string tag(trim(text.substr(from, end - from)));
    if (isDictionaryTag(tag) &&
        std::find(languages.begin(), languages.end(), tag) == languages.end())
      languages.push_back(tag);
    from = end + 1;
  }
  if (languages.empty()) return std::nullopt;
  return languages;
}

std::string spellingText(const SpellingLanguages& languages) {
  if (!languages) return {};
  std::string text;
  for (const std::string& tag : *languages) {
    if (!isDictionaryTag(tag)) continue;
    if (!text.empty()) text += ';';
    text += tag;
  }
  return text.empty() ? std::string(kNoSpellingLanguage) : text;
}

SettingsValues SettingsStore::read() const {
  GKeyFilePtr owner;
  GKeyFile* keyFile = loaded(path_, owner);
  SettingsValues values;
  values.server = serverIn(keyFile, defaultServer_);
  values.zoom = zoomIn(keyFile);
  values.host = hostOf(values.server);
  values.allowedText = allowedTextIn(keyFile);
  values.allowedSites = allowedSitesIn(values.allowedText);
  values.background = switchIn(keyFile, kBackgroundKey);
  values.autostart = switchIn(keyFile, kAutostartKey);
  values.mainWindowState = mainWindowStateIn(keyFile);
  values.client = clientName(
      keyFile ? takeString(g_key_file_get_string(keyFile, kSettingsGroup, kClientKey, nullptr))
              : std::string());
  values.mailtoHandler =
      keyFile
          ? takeString(g_key_file_get_string(keyFile, kSettingsGroup, kMailtoHandlerKey, nullptr))
          : std::string();
  values.appearance = appearanceIn(keyFile);
  values.notifications = switchOnUnlessOffIn(keyFile, kNotificationsKey);
  values.spelling = spellingLanguagesIn(storedText(keyFile, kSpellingKey));
  return values;
}

std::string SettingsStore::server() const {
  GKeyFilePtr keyFile;
  return serverIn(loaded(path_, keyFile), defaultServer_);
}

void SettingsStore::setServer(std::string_view value) {
  std::string normalised = normalise(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kServerKey, normalised.c_str());
  });
}

double SettingsStore::zoom() const {
  GKeyFilePtr keyFile;
  return zoomIn(loaded(path_, keyFile));
}

void SettingsStore::setZoom(double value) {
  double clamped = clampedZoom(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_double(keyFile, kSettingsGroup, kZoomKey, clamped);
  });
}

std::string SettingsStore::host() const {
  return hostOf(server());
}

std::string SettingsStore::allowedText() const {
  GKeyFilePtr keyFile;
  return allowedTextIn(loaded(path_, keyFile));
}

std::vector<std::string> SettingsStore::allowedSites() const {
  return allowedSitesIn(allowedText());
}

void SettingsStore::setAllowedSites(std::string_view text) {
  std::string value(text);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kAllowedKey, value.c_str());
  });
}

bool SettingsStore::background() const {
  GKeyFilePtr keyFile;
  return switchIn(loaded(path_, keyFile), kBackgroundKey);
}

void SettingsStore::setBackground(bool value) {
  writeSwitch(path_, kBackgroundKey, value);
}

bool SettingsStore::autostart() const {
  GKeyFilePtr keyFile;
  return switchIn(loaded(path_, keyFile), kAutostartKey);
}

void SettingsStore::setAutostart(bool value) {
  writeSwitch(path_, kAutostartKey, value);
}

namespace {

// A client name as stored: without surrounding whitespace, in ASCII lower case.
std::string clientName(std::string_view text) {
  std::string name(trim(text));
  for (char& c : name) c = g_ascii_tolower(c);
  return name.empty() ? std::string(kAutomaticClientName) : name;
}

}  // namespace

std::string SettingsStore::mailtoHandler() const {
  GKeyFilePtr keyFile;
  GKeyFile* file = loaded(path_, keyFile);
  if (!file) return {};
  return takeString(g_key_file_get_string(file, kSettingsGroup, kMailtoHandlerKey, nullptr));
}

void SettingsStore::setMailtoHandler(std::string_view value) {
  std::string text(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    if (text.empty()) {
      g_key_file_remove_key(keyFile, kSettingsGroup, kMailtoHandlerKey, nullptr);
    } else {
      g_key_file_set_string(keyFile, kSettingsGroup, kMailtoHandlerKey, text.c_str());
    }
  });
}

std::string SettingsStore::client() const {
  GKeyFilePtr keyFile;
  if (loadKeyFile(path_, keyFile) != LoadResult::Loaded) return std::string(kAutomaticClientName);
  return clientName(
      takeString(g_key_file_get_string(keyFile.get(), kSettingsGroup, kClientKey, nullptr)));
}

void SettingsStore::setClient(std::string_view value) {
  std::string name = clientName(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kClientKey, name.c_str());
  });
}

Appearance SettingsStore::appearance() const {
  GKeyFilePtr keyFile;
  return appearanceIn(loaded(path_, keyFile));
}

void SettingsStore::setAppearance(Appearance value) {
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kAppearanceKey, appearanceName(value).data());
  });
}

bool SettingsStore::notifications() const {
  GKeyFilePtr keyFile;
  return switchOnUnlessOffIn(loaded(path_, keyFile), kNotificationsKey);
}

void SettingsStore::setNotifications(bool value) {
  writeSwitch(path_, kNotificationsKey, value);
}

SpellingLanguages SettingsStore::spelling() const {
  GKeyFilePtr keyFile;
  return spellingLanguagesIn(storedText(loaded(path_, keyFile), kSpellingKey));
}

void SettingsStore::setSpelling(const SpellingLanguages& value) {
  std::string text = spellingText(value);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kSettingsGroup, kSpellingKey, text.c_str());
  });
}

std::optional<MainWindowState> SettingsStore::mainWindowState() const {
  GKeyFilePtr keyFile;
  return mainWindowStateIn(loaded(path_, keyFile));
}

void SettingsStore::setMainWindowState(const MainWindowState& state) {
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_integer(keyFile, kMainWindowGroup, kWidthKey, state.width);
    g_key_file_set_integer(keyFile, kMainWindowGroup, kHeightKey, state.height);
    g_key_file_set_boolean(keyFile, kMainWindowGroup, kMaximizedKey, state.maximized);
  });
}

std::string SettingsStore::accountName() const {
  GKeyFilePtr keyFile;
  GKeyFile* file = loaded(path_, keyFile);
  if (!file) return {};
  return takeString(g_key_file_get_string(file, kAccountGroup, kAccountNameKey, nullptr));
}

void SettingsStore::setAccountName(std::string_view name) {
  std::string value(name);
  updateKeyFile(path_, [&](GKeyFile* keyFile) {
    g_key_file_set_string(keyFile, kAccountGroup, kAccountNameKey, value.c_str());
  });
}

SettingsChange compareSettings(const SettingsValues& before, const SettingsValues& after) {
  auto sameWindow = [](const std::optional<MainWindowState>& a,
                       const std::optional<MainWindowState>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->width == b->width && a->height == b->height && a->maximized == b->maximized;
  };
  SettingsChange change;
  change.server = before.server != after.server;
  // The stored zoom is compared as stored: two readings of one text give the same number.
  change.zoom = before.zoom != after.zoom;
  change.allowedSites =
      before.allowedSites != after.allowedSites || before.allowedText != after.allowedText;
  change.background = before.background != after.background;
  change.autostart = before.autostart != after.autostart;
  change.mainWindowState = !sameWindow(before.mainWindowState, after.mainWindowState);
  change.client = before.client != after.client;
  change.mailtoHandler = before.mailtoHandler != after.mailtoHandler;
  change.appearance = before.appearance != after.appearance;
  change.notifications = before.notifications != after.notifications;
  change.spelling = before.spelling != after.spelling;
  return change;
}

void Settings::Observation::reset() {
  if (settings_) settings_->observers_.erase(id_);
  settings_ = nullptr;
}

Settings::Settings(SettingsStore store) : store_(std::move(store)), values_(store_.read()) {
  // The folder is watched rather than the file: the file is replaced by a rename at every write,
  // by this program and by editors alike, and may not exist yet.
  GCharPtr folder(g_path_get_dirname(store_.path().c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  auto directory = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.get()));
  monitor_ = GObjectPtr<GFileMonitor>::adopt(
      g_file_monitor_directory(directory.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  if (monitor_) connections_.connect<&Settings::onFileChanged>(monitor_.get(), "changed", this);
}

Settings::~Settings() {
  connections_.disconnectAll();
  if (monitor_) g_file_monitor_cancel(monitor_.get());
}

void Settings::onFileChanged(GFile* file, GFile* other, GFileMonitorEvent event) {
  GCharPtr base(g_path_get_basename(store_.path().c_str()));
  auto names = [&](GFile* candidate) {
    if (!candidate) return false;
    GCharPtr name(g_file_get_basename(candidate));
    return name && g_str_equal(name.get(), base.get());
  };
  if (!names(file) && !names(other)) return;
  // A write in progress is read once it is done; the other events end one.
  if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
      event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED)
    return;
  reload();
}

void Settings::reload() {
  SettingsValues fresh = store_.read();
  SettingsChange change = compareSettings(values_, fresh);
  values_ = std::move(fresh);
  if (!change.any()) return;
  // An observer may stop observing, or start another observation, while it is told.
  std::vector<uint64_t> ids;
  for (const auto& [id, observer] : observers_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto found = observers_.find(id);
    if (found == observers_.end()) continue;
    Observer observer = found->second;
    observer(change);
  }
}

Settings::Observation Settings::observe(Observer observer) {
  uint64_t id = nextObserver_++;
  observers_[id] = std::move(observer);
  return Observation(*this, id);
}

// Each write goes to the file, then the value is read back from it, so that what the program holds
// is what the file holds, also when the write could not be made.

void Settings::setServer(std::string_view value) {
  store_.setServer(value);
  reload();
}

void Settings::setZoom(double value) {
  store_.setZoom(value);
  reload();
}

void Settings::setAllowedSites(std::string_view text) {
  store_.setAllowedSites(text);
  reload();
}

void Settings::setBackground(bool value) {
  store_.setBackground(value);
  reload();
}

void Settings::setAutostart(bool value) {
  store_.setAutostart(value);
  reload();
}

void Settings::setMainWindowState(const MainWindowState& state) {
  store_.setMainWindowState(state);
  reload();
}

void Settings::setMailtoHandler(std::string_view value) {
  store_.setMailtoHandler(value);
  reload();
}

void Settings::setClient(std::string_view value) {
  store_.setClient(value);
  reload();
}

void Settings::setAppearance(Appearance value) {
  store_.setAppearance(value);
  reload();
}

void Settings::setNotifications(bool value) {
  store_.setNotifications(value);
  reload();
}

void Settings::setSpelling(const SpellingLanguages& value) {
  store_.setSpelling(value);
  reload();
}

}  // namespace tarnu
