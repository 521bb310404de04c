/*
 * Runs the server dialog as an object that can outlive its window. The constructor builds, wires
 * and presents it; an answer and the destructor both lead to close(), which leaves dialog_ null so
 * that later calls do nothing to the window.
 */
#include "settings/server_dialog_gtk.h"

namespace tarnu {

namespace {
constexpr int kFieldWidth = 340;
}  // namespace

ServerDialog::ServerDialog(GtkWindow* parent, const std::string& current,
                           const std::vector<GtkWindow*>& blocked,
                           std::function<void(const std::string&)> onSave)
    : onSave_(std::move(onSave)) {
  GtkWidget* dialog = newMessageDialog(parent, kServerDialogMessage, kServerDialogExplanation);
  // The desktop's order: Cancel first, the default button last.
  addDialogButton(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  addDialogButton(GTK_DIALOG(dialog), "Save", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  field_ =
      addDialogField(dialog, current, kFieldWidth, kServerDialogMessage, kServerDialogPlaceholder);
  dialog_ = GTK_WINDOW(dialog);
  block_ = WindowBlock(blocked);
  connections_.connect<&ServerDialog::onResponse>(dialog, "response", this);
  gtk_window_set_focus(dialog_, GTK_WIDGET(field_));
  gtk_window_present(dialog_);
}

ServerDialog::~ServerDialog() {
  close();
}

void ServerDialog::present() {
  if (dialog_) gtk_window_present(dialog_);
}

void ServerDialog::close() {
  // Handlers go first, so destroying the dialog cannot call back into this object.
  connections_.disconnectAll();
  block_.release();
  if (GtkWindow* dialog = std::exchange(dialog_, nullptr)) gtk_window_destroy(dialog);
}

void ServerDialog::onResponse(int response) {
  // Taken into locals before close() destroys the entry. Nothing touches a member after onSave, so
  // the callback may delete this object.
  std::string text = gtk_editable_get_text(field_);
  auto onSave = std::move(onSave_);
  close();
  if (response == GTK_RESPONSE_ACCEPT) onSave(text);
}

}  // namespace tarnu
