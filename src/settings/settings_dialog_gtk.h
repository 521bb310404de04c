// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server dialog: the mail server's address, with a warning while the address would send
// passwords unencrypted. Every other setting is in the Preferences window.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/i18n.h"
#include "support/modal_gtk.h"
#include "support/signals.h"

namespace tarnu {

// The dialog's texts, in English; the dialog shows them in the user's language.
inline constexpr const char* kServerDialogMessage = N_("Server address");
inline constexpr const char* kServerDialogExplanation =
    N_("Your Tarnu Mail server. Hosted customers keep the default; if your server moves, enter the "
       "new address.");
inline constexpr const char* kUnencryptedWarning =
    N_("Passwords are sent unencrypted to this address. Use https:// if the server offers it.");
inline constexpr const char* kServerDialogPlaceholder = "https://mail.example.com";

class SettingsDialog {
 public:
  // Shows the dialog, modal over `parent` (which may be NULL), holding `server`; the `blocked`
  // windows take no input until it is answered. `onSave` gets the address as typed when the user
  // presses Save; Cancel and closing call nothing.
  SettingsDialog(GtkWindow* parent, const std::string& server,
                 const std::vector<GtkWindow*>& blocked,
                 std::function<void(const std::string& typed)> onSave);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // Whether the dialog is still waiting for an answer.
  bool isOpen() const { return dialog_ != nullptr; }
  void present();

 private:
  void onResponse(int response);
  void onServerChanged();
  void close();

  GtkWindow* dialog_ = nullptr;
  GtkEditable* field_ = nullptr;
  GtkWidget* unencrypted_ = nullptr;
  WindowBlock block_;
  std::function<void(const std::string&)> onSave_;
  SignalConnections connections_;
};

}  // namespace tarnu
