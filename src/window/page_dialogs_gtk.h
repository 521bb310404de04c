// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The native dialogs a window shows for its page: alert, confirmation, prompt and the file picker,
// asked by the page's web view. Every one is answered exactly once: by the user, or with the
// negative answer when the window goes away while it is open.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/modal_gtk.h"
#include "support/signals.h"
#include "window/page_dialog_rules.h"

namespace tarnu {

class PageDialogs {
 public:
  // The dialogs are modal for the window that `window` gives (nothing once it has closed); a
  // prompt also keeps the windows that `others` gives (the program's other windows) from taking
  // input until it is answered.
  PageDialogs(WebKitWebView* web, std::function<GtkWindow*()> window,
              std::function<std::vector<GtkWindow*>()> others);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // Answers everything still open negatively and closes it.
  void closeAll();
  bool anyOpen() const { return !open_.empty(); }
  // How many times the page has asked before it is left (its beforeunload question).
  unsigned beforeUnloadQuestions() const { return beforeUnloadQuestions_; }
  // Runs `answered` with the user's answer to each beforeunload question: true for Leave Page.
  void onBeforeUnloadAnswered(std::function<void(bool leave)> answered) {
    beforeUnloadAnswered_ = std::move(answered);
  }

 private:
  // Alert, confirmation and prompt of the page.
  bool onScriptDialog(WebKitScriptDialog* dialog);
  // The page's file input: files only, several exactly when the page allows it.
  bool onFileChooser(WebKitFileChooserRequest* request);

  using Answer = std::function<void(DialogButton button, const std::string& text)>;

  // One dialog that waits for its answer.
  class Open {
   public:
    Open(PageDialogs& owner, uint64_t id, GObject* dialog, Answer answer, GtkEditable* field,
         const std::vector<GtkWindow*>& blocked);
    ~Open();
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

    // Gives the answer for `button`, then closes the dialog.
    void answer(DialogButton button);

   private:
    void onResponse(int response);

    PageDialogs& owner_;
    uint64_t id_;
    GObjectPtr<GObject> dialog_;  // a GtkWindow or a GtkNativeDialog
    Answer answer_;
    GtkEditable* field_;
    WindowBlock block_;
    SignalConnections connections_;
  };

  void track(GObject* dialog, Answer answer, GtkEditable* field = nullptr,
             const std::vector<GtkWindow*>& blocked = {});
  void finish(uint64_t id, DialogButton button);

  std::function<GtkWindow*()> window_;
  std::function<std::vector<GtkWindow*>()> others_;
  std::map<uint64_t, std::unique_ptr<Open>> open_;
  uint64_t nextId_ = 1;
  unsigned beforeUnloadQuestions_ = 0;
  std::function<void(bool leave)> beforeUnloadAnswered_;
  SignalConnections connections_;
};

}  // namespace tarnu
