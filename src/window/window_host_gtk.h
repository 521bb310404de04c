// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a mail window needs of the application: the window reaches the rest of the program only
// through this.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnu {

class MailWindowController;
class TestRun;

class WindowHost {
 public:
  virtual GtkApplication* application() = 0;
  // The network session every first window is built on; pop-ups share their opener's.
  virtual WebKitNetworkSession* networkSession() = 0;
  // Hands a URL from a page to the desktop's default handler, if its scheme may be handed on.
  virtual void openElsewhere(const std::string& url) = 0;
  // The server address dialog.
  virtual void showSettings() = 0;
  // Raises a desktop notification; a click on it opens `link`, a route, in the first window.
  virtual void notify(const std::string& title, const std::string& body,
                      const std::optional<std::string>& link) = 0;
  // Raises a notification of the standard Web Notification API; `present` brings the window of
  // the page that raised it forward.
  virtual void showWebNotification(WebKitNotification* notification,
                                   std::function<void()> present) = 0;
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
  // The scripted test run, or NULL outside one.
  virtual TestRun* testRun() = 0;

 protected:
  ~WindowHost() = default;
};

}  // namespace tarnu
