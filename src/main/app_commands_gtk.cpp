// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/app_commands_gtk.h"

#include <string>
#include <vector>

#include "engine/dictionaries_gtk.h"
#include "engine/spell_checking.h"
#include "main/commands.h"
#include "main/launch.h"
#include "main/mail_program_gtk.h"
#include "main/shortcuts_window_gtk.h"
#include "navigation/navigation_gtk.h"
#include "support/i18n.h"
#include "support/launch_constants.h"
#include "support/modal_gtk.h"
#include "window/command_actions_gtk.h"

namespace tarnu {

namespace {

constexpr const char* kDevelopers = N_("The Tarnu Mail developers");
// Translators: the About window's copyright line.
constexpr const char* kCopyright = N_("\u00a9 2026 The Tarnu Mail developers");

// The text field that has the keyboard focus in the active window, if one has.
GtkWidget* focusedTextField(GtkApplication* application) {
  GtkWindow* window = gtk_application_get_active_window(application);
  for (GtkWidget* widget = window ? gtk_window_get_focus(window) : nullptr; widget;
       widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_EDITABLE(widget)) return widget;
    if (WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  }
  return nullptr;
}

}  // namespace

AppCommands::AppCommands(GtkApplication* application, EngineShell& engine, WindowRegistry& windows,
                         BackgroundRunning& backgroundRunning, Accounts& accounts,
                         std::function<void()> removeAccount)
    : application_(application),
      engine_(engine),
      windows_(windows),
      backgroundRunning_(backgroundRunning),
      accounts_(accounts),
      removeAccount_(std::move(removeAccount)) {}

AppCommands::~AppCommands() {
  preferences_.reset();
  connections_.disconnectAll();
  if (appearance_) g_action_map_remove_action(G_ACTION_MAP(application_), appearanceMenu().name);
  if (about_) g_object_remove_weak_pointer(G_OBJECT(about_), reinterpret_cast<gpointer*>(&about_));
}

void AppCommands::install() {
  static constexpr CommandHandler kApplicationCommands[] = {
      {Command::About, runs<&AppCommands::showAbout>()},
      {Command::Settings, runs<&AppCommands::showSettings>()},
      {Command::Preferences, runs<&AppCommands::showPreferences>()},
      {Command::MakeDefaultMailProgram, runs<&AppCommands::becomeDefaultMailProgram>()},
      {Command::SignOut, runs<&AppCommands::signOut>()},
      {Command::AddAccount, runs<&AppCommands::addAccount>()},
      {Command::RemoveAccount, runs<&AppCommands::removeAccount>()},
      {Command::Hide, runs<&AppCommands::hide>()},
      // There are no other programs' windows to hide on this desktop.
      {Command::HideOthers, kUnavailable},
      {Command::ShowAll, runs<&AppCommands::showAll>()},
      {Command::Quit, runs<&AppCommands::quit>()},
      {Command::Compose, runs<&AppCommands::compose>()},
      {Command::CloseWindow, runs<&AppCommands::closeWindow>()},
      {Command::Undo, runs<&AppCommands::undo>()},
      {Command::Redo, runs<&AppCommands::redo>()},
      {Command::Cut, runs<&AppCommands::cut>()},
      {Command::Copy, runs<&AppCommands::copy>()},
      {Command::Paste, runs<&AppCommands::paste>()},
      {Command::SelectAll, runs<&AppCommands::selectAll>()},
      {Command::ZoomReset, runs<&AppCommands::zoomReset>()},
      {Command::ZoomIn, runs<&AppCommands::zoomIn>()},
      {Command::ZoomOut, runs<&AppCommands::zoomOut>()},
      {Command::FullScreen, runs<&AppCommands::toggleFullScreen>()},
      {Command::Minimize, runs<&AppCommands::minimize>()},
      {Command::ZoomWindow, runs<&AppCommands::toggleMaximized>()},
      {Command::ContactSupport, runs<&AppCommands::contactSupport>()},
      {Command::KeyboardShortcuts, runs<&AppCommands::showKeyboardShortcuts>()},
  };
  static_assert(handlesExactly(kApplicationCommands, CommandScope::Application),
                "every application command needs exactly one handler");
  addCommandActions(G_ACTION_MAP(application_), kApplicationCommands, this);
  // The default account cannot be removed, only signed out of; its menu leaves the item out.
  if (accounts_.isDefault()) {
    GAction* remove = g_action_map_lookup_action(G_ACTION_MAP(application_),
                                                 commandRow(Command::RemoveAccount).name);
    if (remove) g_simple_action_set_enabled(G_SIMPLE_ACTION(remove), FALSE);
  }
  installAppearanceChoice();
}

void AppCommands::installAppearanceChoice() {
  Settings* settings = &engine_.settings();
  auto stateOf = [settings] {
    return g_variant_new_string(appearanceName(settings->appearance()).data());
  };
  appearance_ = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new_stateful(appearanceMenu().name, G_VARIANT_TYPE_STRING, stateOf()));
  connections_.connect<&AppCommands::onAppearanceChosen>(appearance_.get(), "change-state", this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(appearance_.get()));
  // The menu shows what the settings hold, also after the file was edited elsewhere.
  appearanceObservation_ = settings->observe([this, stateOf](const SettingsChange& change) {
    if (change.appearance) g_simple_action_set_state(appearance_.get(), stateOf());
  });
}

