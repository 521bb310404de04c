// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Preferences window: every setting but the server address, in groups (appearance and zoom,
// sites kept in the window, spelling, notifications, running in the background, the default mail
// program). Each change applies at once and is stored as it is made, one key at a time, through
// the settings, which tell everyone who observes them; the window shows changes made elsewhere
// (a zoom key, an edited file) as they come.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/i18n.h"
#include "support/signals.h"

namespace tarnu {

inline constexpr const char* kPreferencesTitle = N_("Preferences");

inline constexpr const char* kAppearanceGroup = N_("Appearance");
inline constexpr const char* kStyleChoice = N_("Style");
inline constexpr const char* kZoomChoice = N_("Zoom");
inline constexpr const char* kZoomExplanation = N_("The size of every page, in percent.");
inline constexpr const char* kSitesGroup = N_("Sites");
inline constexpr const char* kAllowedSitesLabel =
    N_("Also keep these sites in the window, for example your sign-in page");
inline constexpr const char* kAllowedSitesPlaceholder =
    "https://login.example.com; https://sso.example.com";
inline constexpr const char* kSpellingGroup = N_("Spelling");
inline constexpr const char* kSpellingExplanation = N_(
    "Spelling is checked as you type, in the languages ticked. Until you choose, the languages of "
    "your locale are used.");
inline constexpr const char* kNoDictionaries =
    N_("No spelling dictionaries are installed. Debian offers them as hunspell-en-us, "
       "hunspell-de-de and so on.");
inline constexpr const char* kNotificationsGroup = N_("Notifications");
inline constexpr const char* kNotificationsChoice = N_("Show notifications");
inline constexpr const char* kNotificationsExplanation =
    N_("New mail and other notices of the web client, and finished downloads.");
inline constexpr const char* kBackgroundGroup = N_("Background");
inline constexpr const char* kBackgroundChoice = N_("Run in the background");
inline constexpr const char* kBackgroundExplanation = N_(
    "Closing the window keeps Tarnu Mail running out of sight, so that notifications of new mail "
    "keep arriving. Quit ends it.");
inline constexpr const char* kStartAtLoginChoice = N_("Start at login");
inline constexpr const char* kStartAtLoginExplanation = N_("Starts Tarnu Mail out of sight.");
inline constexpr const char* kWebClientGroup = N_("Web Client");
inline constexpr const char* kWebClientChoice = N_("Web client");
inline constexpr const char* kWebClientExplanation =
    N_("Whose compose screen, inbox count and titles the windows follow.");
inline constexpr const char* kAutomaticClientChoice = N_("Recognised by its page");
inline constexpr const char* kMailtoHandlerChoice = N_("Registered for mail links");
inline constexpr const char* kNoMailtoHandler = N_("None");
inline constexpr const char* kForgetMailtoHandler = N_("Forget");
inline constexpr const char* kMailProgramGroup = N_("Default Mail Program");
inline constexpr const char* kIsDefaultMailProgram = N_("Tarnu Mail is your default mail program.");
inline constexpr const char* kIsNotDefaultMailProgram =
    N_("Tarnu Mail is not your default mail program.");
inline constexpr const char* kCannotBeDefaultMailProgram = N_(
    "Tarnu Mail cannot be your default mail program: the desktop does not know it as an installed "
    "program.");
inline constexpr const char* kMakeDefaultMailProgram =
    N_("Make Tarnu Mail the Default Mail Program");

enum class MailProgramStatus { Default, NotDefault, Unavailable };

// What the window needs that lives above the settings.
struct PreferencesHooks {
  // The application's stateful action that holds the appearance ("app.appearance"), and its
  // choices: each one's title and the value it sets.
  std::string appearanceAction;
  std::vector<std::pair<std::string, std::string>> appearanceChoices;
  // The installed spelling dictionaries, and the languages checked while the settings leave it
  // to the locale.
  std::vector<std::string> dictionaries;
  std::vector<std::string> localeLanguages;
  // Whether the program starts at login, and carrying out a choice of running in the background
  // and starting at login.
  std::function<bool()> startsAtLogin;
  std::function<void(bool background, bool startAtLogin)> runInBackground;
  // Whether Tarnu Mail is the default mail program, and making it so; both answer the status.
  std::function<MailProgramStatus()> mailProgramStatus;
  std::function<MailProgramStatus()> makeDefaultMailProgram;
};

class PreferencesWindow {
 public:
  // Shows the window, transient for `parent` (which may be NULL).
  PreferencesWindow(GtkApplication* application, GtkWindow* parent, Settings& settings,
                    PreferencesHooks hooks);
  ~PreferencesWindow();
  PreferencesWindow(const PreferencesWindow&) = delete;
  PreferencesWindow& operator=(const PreferencesWindow&) = delete;

  // Whether the window is there: shown, or hidden since it was closed. It goes with the
  // application.
  bool isOpen() const { return window_ != nullptr; }
  GtkWindow* window() const { return window_; }
  // Brings the window forward, in front of `parent`, and shows the default mail program's status
  // anew.
  void present(GtkWindow* parent);

 private:
  GtkWidget* addGroup(const char* title, const char* explanation = nullptr);
  void addRow(GtkWidget* list, const char* title, const char* explanation, GtkWidget* control);
  void buildAppearance();
  void buildSites();
  void buildSpelling();
  void buildNotifications();
  void buildBackground();
  void buildMailProgram();
  void buildWebClient();
  void onClientChosen(GParamSpec*);
  void onForgetHandlerClicked();
  // Sets every control to what the settings hold; nothing is stored meanwhile.
  void showSettings(const SettingsChange& change);
  void showMailProgramStatus(MailProgramStatus status);
  std::vector<std::string> checkedLanguages() const;

  void onZoomChanged();
  void onAllowedSitesDone();
  void onLanguageToggled();
  void onNotificationsSwitched(GParamSpec*);
  void onBackgroundSwitched(GParamSpec*);
  void onStartAtLoginSwitched(GParamSpec*);
  // Carries out what the two background switches say.
  void runInBackground();
  void onMakeDefaultClicked();
  bool onCloseRequest();
  void onDestroy();

  Settings& settings_;
  PreferencesHooks hooks_;
  GtkWindow* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  GtkSpinButton* zoom_ = nullptr;
  GtkEditable* allowedSites_ = nullptr;
  GtkEventControllerFocus* allowedSitesFocus_ = nullptr;
  std::vector<std::pair<std::string, GtkCheckButton*>> languages_;
  GtkSwitch* notifications_ = nullptr;
  GtkSwitch* background_ = nullptr;
  GtkSwitch* startAtLogin_ = nullptr;
  GtkLabel* mailProgramStatus_ = nullptr;
  GtkWidget* makeDefault_ = nullptr;
  // Set while the controls are set from the settings, so that their handlers store nothing.
  bool showing_ = false;
  // Set while a background choice is carried out, which stores its settings one at a time: the
  // switches show the result once it is complete.
  bool runningInBackground_ = false;
  GtkDropDown* client_ = nullptr;
  GtkLabel* mailtoHandler_ = nullptr;
  GtkWidget* forgetHandler_ = nullptr;
  Settings::Observation observation_;
  SignalConnections connections_;
};

}  // namespace tarnu
