// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Nothing the user typed is lost without a question when a window's page goes away (the window
// closes, the program quits, the user signs out or removes the account). The page is asked first,
// as the engine asks it before it is left: one with a beforeunload handler puts its own question.
// Where the page asks nothing but holds text the user typed since it loaded (a compose screen
// that saves drafts only now and then), the program asks itself. A page that crashed or stopped
// answering does not hold the window.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

#include "support/callbacks.h"
#include "support/signals.h"
#include "window/page_dialogs_gtk.h"

namespace tarnu {

inline constexpr const char* kDiscardQuestion = "Discard what you typed?";
inline constexpr const char* kDiscardExplanation =
    "This page holds text you typed that has not been sent or saved. It is lost if the page "
    "closes.";
inline constexpr const char* kKeepEditingLabel = "Keep Editing";
inline constexpr const char* kDiscardLabel = "Discard";

class PageClosing {
 public:
  // `pageClosed` runs when the page closes its window itself (window.close()); questions are
  // modal for the window that `window` gives.
  PageClosing(WebKitWebView* web, PageDialogs& dialogs, std::function<GtkWindow*()> window,
              std::function<void()> pageClosed);
  ~PageClosing();
  PageClosing(const PageClosing&) = delete;
  PageClosing& operator=(const PageClosing&) = delete;

  // Asks whether the page may go: `answer(true)` once it may, `answer(false)` when the user
  // keeps it. An earlier question still waiting is answered false.
  void ask(std::function<void(bool)> answer);

 private:
  void onClose();
  void checkEdits();
  void askAboutEdits();
  void finish(bool mayGo);
  // A page that has not answered within the time stopped answering: it may go, unless it is
  // showing its question.
  void onNoAnswer();

  WebKitWebView* web_;
  PageDialogs& dialogs_;
  std::function<GtkWindow*()> window_;
  std::function<void()> pageClosed_;
  std::function<void(bool)> answer_;
  unsigned questionsBefore_ = 0;
  Timer noAnswer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SignalConnections connections_;
};

}  // namespace tarnu