void AppCommands::onAppearanceChosen(GVariant* value) {
  // The action is on the session bus too, where anyone may ask for any text: only the names of
  // the appearances are taken.
  std::optional<Appearance> chosen = appearanceNamed(g_variant_get_string(value, nullptr));
  if (chosen) engine_.settings().setAppearance(*chosen);
}

void AppCommands::addAccount() {
  accounts_.add();
}

void AppCommands::removeAccount() {
  accounts_.remove([this] { windows_.askEveryWindow(removeAccount_); });
}

std::string AppCommands::desktopId() const {
  return std::string(g_application_get_application_id(G_APPLICATION(application_))) + ".desktop";
}

void AppCommands::showSettings() {
  if (settingsDialog_ && settingsDialog_->isOpen()) {
    settingsDialog_->present();
    return;
  }
  // The dialog blocks the whole program until it is answered.
  std::vector<GtkWindow*> blocked;
  for (const std::shared_ptr<MailWindowController>& controller : windows_.windows())
    if (GtkWindow* window = controller->window()) blocked.push_back(window);
  if (preferences_ && preferences_->isOpen()) blocked.push_back(preferences_->window());
  settingsDialog_ = std::make_unique<SettingsDialog>(
      gtk_application_get_active_window(application_), engine_.settings().server(), blocked,
      [this](const std::string& typed) { saveServer(typed); });
}

void AppCommands::saveServer(const std::string& typed) {
  std::string server = normalise(typed);
  // An empty address keeps the one there is; Save with any other sends every window to the
  // server's home route, also when the address is the same.
  if (server.empty()) return;
  engine_.settings().setServer(server);
  windows_.sendAllHome();
}

void AppCommands::showPreferences() {
  // The window stands in front of the mail window it was asked from.
  std::shared_ptr<MailWindowController> controller = windows_.activeOrFirst();
  GtkWindow* parent = controller ? controller->window() : nullptr;
  if (preferences_ && preferences_->isOpen()) {
    preferences_->present(parent);
    return;
  }
  PreferencesHooks hooks;
  hooks.appearanceAction = std::string("app.") + appearanceMenu().name;
  for (const ChoiceItem& item : appearanceMenu().items)
    hooks.appearanceChoices.emplace_back(std::string(item.title), std::string(item.value));
  hooks.dictionaries = installedDictionaries();
  std::vector<std::string> localeNames;
  for (const char* const* name = g_get_language_names(); *name; ++name)
    localeNames.emplace_back(*name);
  hooks.localeLanguages = spellCheckingLanguages(localeNames);
  hooks.startsAtLogin = [this] { return backgroundRunning_.startsAtLogin(); };
  hooks.runInBackground = [this](bool background, bool startAtLogin) {
    backgroundRunning_.apply(background, startAtLogin);
  };
  hooks.mailProgramStatus = [this] { return mailProgramStatus(desktopId()); };
  hooks.makeDefaultMailProgram = [this] { return makeDefaultMailProgram(desktopId()); };
  preferences_ = std::make_unique<PreferencesWindow>(application_, parent, engine_.settings(),
                                                     std::move(hooks));
}

void AppCommands::showAbout() {
  // The dialog stands in front of the mail window it was asked from; it is never its own parent,
  // which it would be taken for once it belongs to the application and is the active window.
  std::shared_ptr<MailWindowController> controller = windows_.activeOrFirst();
  GtkWindow* parent = controller ? controller->window() : nullptr;
  if (about_) {
    gtk_window_set_transient_for(about_, parent);
    gtk_window_present(about_);
    return;
  }
  const char* authors[] = {_(kDevelopers), nullptr};
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, "Tarnu Mail");
  gtk_about_dialog_set_version(dialog, launchConstants().appVersion.c_str());
  gtk_about_dialog_set_logo_icon_name(dialog, std::string(kApplicationId).c_str());
  gtk_about_dialog_set_comments(dialog,
                                _("Your mail server's web client, at home on the desktop."));
  gtk_about_dialog_set_copyright(dialog, _(kCopyright));
  gtk_about_dialog_set_authors(dialog, authors);
  // "version 3 or later": the GNU General Public License, GPL-3.0-or-later.
  gtk_about_dialog_set_license_type(dialog, GTK_LICENSE_GPL_3_0);
  gtk_about_dialog_set_website(dialog, kWebsite);
  gtk_about_dialog_set_website_label(dialog, _("Website"));
  // Translators: your names, one a line, as the About window credits the translation; GNOME's
  // programs all ask for it so.
  const char* translators = _("translator-credits");
  if (std::string_view(translators) != "translator-credits")
    gtk_about_dialog_set_translator_credits(dialog, translators);
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  gtk_window_set_application(GTK_WINDOW(about), application_);
  // One About dialog at a time: asked for again, the open one comes forward.
  about_ = GTK_WINDOW(about);
  g_object_add_weak_pointer(G_OBJECT(about), reinterpret_cast<gpointer*>(&about_));
  gtk_window_present(about_);
}

