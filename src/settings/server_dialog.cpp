/*
 * Builds and shows a modal dialog with one text entry, then hands the typed text to the caller's
 * callback if the user accepts. The function returns straight after presenting, so what the answer
 * needs lives on the heap in a state object owned by the signal connection. The response handler
 * is where everything ends: it makes the blocked windows usable again, destroys the dialog and
 * only then runs the callback.
 */
#include "settings/server_dialog.h"

#include <memory>

#include "main/callback_guard.h"
#include "main/gobject_ptr.h"

namespace tarnu {

namespace {
constexpr int kFieldWidth = 340;

struct DialogState {
  GtkEntry* field;
  std::function<void(const std::string&)> onSave;
  // Weak references, so a window that is gone by the time of the answer is skipped. Each sits
  // behind a unique_ptr and so keeps its address when the vector grows.
  std::vector<std::unique_ptr<GWeakPtr<GtkWindow>>> blocked;
};
}  // namespace

GtkWidget* addDialogButton(GtkDialog* dialog, const char* label, int response) {
  GtkWidget* button = gtk_dialog_add_button(dialog, label, response);
  // GTK 4.8 names a labelled button by its label property and again by the label inside it
  // ("Save Save"); without the property a screen reader reads the name once.
  gtk_accessible_reset_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL);
  return button;
}

GtkWindow* showServerDialog(GtkWindow* parent, const std::string& current,
                            const std::vector<GtkWindow*>& blocked,
                            std::function<void(const std::string&)> onSave) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", kServerDialogMessage);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           kServerDialogExplanation);
  addDialogButton(GTK_DIALOG(dialog), "Save", GTK_RESPONSE_ACCEPT);
  addDialogButton(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  GtkWidget* field = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(field), current.c_str());
  gtk_entry_set_placeholder_text(GTK_ENTRY(field), kServerDialogPlaceholder);
  // Enter in the entry triggers the default response, set to Save above.
  gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
  gtk_widget_set_size_request(field, kFieldWidth, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(field), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 kServerDialogMessage, -1);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_append(GTK_BOX(area), field);

  auto* state = new DialogState{GTK_ENTRY(field), std::move(onSave), {}};
  for (GtkWindow* window : blocked) {
    gtk_widget_set_sensitive(GTK_WIDGET(window), FALSE);
    state->blocked.push_back(std::make_unique<GWeakPtr<GtkWindow>>(window));
  }
  // The connection owns state: the last function deletes it when the closure goes, so the handler
  // must not.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
        auto* state = static_cast<DialogState*>(data);
        // Copied out before the dialog is destroyed, since the entry goes with the dialog and
        // state with its connection.
        std::string text = gtk_editable_get_text(GTK_EDITABLE(state->field));
        auto onSave = state->onSave;
        for (auto& weak : state->blocked)
          if (GObjectPtr<GtkWindow> window = weak->lock())
            gtk_widget_set_sensitive(GTK_WIDGET(window.get()), TRUE);
        gtk_window_destroy(GTK_WINDOW(dialog));
        if (response == GTK_RESPONSE_ACCEPT) guarded("server dialog", [&] { onSave(text); });
      }),
      state, +[](gpointer data, GClosure*) { delete static_cast<DialogState*>(data); },
      GConnectFlags(0));

  gtk_window_set_focus(GTK_WINDOW(dialog), field);
  gtk_window_present(GTK_WINDOW(dialog));
  return GTK_WINDOW(dialog);
}

}  // namespace tarnu
