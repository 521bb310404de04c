#pragma once

// The dialog in which the user sees and changes the mail server's address.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnu {

inline constexpr const char* kServerDialogMessage = "Server address";
inline constexpr const char* kServerDialogExplanation =
    "Your Tarnu Mail server. Hosted customers keep the default; if your server moves, enter the "
    "new address.";
inline constexpr const char* kServerDialogPlaceholder = "https://mail.example.com";

// Adds a button to a dialog, named for screen readers by its label.
GtkWidget* addDialogButton(GtkDialog* dialog, const char* label, int response);

// Shows the dialog, modal over `parent` (which may be NULL), with the field holding `current`;
// the `blocked` windows take no input until it is answered. `onSave` gets the field's text when
// the user presses Save; Cancel and closing call nothing. Returns the dialog, which destroys
// itself once answered.
GtkWindow* showServerDialog(GtkWindow* parent, const std::string& current,
                            const std::vector<GtkWindow*>& blocked,
                            std::function<void(const std::string&)> onSave);

}  // namespace tarnu