void AppCommands::becomeDefaultMailProgram() {
  // Where the desktop does not know the program, the Preferences window says why it cannot be
  // done.
  if (makeDefaultMailProgram(desktopId()) == MailProgramStatus::Unavailable) showPreferences();
}

void AppCommands::signOut() {
  ask(gtk_application_get_active_window(application_), _("Sign out and clear all data?"),
      _("You are signed out of your mail server, and every cookie and all data that websites kept "
        "in Tarnu Mail are removed."),
      {{_("Cancel"), GTK_RESPONSE_CANCEL}, {_("Sign Out"), GTK_RESPONSE_ACCEPT}},
      [this](int response) {
        if (response != GTK_RESPONSE_ACCEPT) return;
        windows_.askEveryWindow([this] {
          engine_.clearWebData([this] {
            for (const std::shared_ptr<MailWindowController>& controller : windows_.windows())
              controller->loadHome("/");
          });
        });
      });
}

void AppCommands::hide() {
  for (const auto& controller : windows_.windows())
    if (GtkWindow* window = controller->window()) gtk_window_minimize(window);
}

void AppCommands::showAll() {
  for (const auto& controller : windows_.windows()) controller->showWindow();
}

void AppCommands::quit() {
  // Every page may keep what the user typed; Quit stops at the first the user keeps.
  windows_.askEveryWindow(
      [application = application_] { g_application_quit(G_APPLICATION(application)); });
}

void AppCommands::compose() {
  // A new message is the compose screen of a mailto: link with nothing in it.
  if (std::shared_ptr<MailWindowController> controller = windows_.activeOrFirst())
    controller->compose("mailto:");
}

void AppCommands::closeWindow() {
  if (GtkWindow* active = gtk_application_get_active_window(application_)) gtk_window_close(active);
}

void AppCommands::editFocused(const char* webCommand, const char* textAction) {
  // A text field of the program's own (the server dialog's, say) takes the command; otherwise the
  // active mail window's page does. While a menu is open the page has lent its focus to the menu
  // bar, so the page is found through its window, not through the focus.
  if (GtkWidget* field = focusedTextField(application_)) {
    gtk_widget_activate_action(field, textAction, nullptr);
  } else if (std::shared_ptr<MailWindowController> controller = windows_.activeController()) {
    webkit_web_view_execute_editing_command(controller->web(), webCommand);
  }
}

void AppCommands::undo() {
  editFocused(WEBKIT_EDITING_COMMAND_UNDO, "text.undo");
}

void AppCommands::redo() {
  editFocused(WEBKIT_EDITING_COMMAND_REDO, "text.redo");
}

void AppCommands::cut() {
  editFocused(WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut");
}

void AppCommands::copy() {
  editFocused(WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy");
}

void AppCommands::paste() {
  editFocused(WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste");
}

void AppCommands::selectAll() {
  editFocused(WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all");
}

// Every window follows the zoom in the settings.

void AppCommands::zoomReset() {
  engine_.settings().setZoom(kZoomReset);
}

void AppCommands::zoomIn() {
  engine_.settings().setZoom(zoomedIn(engine_.settings().zoom()));
}

void AppCommands::zoomOut() {
  engine_.settings().setZoom(zoomedOut(engine_.settings().zoom()));
}

void AppCommands::toggleFullScreen() {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return;
  if (gtk_window_is_fullscreen(active)) {
    gtk_window_unfullscreen(active);
  } else {
    gtk_window_fullscreen(active);
  }
}

void AppCommands::minimize() {
  if (GtkWindow* active = gtk_application_get_active_window(application_))
    gtk_window_minimize(active);
}

void AppCommands::toggleMaximized() {
  GtkWindow* active = gtk_application_get_active_window(application_);
  if (!active) return;
  if (gtk_window_is_maximized(active)) {
    gtk_window_unmaximize(active);
  } else {
    gtk_window_maximize(active);
  }
}

void AppCommands::contactSupport() {
  openElsewhere(supportUrl(TARNU_SUPPORT_ADDRESS));
}

void AppCommands::showKeyboardShortcuts() {
  showShortcutsWindow(application_, gtk_application_get_active_window(application_));
}

}  // namespace tarnu
