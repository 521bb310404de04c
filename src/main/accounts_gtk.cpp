// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/accounts_gtk.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include "main/background.h"
#include "main/install_layout.h"
#include "settings/settings.h"
#include "support/glib_memory.h"
#include "support/modal_gtk.h"

namespace tarnu {

namespace {

constexpr const char* kOpenAccountAction = "open-account";
// How long removing an account waits for the engine's processes to end.
constexpr gint64 kEngineEndSeconds = 5;
constexpr int kFieldWidth = 340;
constexpr const char* kAddTitle = "Add Account";
constexpr const char* kAddExplanation =
    "Another mail server, with its own window, launcher entry, badge and notifications.";
constexpr const char* kNameLabel = "Name";
constexpr const char* kNamePlaceholder = "Work";
constexpr const char* kServerLabel = "Server address";
constexpr const char* kServerPlaceholder = "https://mail.example.com";

std::string configHome() {
  return g_get_user_config_dir();
}

AccountPaths pathsOf(const std::string& id) {
  return accountPaths(g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir(), id);
}

}  // namespace

// The question for a new account. It stays open, with what the user typed, until its answer will
// do or the user cancels.
class Accounts::AddDialog {
 public:
  AddDialog(Accounts& owner, GtkWindow* parent) : owner_(owner) {
    GtkWidget* dialog = newMessageDialog(parent, kAddTitle, kAddExplanation);
    addDialogButton(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    addDialogButton(GTK_DIALOG(dialog), "Add", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    name_ = addDialogField(dialog, "", kFieldWidth, kNameLabel, kNamePlaceholder);
    server_ = addDialogField(dialog, "", kFieldWidth, kServerLabel, kServerPlaceholder);
    dialog_ = GTK_WINDOW(dialog);
    connections_.connect<&AddDialog::onResponse>(dialog, "response", this);
    gtk_window_set_focus(dialog_, GTK_WIDGET(name_));
    gtk_window_present(dialog_);
  }
  ~AddDialog() {
    connections_.disconnectAll();
    if (dialog_) gtk_window_destroy(dialog_);
  }
  AddDialog(const AddDialog&) = delete;
  AddDialog& operator=(const AddDialog&) = delete;

  void present() { gtk_window_present(dialog_); }

 private:
  void onResponse(int response) {
    if (response != GTK_RESPONSE_ACCEPT) {
      owner_.addDialog_.reset();  // this object is gone from here on
      return;
    }
    std::string name = gtk_editable_get_text(name_);
    std::string server = gtk_editable_get_text(server_);
    std::string problem;
    std::optional<Account> added = owner_.create(name, server, &problem);
    if (!added) {
      // The question stays, with what was typed, and says what is wrong.
      g_object_set(dialog_, "secondary-text", problem.c_str(), nullptr);
      return;
    }
    Accounts& owner = owner_;
    owner.addDialog_.reset();  // this object is gone from here on
    owner.refresh();
    owner.changed_();
    owner.launch(added->id);
  }

  Accounts& owner_;
  GtkWindow* dialog_ = nullptr;
  GtkEditable* name_ = nullptr;
  GtkEditable* server_ = nullptr;
  SignalConnections connections_;
};

Accounts::Accounts(GtkApplication* application, std::optional<Account> current,
                   std::function<void()> changed)
    : application_(application), current_(std::move(current)), changed_(std::move(changed)) {
  accounts_ = readAccounts(configHome());
  auto open = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kOpenAccountAction, G_VARIANT_TYPE_STRING));
  connections_.connect<&Accounts::onOpenAccount>(open.get(), "activate", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(open.get()));
}

Accounts::~Accounts() {
  connections_.disconnectAll();
  addDialog_.reset();
}

void Accounts::install(GMenu* applicationMenu) {
  applicationMenu_ = applicationMenu;
  refresh();
}

void Accounts::refresh() {
  accounts_ = readAccounts(configHome());
  if (!applicationMenu_) return;
  // The other accounts stand in a section of their own, before Add Account…; the default account
  // is named by the program's name.
  auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  if (current_) {
    auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new("Tarnu Mail", nullptr));
    g_menu_item_set_action_and_target_value(item.get(), "app.open-account",
                                            g_variant_new_string(""));
    g_menu_append_item(section.get(), item.get());
  }
  for (const Account& account : accounts_) {
    if (current_ && account.id == current_->id) continue;
    auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(account.name.c_str(), nullptr));
    g_menu_item_set_action_and_target_value(item.get(), "app.open-account",
                                            g_variant_new_string(account.id.c_str()));
    g_menu_append_item(section.get(), item.get());
  }
  // The section goes where the last one stood, or before the section that holds Add Account…
  // (the third of the menu).
  constexpr int kAccountsSection = 2;
  if (section_) g_menu_remove(applicationMenu_, kAccountsSection);
  section_.reset();
  if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return;
  section_ = std::move(section);
  g_menu_insert_section(applicationMenu_, kAccountsSection, nullptr, G_MENU_MODEL(section_.get()));
}

