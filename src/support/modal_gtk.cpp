// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/modal_gtk.h"

#include "support/guarded.h"

namespace tarnu {

GtkWidget* newMessageDialog(GtkWindow* parent, const char* message, const char* secondary) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", message);
  if (secondary)
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
  return dialog;
}

GtkWidget* addDialogButton(GtkDialog* dialog, const char* label, int response) {
  GtkWidget* button = gtk_dialog_add_button(dialog, label, response);
  // GTK 4.8 names a labelled button by its label property and again by the label inside it
  // ("Save Save"); without the property a screen reader reads the name once.
  gtk_accessible_reset_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL);
  return button;
}

GtkEditable* addDialogField(GtkWidget* dialog, const std::string& text, int width,
                            const char* accessibleLabel, const char* placeholder) {
  GtkWidget* field = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
  if (placeholder) gtk_entry_set_placeholder_text(GTK_ENTRY(field), placeholder);
  gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
  gtk_widget_set_size_request(field, width, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(field), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 accessibleLabel, -1);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_append(GTK_BOX(area), field);
  return GTK_EDITABLE(field);
}

void ask(GtkWindow* parent, const char* message, const char* secondary,
         const std::vector<QuestionButton>& buttons, std::function<void(int response)> answer) {
  GtkWidget* dialog = newMessageDialog(parent, message, secondary);
  for (const QuestionButton& button : buttons)
    addDialogButton(GTK_DIALOG(dialog), button.label, button.response);
  if (!buttons.empty())
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.back().response);
  using Answer = std::function<void(int)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
        Answer answer = std::move(*static_cast<Answer*>(data));
        gtk_window_destroy(GTK_WINDOW(dialog));
        if (answer) guarded("question", [&] { answer(response); });
      }),
      new Answer(std::move(answer)),
      +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

WindowBlock::WindowBlock(const std::vector<GtkWindow*>& windows) {
  for (GtkWindow* window : windows) {
    gtk_widget_set_sensitive(GTK_WIDGET(window), FALSE);
    windows_.push_back(std::make_unique<GWeakPtr<GtkWindow>>(window));
  }
}

void WindowBlock::release() {
  for (auto& weak : windows_)
    if (GObjectPtr<GtkWindow> window = weak->lock())
      gtk_widget_set_sensitive(GTK_WIDGET(window.get()), TRUE);
  windows_.clear();
}

}  // namespace tarnu
