// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accounts as the user meets them: the application menu lists the other accounts (choosing
// one starts it or brings it forward), "Add Account…" asks for a name and a server address and
// opens the new account, and "Remove Account…", in an account's own menu, deletes it.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/accounts.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class Accounts {
 public:
  // `current` is the account this instance shows, nothing for the default one; `changed` runs
  // when an account was added here.
  Accounts(GtkApplication* application, std::optional<Account> current,
           std::function<void()> changed);
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // Lists the other accounts in `applicationMenu`.
  void install(GMenu* applicationMenu);
  // The account's name for the windows' titles; empty while the default account is the only one.
  // `host` names the default account.
  std::string windowLabel(const std::string& host) const;
  bool isDefault() const { return !current_; }

  // Add Account…: asks for the name and the server address, then creates and opens the account.
  void add();
  // Remove Account…: asks, then `removed` closes this instance, which deletes the account's files
  // as it ends (removeFiles).
  void remove(std::function<void()> removed);
  // Deletes the files of this instance's account: its folders, desktop entry and autostart entry.
  void removeFiles();

 private:
  class AddDialog;

  void refresh();
  void onOpenAccount(GVariant* id);
  // Starts the account `id` (the default one for ""), or brings it forward where it runs.
  void launch(const std::string& id);
  // Creates the account's files; returns the account, or nothing when they could not be written.
  std::optional<Account> create(const std::string& name, const std::string& server,
                                std::string* problem);

  GtkApplication* application_;
  std::optional<Account> current_;
  std::function<void()> changed_;
  std::vector<Account> accounts_;
  GMenu* applicationMenu_ = nullptr;
  GObjectPtr<GMenu> section_;
  std::unique_ptr<AddDialog> addDialog_;
  SignalConnections connections_;
};

}  // namespace tarnu
