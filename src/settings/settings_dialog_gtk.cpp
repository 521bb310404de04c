// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_dialog_gtk.h"

#include "settings/settings.h"

namespace tarnu {

namespace {

constexpr int kFieldWidth = 340;
constexpr int kSectionSpacing = 12;

GtkWidget* newWrappedLabel(const char* text, bool dim) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (dim) gtk_widget_add_css_class(label, "dim-label");
  return label;
}

}  // namespace

SettingsDialog::SettingsDialog(GtkWindow* parent, const SettingsChoices& current,
                               MailProgramStatus status, const std::vector<GtkWindow*>& blocked,
                               std::function<void(const SettingsChoices&)> onSave,
                               std::function<MailProgramStatus()> makeDefault)
    : onSave_(std::move(onSave)), makeDefaultNow_(std::move(makeDefault)) {
  GtkWidget* dialog = newMessageDialog(parent, kServerDialogMessage, kServerDialogExplanation);
  // The desktop's order: Cancel first, the default button last.
  addDialogButton(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  addDialogButton(GTK_DIALOG(dialog), "Save", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  field_ = addDialogField(dialog, current.server, kFieldWidth, kServerDialogMessage,
                          kServerDialogPlaceholder);

  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  unencrypted_ = newWrappedLabel(kUnencryptedWarning, false);
  gtk_widget_add_css_class(unencrypted_, "warning");
  gtk_box_append(GTK_BOX(area), unencrypted_);
  GtkWidget* allowedLabel = newWrappedLabel(kAllowedSitesLabel, false);
  gtk_widget_set_margin_top(allowedLabel, kSectionSpacing);
  gtk_box_append(GTK_BOX(area), allowedLabel);
  allowed_ = addDialogField(dialog, current.allowed, kFieldWidth, kAllowedSitesLabel,
                            kAllowedSitesPlaceholder);
  GtkWidget* background = gtk_check_button_new_with_label(kBackgroundChoice);
  gtk_check_button_set_active(GTK_CHECK_BUTTON(background), current.background);
  gtk_widget_set_margin_top(background, kSectionSpacing);
  gtk_box_append(GTK_BOX(area), background);
  gtk_box_append(GTK_BOX(area), newWrappedLabel(kBackgroundExplanation, true));
  GtkWidget* startAtLogin = gtk_check_button_new_with_label(kStartAtLoginChoice);
  gtk_check_button_set_active(GTK_CHECK_BUTTON(startAtLogin),
                              current.background && current.startAtLogin);
  gtk_box_append(GTK_BOX(area), startAtLogin);
  background_ = GTK_CHECK_BUTTON(background);
  startAtLogin_ = GTK_CHECK_BUTTON(startAtLogin);

  GtkWidget* mailProgramStatus = newWrappedLabel("", false);
  gtk_widget_set_margin_top(mailProgramStatus, kSectionSpacing);
  gtk_box_append(GTK_BOX(area), mailProgramStatus);
  mailProgramStatus_ = GTK_LABEL(mailProgramStatus);
  makeDefault_ = gtk_button_new_with_label(kMakeDefaultMailProgram);
  gtk_widget_set_halign(makeDefault_, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(area), makeDefault_);
  showMailProgramStatus(status);
  onBackgroundToggled();

  dialog_ = GTK_WINDOW(dialog);
  block_ = WindowBlock(blocked);
  connections_.connect<&SettingsDialog::onResponse>(dialog, "response", this);
  connections_.connect<&SettingsDialog::onBackgroundToggled>(background, "toggled", this);
  connections_.connect<&SettingsDialog::onServerChanged>(field_, "changed", this);
  onServerChanged();
  connections_.connect<&SettingsDialog::onMakeDefaultClicked>(makeDefault_, "clicked", this);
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

void SettingsDialog::onBackgroundToggled() {
  // Starting at login is a way of running in the background, so it goes with it.
  bool background = gtk_check_button_get_active(background_);
  gtk_widget_set_sensitive(GTK_WIDGET(startAtLogin_), background);
  if (!background) gtk_check_button_set_active(startAtLogin_, FALSE);
}

void SettingsDialog::showMailProgramStatus(MailProgramStatus status) {
  const char* text = status == MailProgramStatus::Default      ? kIsDefaultMailProgram
                     : status == MailProgramStatus::NotDefault ? kIsNotDefaultMailProgram
                                                               : kCannotBeDefaultMailProgram;
  gtk_label_set_text(mailProgramStatus_, text);
  gtk_widget_set_visible(makeDefault_, status == MailProgramStatus::NotDefault);
}

void SettingsDialog::onMakeDefaultClicked() {
  showMailProgramStatus(makeDefaultNow_());
}

void SettingsDialog::onResponse(int response) {
  SettingsChoices choices{gtk_editable_get_text(field_), gtk_editable_get_text(allowed_),
                          gtk_check_button_get_active(background_) != FALSE,
                          gtk_check_button_get_active(startAtLogin_) != FALSE};
  auto onSave = std::move(onSave_);
  close();
  if (response == GTK_RESPONSE_ACCEPT) onSave(choices);
}

}  // namespace tarnu
