// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a mail window needs of the application: the registry of open windows and the settings
// window. Everything of the web engine a window gets from its engine shell instead.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnu {

class MailWindowController;

class WindowHost {
 public:
  virtual GtkApplication* application() = 0;
  // The name of the account the windows show, for their titles; empty while there is only one.
  virtual std::string accountLabel() = 0;
  // The server address dialog.
  virtual void showSettings() = 0;
  // Keeps a pop-up window that a window opened with the others.
  virtual void addWindow(std::shared_ptr<MailWindowController> controller) = 0;
  // Whether closing the window hides it instead, its page running on out of sight.
  virtual bool hidesOnClose(const MailWindowController& controller) = 0;
  // The window is about to close; the host lets go of it.
  virtual void windowWillClose(MailWindowController& controller) = 0;
  // Every other open mail window.
  virtual std::vector<GtkWindow*> otherWindows(const MailWindowController& controller) = 0;
  // Whether it is the first of the open mail windows.
  virtual bool isFirstWindow(const MailWindowController& controller) = 0;

 protected:
  ~WindowHost() = default;
};

}  // namespace tarnu
