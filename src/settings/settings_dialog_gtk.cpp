// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_dialog_gtk.h"

#include "settings/settings.h"

namespace tarnu {

namespace {

constexpr int kFieldWidth = 340;

}  // namespace

SettingsDialog::SettingsDialog(GtkWindow* parent, const std::string& server,
                               const std::vector<GtkWindow*>& blocked,
                               std::function<void(const std::string&)> onSave)
    : onSave_(std::move(onSave)) {
  GtkWidget* dialog =
      newMessageDialog(parent, _(kServerDialogMessage), _(kServerDialogExplanation));
  // The desktop's order: Cancel first, the default button last.
  addDialogButton(GTK_DIALOG(dialog), _("Cancel"), GTK_RESPONSE_CANCEL);
  addDialogButton(GTK_DIALOG(dialog), _("Save"), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  field_ = addDialogField(dialog, server, kFieldWidth, _(kServerDialogMessage),
                          kServerDialogPlaceholder);

  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  unencrypted_ = gtk_label_new(_(kUnencryptedWarning));
  gtk_label_set_wrap(GTK_LABEL(unencrypted_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(unencrypted_), 48);
  gtk_label_set_xalign(GTK_LABEL(unencrypted_), 0);
  gtk_widget_add_css_class(unencrypted_, "warning");
  gtk_box_append(GTK_BOX(area), unencrypted_);

  dialog_ = GTK_WINDOW(dialog);
  block_ = WindowBlock(blocked);
  connections_.connect<&SettingsDialog::onResponse>(dialog, "response", this);
  connections_.connect<&SettingsDialog::onServerChanged>(field_, "changed", this);
  onServerChanged();
  gtk_window_set_focus(dialog_, GTK_WIDGET(field_));
  gtk_window_present(dialog_);
}

SettingsDialog::~SettingsDialog() {
  close();
}

void SettingsDialog::present() {
  if (dialog_) gtk_window_present(dialog_);
}

void SettingsDialog::close() {
  connections_.disconnectAll();
  block_.release();
  if (GtkWindow* dialog = std::exchange(dialog_, nullptr)) gtk_window_destroy(dialog);
}

void SettingsDialog::onServerChanged() {
  gtk_widget_set_visible(unencrypted_, sendsPasswordsUnencrypted(gtk_editable_get_text(field_)));
}

void SettingsDialog::onResponse(int response) {
  std::string typed = gtk_editable_get_text(field_);
  auto onSave = std::move(onSave_);
  close();
  if (response == GTK_RESPONSE_ACCEPT) onSave(typed);
}

}  // namespace tarnu
