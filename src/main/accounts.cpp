// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/accounts.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "main/background.h"
#include "main/launch.h"
#include "settings/settings.h"
#include "support/glib_memory.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr std::string_view kDefaultAccountId = "account";

std::string joined(std::string_view base, std::initializer_list<std::string_view> parts) {
  std::string path(base);
  for (std::string_view part : parts) {
    std::string piece(part);
    GCharPtr next(g_build_filename(path.c_str(), piece.c_str(), nullptr));
    path = next.get();
  }
  return path;
}

// The name as compared with others: trimmed, case-folded and in one normal form.
std::string comparable(std::string_view name) {
  std::string text(name);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr trimmed(g_strstrip(g_strdup(text.c_str())));
  GCharPtr folded(g_utf8_casefold(trimmed.get(), -1));
  GCharPtr normal(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_ALL));
  return normal ? normal.get() : folded.get();
}

}  // namespace

bool isAccountId(std::string_view id) {
  if (id.empty() || id.size() > kAccountIdLength) return false;
  if (!g_ascii_islower(id.front())) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return g_ascii_islower(c) || g_ascii_isdigit(c) || c == '_'; });
}

std::string accountIdFor(std::string_view name, const std::vector<std::string>& taken) {
  std::string text(name);
  // Letters outside ASCII are spelled in ASCII where the C library's transliteration knows how
  // ("Büro" becomes "Buero" or "Buro"); what cannot be spelled so is left out.
  std::string ascii;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    GCharPtr converted(g_str_to_ascii(text.c_str(), "C"));
    ascii = converted ? converted.get() : "";
  }
  std::string id;
  bool gap = false;
  for (char c : ascii) {
    if (g_ascii_isalnum(c)) {
      if (gap && !id.empty()) id += '_';
      gap = false;
      id += g_ascii_tolower(c);
    } else {
      gap = true;
    }
  }
  if (!id.empty() && !g_ascii_islower(id.front())) id.insert(0, "a");
  if (id.empty()) id = kDefaultAccountId;
  if (id.size() > kAccountIdLength) id.resize(kAccountIdLength);
  while (!id.empty() && id.back() == '_') id.pop_back();
  auto isTaken = [&](const std::string& candidate) {
    return std::find(taken.begin(), taken.end(), candidate) != taken.end();
  };
  if (!isTaken(id)) return id;
  for (int number = 2;; ++number) {
    std::string suffix = "_" + std::to_string(number);
    std::string candidate = id.substr(0, kAccountIdLength - suffix.size()) + suffix;
    if (!isTaken(candidate)) return candidate;
  }
}

std::optional<std::string> accountNameProblem(std::string_view name,
                                              const std::vector<Account>& existing) {
  std::string text(name);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return "The name holds characters that are not text.";
  std::string wanted = comparable(name);
  if (wanted.empty()) return "Enter a name for the account.";
  for (const Account& account : existing)
    if (comparable(account.name) == wanted)
      return "There is already an account named \u201C" + account.name + "\u201D.";
  return std::nullopt;
}

std::optional<std::string> accountServerProblem(std::string_view server) {
  std::string normalised = normalise(server);
  if (normalised.empty()) return "Enter the address of the account's mail server.";
  std::optional<HostAndPort> parsed = hostAndPortOf(normalised);
  if (!isValidUrl(normalised + "/#/") || !parsed || parsed->host.empty())
    return "\u201C" + std::string(server) + "\u201D is not a web address.";
  return std::nullopt;
}

bool removeTree(const std::string& path) {
  GStatBuf status;
  if (g_lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (S_ISDIR(status.st_mode)) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* entry = g_dir_read_name(dir)) {
        GCharPtr child(g_build_filename(path.c_str(), entry, nullptr));
        removeTree(child.get());
      }
      g_dir_close(dir);
    }
    return g_rmdir(path.c_str()) == 0;
  }
  return g_unlink(path.c_str()) == 0;
}

std::vector<int> childProcesses(int parent, const std::string& proc) {
  std::vector<int> children;
  GDir* dir = g_dir_open(proc.c_str(), 0, nullptr);
  if (!dir) return children;
  while (const char* entry = g_dir_read_name(dir)) {
    if (!g_ascii_isdigit(entry[0])) continue;
    GCharPtr statPath(g_build_filename(proc.c_str(), entry, "stat", nullptr));
    gchar* text = nullptr;
    if (!g_file_get_contents(statPath.get(), &text, nullptr, nullptr)) continue;
    GCharPtr owner(text);
    // "pid (name) state ppid …": the name may hold blanks and parentheses, so the fields are
    // read after its last ")".
    const char* close = strrchr(text, ')');
    int ppid = 0;
    char state = 0;
    if (close && sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
      children.push_back(atoi(entry));
  }
  g_dir_close(dir);
  return children;
}

std::optional<std::string> accountArgument(const std::vector<std::string>& arguments) {
  std::string option = std::string("--") + kAccountOption;
  std::string prefix = option + "=";
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kRunTestOption || argument == "--") break;
    if (argument.starts_with(prefix)) return argument.substr(prefix.size());
    if (argument == option) return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
  }
  return std::nullopt;
}

