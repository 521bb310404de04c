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

#include "main/gobject_ptr.h"
#include "window/page_dialog_rules.h"

namespace tarnu {

class PageDialogs : public std::enable_shared_from_this<PageDialogs> {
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
  struct Open {
    GObjectPtr<GObject> dialog;  // a GtkWindow or a GtkNativeDialog
    Answer answer;
    GtkEditable* field = nullptr;
    std::vector<std::unique_ptr<GWeakPtr<GtkWindow>>> blocked;
  };

  void track(GObject* dialog, Answer answer, GtkEditable* field = nullptr,
             const std::vector<GtkWindow*>& blocked = {});
  void finish(uint64_t id, DialogButton button);
  static void close(Open& open);

  std::map<uint64_t, Open> open_;
  uint64_t nextId_ = 1;
};

}  // namespace tarnu
