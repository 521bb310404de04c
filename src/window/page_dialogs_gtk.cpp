// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_dialogs_gtk.h"

#include "support/glib_memory.h"

namespace tarnu {

namespace {

constexpr int kPromptFieldWidth = 300;

GtkWidget* messageDialog(GtkWindow* window, const char* message) {
  GtkWidget* dialog = newMessageDialog(window, message);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

DialogButton buttonFor(int response) {
  switch (response) {
    case GTK_RESPONSE_OK:
    case GTK_RESPONSE_ACCEPT:
      return DialogButton::Ok;
    case GTK_RESPONSE_CANCEL:
      return DialogButton::Cancel;
    default:
      return DialogButton::Closed;
  }
}

GtkFileChooserNative* fileChooser(GtkWindow* window, GtkFileChooserAction action,
                                  const char* accept) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, window, action, accept, "Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  return chooser;
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* web, std::function<GtkWindow*()> window,
                         std::function<std::vector<GtkWindow*>()> others)
    : window_(std::move(window)), others_(std::move(others)) {
  connections_.connect<&PageDialogs::onScriptDialog>(web, "script-dialog", this);
  connections_.connect<&PageDialogs::onFileChooser>(web, "run-file-chooser", this);
}

PageDialogs::~PageDialogs() {
  connections_.disconnectAll();
  closeAll();
}

PageDialogs::Open::Open(PageDialogs& owner, uint64_t id, GObject* dialog, Answer answer,
                        GtkEditable* field, const std::vector<GtkWindow*>& blocked)
    : owner_(owner),
      id_(id),
      dialog_(GObjectPtr<GObject>::ref(dialog)),
      answer_(std::move(answer)),
      field_(field),
      block_(blocked) {
  connections_.connect<&Open::onResponse>(dialog, "response", this);
}

PageDialogs::Open::~Open() {
  connections_.disconnectAll();
  block_.release();
  if (GTK_IS_NATIVE_DIALOG(dialog_.get())) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_.get()));
  } else {
    gtk_window_destroy(GTK_WINDOW(dialog_.get()));
  }
}

void PageDialogs::Open::onResponse(int response) {
  owner_.finish(id_, buttonFor(response));
}

void PageDialogs::Open::answer(DialogButton button) {
  // The answer reads what the dialog holds, so it comes before the dialog goes.
  std::string text = field_ ? gtk_editable_get_text(field_) : "";
  Answer answer = std::move(answer_);
  answer(button, text);
}

void PageDialogs::track(GObject* dialog, Answer answer, GtkEditable* field,
                        const std::vector<GtkWindow*>& blocked) {
  uint64_t id = nextId_++;
  open_[id] = std::make_unique<Open>(*this, id, dialog, std::move(answer), field, blocked);
}

void PageDialogs::finish(uint64_t id, DialogButton button) {
  auto found = open_.find(id);
  if (found == open_.end()) return;
  std::unique_ptr<Open> open = std::move(found->second);
  open_.erase(found);
  open->answer(button);
}

void PageDialogs::closeAll() {
  std::map<uint64_t, std::unique_ptr<Open>> all = std::move(open_);
  open_.clear();
  for (auto& [id, open] : all) open->answer(DialogButton::Closed);
}

bool PageDialogs::onScriptDialog(WebKitScriptDialog* scriptDialog) {
  GtkWindow* window = window_();
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(scriptDialog);
  GtkWidget* dialog = messageDialog(window, webkit_script_dialog_get_message(scriptDialog));
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // The page asks whether what it holds may be lost: the buttons say what each does, and the
    // one that keeps it is the default.
    ++beforeUnloadQuestions_;
    addDialogButton(GTK_DIALOG(dialog), "Stay on Page", GTK_RESPONSE_CANCEL);
    addDialogButton(GTK_DIALOG(dialog), "Leave Page", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  } else {
    addDialogButton(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      addDialogButton(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }

  GtkEditable* field = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    const char* defaultText = webkit_script_dialog_prompt_get_default_text(scriptDialog);
    field = addDialogField(dialog, defaultText ? defaultText : "", kPromptFieldWidth,
                           webkit_script_dialog_get_message(scriptDialog));
  }

  webkit_script_dialog_ref(scriptDialog);
  Answer answer = [this, scriptDialog, type](DialogButton button, const std::string& text) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(scriptDialog, confirmationAnswer(button));
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && beforeUnloadAnswered_)
      beforeUnloadAnswered_(confirmationAnswer(button));
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      if (std::optional<std::string> reply = promptAnswer(button, text))
        webkit_script_dialog_prompt_set_text(scriptDialog, reply->c_str());
    }
    webkit_script_dialog_close(scriptDialog);
    webkit_script_dialog_unref(scriptDialog);
  };
  // The prompt blocks the whole program; the other dialogs only their own window.
  track(G_OBJECT(dialog), std::move(answer), field,
        type == WEBKIT_SCRIPT_DIALOG_PROMPT ? others_() : std::vector<GtkWindow*>{});
  gtk_window_present(GTK_WINDOW(dialog));
  return true;
}

bool PageDialogs::onFileChooser(WebKitFileChooserRequest* request) {
  auto owner = GObjectPtr<GtkFileChooserNative>::adopt(
      fileChooser(window_(), GTK_FILE_CHOOSER_ACTION_OPEN, "Open"));
  GtkFileChooserNative* chooser = owner.get();
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  auto held = GObjectPtr<WebKitFileChooserRequest>::ref(request);
  Answer answer = [held, chooser](DialogButton button, const std::string&) {
    std::vector<std::string> paths;
    if (button == DialogButton::Ok) {
      auto files =
          GObjectPtr<GListModel>::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser)));
      for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
        auto file = GObjectPtr<GFile>::adopt(G_FILE(g_list_model_get_item(files.get(), i)));
        if (char* path = g_file_get_path(file.get())) paths.push_back(takeString(path));
      }
    }
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(held.get());  // nothing chosen: no list at all
      return;
    }
    std::vector<const char*> list;
    for (const std::string& path : paths) list.push_back(path.c_str());
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(held.get(), list.data());
  };
  track(G_OBJECT(chooser), std::move(answer));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return true;
}

}  // namespace tarnu
