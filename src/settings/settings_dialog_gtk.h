// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings dialog: the mail server's address, running in the background and starting at
// login, and whether Tarnu Mail is the desktop's default mail program.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/modal_gtk.h"
#include "support/signals.h"

namespace tarnu {

inline constexpr const char* kServerDialogMessage = "Server address";
inline constexpr const char* kServerDialogExplanation =
    "Your Tarnu Mail server. Hosted customers keep the default; if your server moves, enter the "
    "new address.";
inline constexpr const char* kUnencryptedWarning =
    "Passwords are sent unencrypted to this address. Use https:// if the server offers it.";
inline constexpr const char* kServerDialogPlaceholder = "https://mail.example.com";
inline constexpr const char* kAllowedSitesLabel =
    "Also keep these sites in the window, for example your sign-in page";
inline constexpr const char* kAllowedSitesPlaceholder =
    "https://login.example.com; https://sso.example.com";
inline constexpr const char* kBackgroundChoice = "Run in the background";
inline constexpr const char* kBackgroundExplanation =
    "Closing the window keeps Tarnu Mail running out of sight, so that notifications of new mail "
    "keep arriving. Quit ends it.";
inline constexpr const char* kStartAtLoginChoice = "Start at login";
inline constexpr const char* kIsDefaultMailProgram = "Tarnu Mail is your default mail program.";
inline constexpr const char* kIsNotDefaultMailProgram =
    "Tarnu Mail is not your default mail program.";
inline constexpr const char* kCannotBeDefaultMailProgram =
    "Tarnu Mail cannot be your default mail program: the desktop does not know it as an installed "
    "program.";
inline constexpr const char* kMakeDefaultMailProgram = "Make Tarnu Mail the Default Mail Program";

enum class MailProgramStatus { Default, NotDefault, Unavailable };

struct SettingsChoices {
  std::string server;   // as typed
  std::string allowed;  // as typed: origins separated by ";"
  bool background = false;
  bool startAtLogin = false;
};

class SettingsDialog {
 public:
  // Shows the dialog, modal over `parent` (which may be NULL), holding `current`; the `blocked`
  // windows take no input until it is answered. `onSave` gets the choices when the user presses
  // Save; Cancel and closing call nothing. `makeDefault`, offered while Tarnu Mail is not the
  // default mail program, makes it so at once and answers the status it leaves.
  SettingsDialog(GtkWindow* parent, const SettingsChoices& current, MailProgramStatus status,
                 const std::vector<GtkWindow*>& blocked,
                 std::function<void(const SettingsChoices&)> onSave,
                 std::function<MailProgramStatus()> makeDefault);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // Whether the dialog is still waiting for an answer.
  bool isOpen() const { return dialog_ != nullptr; }
  void present();

 private:
  void onResponse(int response);
  void onBackgroundToggled();
  void onServerChanged();
  void onMakeDefaultClicked();
  void showMailProgramStatus(MailProgramStatus status);
  void close();

  GtkWindow* dialog_ = nullptr;
  GtkEditable* field_ = nullptr;
  GtkWidget* unencrypted_ = nullptr;
  GtkEditable* allowed_ = nullptr;
  GtkCheckButton* background_ = nullptr;
  GtkCheckButton* startAtLogin_ = nullptr;
  GtkLabel* mailProgramStatus_ = nullptr;
  GtkWidget* makeDefault_ = nullptr;
  WindowBlock block_;
  std::function<void(const SettingsChoices&)> onSave_;
  std::function<MailProgramStatus()> makeDefaultNow_;
  SignalConnections connections_;
};

}  // namespace tarnu
