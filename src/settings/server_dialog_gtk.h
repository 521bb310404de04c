#pragma once

// The dialog in which the user sees and changes the mail server's address.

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
inline constexpr const char* kServerDialogPlaceholder = "https://mail.example.com";

class ServerDialog {
 public:
  // Shows the dialog, modal over `parent` (which may be NULL), with the field holding `current`;
  // the `blocked` windows take no input until it is answered. `onSave` gets the field's text when
  // the user presses Save; Cancel and closing call nothing.
  ServerDialog(GtkWindow* parent, const std::string& current,
               const std::vector<GtkWindow*>& blocked,
               std::function<void(const std::string&)> onSave);
  ~ServerDialog();
  ServerDialog(const ServerDialog&) = delete;
  ServerDialog& operator=(const ServerDialog&) = delete;

  // Whether the dialog is still waiting for an answer.
  bool isOpen() const { return dialog_ != nullptr; }
  void present();

 private:
  void onResponse(int response);
  void close();

  GtkWindow* dialog_ = nullptr;
  GtkEditable* field_ = nullptr;
  WindowBlock block_;
  std::function<void(const std::string&)> onSave_;
  SignalConnections connections_;
};

}  // namespace tarnu
