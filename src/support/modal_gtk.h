// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces every modal question of the program is built from: a message dialog with labelled
// buttons and an optional text field, and a block that keeps other windows from taking input
// while the question is open.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/gobject_ptr.h"

namespace tarnu {

// A modal message dialog over `parent` (which may be NULL) with `message` as its text and
// `secondary`, when given, below it. It has no buttons yet.
GtkWidget* newMessageDialog(GtkWindow* parent, const char* message,
                            const char* secondary = nullptr);

// Adds a button to a dialog, named for screen readers by its label.
GtkWidget* addDialogButton(GtkDialog* dialog, const char* label, int response);

// Adds a one-line text field holding `text` under the dialog's message; Enter in it presses the
// default button. `accessibleLabel` names it for screen readers.
GtkEditable* addDialogField(GtkWidget* dialog, const std::string& text, int width,
                            const char* accessibleLabel, const char* placeholder = nullptr);

// Asks a question in a modal message dialog over `parent` with the buttons given (label and
// response each, in order, the last one the default); `answer` gets the response once, and the
// dialog goes away.
struct QuestionButton {
  const char* label;
  int response;
};
void ask(GtkWindow* parent, const char* message, const char* secondary,
         const std::vector<QuestionButton>& buttons, std::function<void(int response)> answer);

// Makes windows insensitive for as long as it lives, and sensitive again afterwards; a window
// that has gone in the meantime is skipped.
class WindowBlock {
 public:
  WindowBlock() = default;
  explicit WindowBlock(const std::vector<GtkWindow*>& windows);
  ~WindowBlock() { release(); }
  WindowBlock(WindowBlock&&) = default;
  WindowBlock& operator=(WindowBlock&& other) noexcept {
    release();
    windows_ = std::move(other.windows_);
    return *this;
  }

  void release();

 private:
  std::vector<std::unique_ptr<GWeakPtr<GtkWindow>>> windows_;
};

}  // namespace tarnu