std::string Accounts::windowLabel(const std::string& host) const {
  if (current_) return current_->name;
  return accounts_.empty() ? std::string() : host;
}

void Accounts::onOpenAccount(GVariant* id) {
  launch(g_variant_get_string(id, nullptr));
}

void Accounts::launch(const std::string& id) {
  // The instance of the account is started as its launcher would start it; one that runs already
  // takes the start as an activation and comes forward.
  std::vector<std::string> command = {programPath()};
  if (!id.empty()) command.push_back(std::string("--") + kAccountOption + "=" + id);
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ErrorSlot error;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     error.out()))
    g_warning("Could not start the account %s: %s", id.c_str(), error.get()->message);
}

void Accounts::add() {
  if (addDialog_) {
    addDialog_->present();
    return;
  }
  addDialog_ = std::make_unique<AddDialog>(*this, gtk_application_get_active_window(application_));
}

std::optional<Account> Accounts::create(const std::string& name, const std::string& server,
                                        std::string* problem) {
  accounts_ = readAccounts(configHome());
  if (std::optional<std::string> wrong = accountNameProblem(name, accounts_)) {
    *problem = *wrong;
    return std::nullopt;
  }
  if (std::optional<std::string> wrong = accountServerProblem(server)) {
    *problem = *wrong;
    return std::nullopt;
  }
  std::vector<std::string> taken;
  for (const Account& account : accounts_) taken.push_back(account.id);
  GCharPtr trimmed(g_strstrip(g_strdup(name.c_str())));
  Account account{accountIdFor(trimmed.get(), taken), trimmed.get()};
  AccountPaths paths = pathsOf(account.id);
  SettingsStore store(paths.settingsFile, "");
  store.setAccountName(account.name);
  store.setServer(server);
  std::string entryPath = desktopEntryPath(g_get_user_data_dir(), applicationIdFor(account.id));
  std::string entry = accountDesktopEntry(account, programPath());
  GCharPtr folder(g_path_get_dirname(entryPath.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  ErrorSlot error;
  if (SettingsStore(paths.settingsFile, "").accountName() != account.name ||
      !g_file_set_contents(entryPath.c_str(), entry.c_str(), static_cast<gssize>(entry.size()),
                           error.out())) {
    removeTree(paths.config);
    *problem = "The account could not be saved.";
    return std::nullopt;
  }
  return account;
}

void Accounts::remove(std::function<void()> removed) {
  if (!current_) return;
  std::string question = "Remove the account \u201C" + current_->name + "\u201D?";
  ask(gtk_application_get_active_window(application_), question.c_str(),
      "Its windows close, and its settings, cookies and all data that websites kept in it are "
      "deleted, with its launcher entry.",
      {{"Cancel", GTK_RESPONSE_CANCEL}, {"Remove", GTK_RESPONSE_ACCEPT}},
      [removed = std::move(removed)](int response) {
        if (response == GTK_RESPONSE_ACCEPT) removed();
      });
}

void Accounts::removeFiles() {
  if (!current_ || !isAccountId(current_->id)) return;
  // The engine's processes write the account's web data until they have ended, which they do
  // once the program lets go of the engine; its folders go after them.
  gint64 deadline = g_get_monotonic_time() + kEngineEndSeconds * G_USEC_PER_SEC;
  while (!childProcesses(getpid()).empty() && g_get_monotonic_time() < deadline) {
    // The engine tells nothing when its processes are gone: the process table does.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(20 * 1000);
  }
  AccountPaths paths = pathsOf(current_->id);
  std::string applicationId = applicationIdFor(current_->id);
  for (const std::string& path : {paths.config, paths.data, paths.cache,
                                  desktopEntryPath(g_get_user_data_dir(), applicationId),
                                  autostartPath(g_get_user_config_dir(), applicationId)})
    if (!removeTree(path)) g_warning("Could not remove %s", path.c_str());
}

}  // namespace tarnu
