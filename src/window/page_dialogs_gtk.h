// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The native dialogs a window shows for its page: alert, confirmation, prompt, the file picker
// and the save dialog of a download. Every one is answered exactly once: by the user, or with the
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
  PageDialogs() = default;
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // Alert, confirmation and prompt of the page, modal for `window`. A prompt also keeps
  // `others` (the program's other windows) from taking input until it is answered.
  void showScriptDialog(GtkWindow* window, WebKitScriptDialog* dialog,
                        const std::vector<GtkWindow*>& others);
  // The page's file input: files only, several exactly when the page allows it.
  void showFilePicker(GtkWindow* window, WebKitFileChooserRequest* request);
  // Where a download goes: a save dialog on the Downloads folder with the suggested name.
  void showSaveDialog(GtkWindow* window, WebKitDownload* download, const std::string& suggested);

  // Answers everything still open negatively and closes it.
  void closeAll();

 private:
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

  std::map<uint64_t, std::unique_ptr<Open>> open_;
  uint64_t nextId_ = 1;
};

}  // namespace tarnu
