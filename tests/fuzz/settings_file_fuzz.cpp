// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as another program or a person may leave it. Reading any file gives a
// normalised server, a usable zoom, a named appearance and spelling languages that are tags; a
// write changes only its own key of a file that parses, and keeps an exact copy of one that does
// not; nothing else is left in the folder.
//
// Input: the bytes of settings.ini. Each run works in a folder of its own, in memory where the
// machine has /dev/shm, and empties it after every input.

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/glib_memory.h"

namespace {

using namespace tarnu;
using fuzz::expect;

constexpr const char* kDefaultServer = "hosted.example/";

// The runner names a scratch folder that it removes afterwards, crash or not; run by hand, the
// target makes one of its own and removes it when it exits.
const std::string& folder() {
  static const std::string path = [] {
    std::string parent = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
    if (const char* scratch = g_getenv("TARNU_FUZZ_SCRATCH")) parent = scratch;
    std::string name = parent + "/tarnu-fuzz-settings-XXXXXX";
    if (!g_mkdtemp(name.data())) std::abort();
    std::atexit([] { g_rmdir(folder().c_str()); });
    return name;
  }();
  return path;
}

std::vector<std::string> names() {
  std::vector<std::string> found;
  if (GDir* dir = g_dir_open(folder().c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) found.emplace_back(name);
    g_dir_close(dir);
  }
  return found;
}

void empty() {
  for (const std::string& name : names()) g_unlink((folder() + "/" + name).c_str());
}

std::optional<std::string> read(const std::string& path) {
  char* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return std::nullopt;
  GCharPtr owner(data);
  return std::string(data, length);
}

GKeyFilePtr parsed(std::string_view text) {
  GKeyFilePtr keyFile(g_key_file_new());
  if (!g_key_file_load_from_data(keyFile.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS,
                                 nullptr))
    return nullptr;
  return keyFile;
}

// Carriage returns at the end of a line are line-ending debris, not content: GKeyFile drops the
// one before a line feed.
std::string_view withoutCarriageReturns(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The comment lines of a key file's text, in no order: where GKeyFile puts a comment is layout.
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

// Every value of `before` but the one changed is in `after`, unchanged.
bool keepsOtherValues(GKeyFile* before, GKeyFile* after) {
  GStrvPtr groups(g_key_file_get_groups(before, nullptr));
  for (char** group = groups.get(); *group; ++group) {
    GStrvPtr keys(g_key_file_get_keys(before, *group, nullptr, nullptr));
    for (char** key = keys.get(); key && *key; ++key) {
      if (g_str_equal(*group, "settings") && g_str_equal(*key, "zoom")) continue;
      GCharPtr was(g_key_file_get_value(before, *group, *key, nullptr));
      GCharPtr is(g_key_file_get_value(after, *group, *key, nullptr));
      if (!is || withoutCarriageReturns(was.get()) != withoutCarriageReturns(is.get()))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  const std::string path = folder() + "/settings.ini";
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
    std::abort();
  SettingsStore store(path, kDefaultServer);
  GKeyFilePtr before = parsed(text);

  std::string stored = kDefaultServer;
  if (before) {
    if (char* value = g_key_file_get_string(before.get(), "settings", "server", nullptr))
      stored = takeString(value);
  }
  expect(store.server() == normalise(stored), "the server read is the stored one, normalised");
  double zoom = store.zoom();
  expect(std::isfinite(zoom) && zoom != 0, "the zoom read is a usable number");
  if (std::optional<MainWindowState> state = store.mainWindowState())
    expect(state->width > 0 && state->height > 0, "a window size read is a size");
  store.host();
  Appearance appearance = store.appearance();
  expect(appearanceNamed(appearanceName(appearance)) == appearance,
         "the appearance read is one of the named ones");
  SpellingLanguages spelling = store.spelling();
  if (spelling) {
    for (const std::string& tag : *spelling)
      expect(!tag.empty() && tag.find_first_of("; ./\t") == std::string::npos,
             "a spelling language read is a tag");
  }
  expect(spellingLanguagesIn(spellingText(spelling)) == spelling,
         "the spelling languages read are read back as written");

  store.setZoom(1.5);
  expect(store.zoom() == 1.5, "the zoom written is read back");
  std::optional<std::string> written = read(path);
  expect(written && parsed(*written), "the file written parses");
  std::vector<std::string> left = names();
  std::optional<std::string> copy = read(path + ".corrupt");
  if (copy) expect(*copy == text, "a copy holds the file byte for byte");
  if (!before) expect(copy.has_value(), "a file that does not parse is kept");
  if (before && !copy) {
    // GKeyFile reads a line only up to a NUL, so what follows one is not in `before` at all.
    expect(text.find('\0') == std::string_view::npos, "a file with a NUL is kept");
    expect(keepsOtherValues(before.get(), parsed(*written).get()),
           "a write keeps every other value of the file, or a copy of it");
    expect(commentLines(text) == commentLines(*written),
           "a write keeps every comment of the file, or a copy of it");
  }
  expect(left.size() == (copy ? 2u : 1u), "a write leaves nothing but the file and its copy");

  store.setServer("mail.example.org");
  expect(names().size() == left.size(), "a file the program wrote is written again without a copy");
  expect(store.zoom() == 1.5 && store.server() == "https://mail.example.org",
         "both values written are read back");
  empty();
  return 0;
}
