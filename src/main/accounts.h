// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Mail accounts beside the default one. The default account is the program as it always was:
// its settings file, web data and cache at the program's own places, application id
// "app.tarnu.Mail". Every other account runs as an instance of its own, started with
// "--account=<id>", with its own application id, desktop entry and folders:
//
//   $XDG_CONFIG_HOME/tarnu-mail/accounts/<id>/settings.ini   (its name under [account])
//   $XDG_DATA_HOME/tarnu-mail/accounts/<id>/                  (cookies and website data)
//   $XDG_CACHE_HOME/tarnu-mail/accounts/<id>/
//   $XDG_DATA_HOME/applications/app.tarnu.Mail.Account.<id>.desktop
//
// An id is made from the name the user gives: lower-case ASCII letters, digits and "_", starting
// with a letter, at most kAccountIdLength long, so that it is safe as a file name and as an
// element of an application id whatever was typed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

inline constexpr const char* kAccountOption = "account";
inline constexpr const char* kAccountOptionHelp = "Open the mail account ID instead of the default";
inline constexpr const char* kAccountOptionArgument = "ID";
inline constexpr size_t kAccountIdLength = 32;
inline constexpr std::string_view kAccountApplicationIdPrefix = "app.tarnu.Mail.Account.";

struct Account {
  std::string id;
  std::string name;
  bool operator==(const Account&) const = default;
};

// Whether `id` is an account id as accountIdFor makes them.
bool isAccountId(std::string_view id);

// The id for a new account named `name` that none of `taken` has: the name's letters and digits
// in lower-case ASCII (other letters spelled in ASCII where GLib knows how), runs of anything else
// as one "_", cut to length; "account" when nothing is left; "_2", "_3" and on after an id taken.
std::string accountIdFor(std::string_view name, const std::vector<std::string>& taken);

// What is wrong with `name` for a new account beside `existing`, said to the user; nothing when
// it will do. Names are compared without regard to letter case or surrounding blanks.
std::optional<std::string> accountNameProblem(std::string_view name,
                                              const std::vector<Account>& existing);

// What is wrong with `server`, as typed, for a new account's server address, said to the user;
// nothing when its normalised form will do.
std::optional<std::string> accountServerProblem(std::string_view server);

// Removes `path` and, for a folder, everything in it, without following a symbolic link anywhere:
// a link is removed itself. Returns whether nothing of it is left.
bool removeTree(const std::string& path);

// The processes whose parent is `parent`, read from `proc` (the kernel's process folder).
std::vector<int> childProcesses(int parent, const std::string& proc = "/proc");

// The account the command line asks for: the value of "--account=ID" or "--account ID" before any
// "--run-test", as typed; nothing when there is none.
std::optional<std::string> accountArgument(const std::vector<std::string>& arguments);

// The account of `accounts` that `id`, from the command line, names; or, in `problem`, what to
// tell the user: an id missing or unknown, with the ids there are.
std::optional<Account> findAccount(std::string_view id, const std::vector<Account>& accounts,
                                   std::string* problem);

// "app.tarnu.Mail" for the default account, "app.tarnu.Mail.Account.<id>" for another.
std::string applicationIdFor(const std::optional<std::string>& account);

struct AccountPaths {
  std::string settingsFile;
  std::string data;
  std::string cache;
  // The folder holding the settings file, which holds nothing else of the program's.
  std::string config;
};

// Where the account `id` keeps its files, under the user's configuration, data and cache folders.
AccountPaths accountPaths(std::string_view configHome, std::string_view dataHome,
                          std::string_view cacheHome, std::string_view id);

// The folder that holds every account's settings folder.
std::string accountsFolder(std::string_view configHome);

// The accounts found under `configHome`, by name: every folder of accountsFolder() whose name is
// an account id and that holds a settings file. An account whose settings name it not is named by
// its id.
std::vector<Account> readAccounts(std::string_view configHome);

// Where the desktop entry of the instance `applicationId` goes in the data folder `dataHome`.
std::string desktopEntryPath(std::string_view dataHome, std::string_view applicationId);

// The account's desktop entry: named "Tarnu Mail – <name>", with the program's icon, starting
// `program` with the account's option and the URLs handed to it. It declares no mailto: handler:
// the desktop hands mail links to the default account's entry, or to the one account the user
// made the default mail program.
std::string accountDesktopEntry(const Account& account, const std::string& program);

}  // namespace tarnu