std::optional<Account> findAccount(std::string_view id, const std::vector<Account>& accounts,
                                   std::string* problem) {
  for (const Account& account : accounts)
    if (account.id == id) return account;
  std::string known;
  for (const Account& account : accounts) known += (known.empty() ? "" : ", ") + account.id;
  std::string option = std::string("--") + kAccountOption;
  if (id.empty()) {
    *problem = option + " needs the id of an account.";
  } else {
    // The id is shown as the user typed it only when it is one; anything else could hold what a
    // terminal takes for its own commands.
    std::string shown = isAccountId(id) ? std::string(id) : "that id";
    *problem =
        "There is no account " + (isAccountId(id) ? "\u201C" + shown + "\u201D" : shown) + ".";
  }
  *problem += known.empty() ? " There are no accounts besides the default one."
                            : " The accounts are: " + known + ".";
  return std::nullopt;
}

std::string applicationIdFor(const std::optional<std::string>& account) {
  if (!account) return std::string(kApplicationId);
  return std::string(kAccountApplicationIdPrefix) + *account;
}

std::string accountsFolder(std::string_view configHome) {
  return joined(configHome, {"tarnu-mail", "accounts"});
}

AccountPaths accountPaths(std::string_view configHome, std::string_view dataHome,
                          std::string_view cacheHome, std::string_view id) {
  AccountPaths paths;
  paths.config = joined(configHome, {"tarnu-mail", "accounts", id});
  paths.settingsFile = joined(paths.config, {"settings.ini"});
  paths.data = joined(dataHome, {"tarnu-mail", "accounts", id});
  paths.cache = joined(cacheHome, {"tarnu-mail", "accounts", id});
  return paths;
}

std::vector<Account> readAccounts(std::string_view configHome) {
  std::vector<Account> accounts;
  std::string folder = accountsFolder(configHome);
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return accounts;
  while (const char* entry = g_dir_read_name(dir)) {
    if (!isAccountId(entry)) continue;
    std::string settingsFile = joined(folder, {entry, "settings.ini"});
    if (!g_file_test(settingsFile.c_str(), G_FILE_TEST_EXISTS)) continue;
    std::string name = SettingsStore(settingsFile, "").accountName();
    accounts.push_back({entry, name.empty() ? std::string(entry) : name});
  }
  g_dir_close(dir);
  std::sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) {
    return std::pair(comparable(a.name), a.id) < std::pair(comparable(b.name), b.id);
  });
  return accounts;
}

std::string desktopEntryPath(std::string_view dataHome, std::string_view applicationId) {
  std::string file = std::string(applicationId) + ".desktop";
  return joined(dataHome, {"applications", file});
}

std::string accountDesktopEntry(const Account& account, const std::string& program) {
  std::vector<std::string> command = {program,
                                      std::string("--") + kAccountOption + "=" + account.id};
  std::string exec = execLine(command).value_or("tarnu-mail") + " %U";
  GKeyFilePtr entry(g_key_file_new());
  constexpr const char* kGroup = "Desktop Entry";
  std::string name = "Tarnu Mail \u2013 " + account.name;
  g_key_file_set_string(entry.get(), kGroup, "Type", "Application");
  g_key_file_set_string(entry.get(), kGroup, "Name", name.c_str());
  g_key_file_set_string(entry.get(), kGroup, "Comment", "Your mail server's web client");
  g_key_file_set_string(entry.get(), kGroup, "Icon", std::string(kApplicationId).c_str());
  g_key_file_set_string(entry.get(), kGroup, "Exec", exec.c_str());
  g_key_file_set_boolean(entry.get(), kGroup, "Terminal", FALSE);
  g_key_file_set_string(entry.get(), kGroup, "Categories", "Network;Email;");
  g_key_file_set_string(entry.get(), kGroup, "StartupWMClass",
                        applicationIdFor(account.id).c_str());
  GCharPtr text(g_key_file_to_data(entry.get(), nullptr, nullptr));
  return text.get();
}

}  // namespace tarnu
