// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/find_bar_gtk.h"

#include <string>
#include <string_view>

#include "window/command_actions_gtk.h"
#include "window/command_table.h"

namespace tarnu {

namespace {

constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr int kFieldWidthInCharacters = 28;
constexpr std::string_view kNextMatchTitle = "Next Match";
constexpr std::string_view kPreviousMatchTitle = "Previous Match";
constexpr std::string_view kCloseTitle = "Close";
constexpr std::string_view kCloseKeyLabel = "Escape";

}  // namespace

FindBar::FindBar(WebKitWebView* web) : web_(web), find_(webkit_web_view_get_find_controller(web)) {
  GtkWidget* entry = gtk_search_entry_new();
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), kFieldWidthInCharacters);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Find in page", -1);
  // The count is shown only while there is one: an empty label is read out by its class name.
  GtkWidget* label = gtk_label_new("");
  gtk_widget_add_css_class(label, "dim-label");
  gtk_widget_set_visible(label, FALSE);
  GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(steps, "linked");
  gtk_box_append(GTK_BOX(steps),
                 stepButton(Command::FindPrevious, "go-up-symbolic", kPreviousMatchTitle));
  gtk_box_append(GTK_BOX(steps),
                 stepButton(Command::FindNext, "go-down-symbolic", kNextMatchTitle));
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(row), entry);
  gtk_box_append(GTK_BOX(row), steps);
  gtk_box_append(GTK_BOX(row), label);
  // The bar's own close button is an image that a screen reader reads out as "GtkImage"; this
  // one has a name.
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_add_css_class(close, "flat");
  gtk_widget_set_tooltip_text(close, toolTipWithKey(kCloseTitle, kCloseKeyLabel).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(kCloseTitle).c_str(), -1);
  gtk_widget_set_focus_on_click(close, FALSE);
  GtkWidget* bar = gtk_search_bar_new();
  GtkWidget* ends = gtk_center_box_new();
  gtk_center_box_set_center_widget(GTK_CENTER_BOX(ends), row);
  gtk_center_box_set_end_widget(GTK_CENTER_BOX(ends), close);
  gtk_widget_set_hexpand(ends, TRUE);
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar), ends);
  // The bar ends the search when Escape is pressed in its field.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_EDITABLE(entry));
  bar_ = GTK_SEARCH_BAR(bar);
  entry_ = GTK_EDITABLE(entry);
  label_ = GTK_LABEL(label);
  // A closed bar is out of sight, and so out of what a screen reader lists.
  setPresentedToScreenReaders(false);

  // Shift+Enter is the field's own key for the previous match; it is looked at before the field
  // takes Enter as its activation.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(entry, keys);

  connections_.connect<&FindBar::onSearchChanged>(entry, "search-changed", this);
  connections_.connect<&FindBar::onActivate>(entry, "activate", this);
  connections_.connect<&FindBar::findNext>(entry, "next-match", this);
  connections_.connect<&FindBar::findPrevious>(entry, "previous-match", this);
  connections_.connect<&FindBar::onStopSearch>(entry, "stop-search", this);
  connections_.connect<&FindBar::onStopSearch>(close, "clicked", this);
  connections_.connect<&FindBar::onKeyPressed>(keys, "key-pressed", this);
  connections_.connect<&FindBar::onSearchModeChanged>(bar, "notify::search-mode-enabled", this);
  // Only the count says how many matches there are: the engine may answer a find after the count
  // of a later search, so a find's own answer could belong to the text before.
  connections_.connect<&FindBar::onCountedMatches>(find_, "counted-matches", this);
}

GtkWidget* FindBar::stepButton(Command command, const char* iconName, std::string_view title) {
  GtkWidget* button = gtk_button_new_from_icon_name(iconName);
  gtk_widget_set_tooltip_text(button, toolTipWithKey(title, keyLabel(command)).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(title).c_str(), -1);
  // The keyboard stays in the field, so that the user can go on typing after a click.
  gtk_widget_set_focus_on_click(button, FALSE);
  // The window's own Find Next and Find Previous, as the menu runs them.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button),
                                 qualifiedActionName(commandRow(command)).c_str());
  return button;
}

void FindBar::setPresentedToScreenReaders(bool presented) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(bar_), GTK_ACCESSIBLE_STATE_HIDDEN, !presented, -1);
}

FindBar::~FindBar() {
  connections_.disconnectAll();
}

bool FindBar::hasText() const {
  const char* text = gtk_editable_get_text(entry_);
  return text && *text;
}

void FindBar::open() {
  bool wasOpen = gtk_search_bar_get_search_mode(bar_);
  gtk_search_bar_set_search_mode(bar_, TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(entry_));
  gtk_editable_select_region(entry_, 0, -1);
  // Reopened on the text of the last search: the page shows its matches again.
  if (!wasOpen && hasText()) search();
}

void FindBar::findNext() {
  if (!gtk_search_bar_get_search_mode(bar_) || !hasText()) {
    open();
    return;
  }
  matches_.next();
  webkit_find_controller_search_next(find_);
  showLabel();
}

void FindBar::findPrevious() {
  if (!gtk_search_bar_get_search_mode(bar_) || !hasText()) {
    open();
    return;
  }
  matches_.previous();
  webkit_find_controller_search_previous(find_);
  showLabel();
}

void FindBar::search() {
  if (!hasText()) {
    finish();
    return;
  }
  std::string text = gtk_editable_get_text(entry_);
  webkit_find_controller_search_finish(find_);
  matches_.start();
  // The label keeps its text until the new count is in, so that it does not flicker as the user
  // types.
  webkit_find_controller_count_matches(find_, text.c_str(), kFindOptions, kMaximumMatchCount);
  webkit_find_controller_search(find_, text.c_str(), kFindOptions, kMaximumMatchCount);
}

void FindBar::finish() {
  webkit_find_controller_search_finish(find_);
  matches_.clear();
  showLabel();
}

void FindBar::showLabel() {
  std::string text = matches_.label();
  gtk_label_set_text(label_, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(label_), !text.empty());
}

void FindBar::onSearchChanged() {
  if (gtk_search_bar_get_search_mode(bar_)) search();
}

void FindBar::onActivate() {
  findNext();
}

void FindBar::onStopSearch() {
  gtk_search_bar_set_search_mode(bar_, FALSE);
}

void FindBar::onSearchModeChanged(GParamSpec*) {
  bool open = gtk_search_bar_get_search_mode(bar_);
  setPresentedToScreenReaders(open);
  if (open) return;
  finish();
  gtk_widget_grab_focus(GTK_WIDGET(web_));
}

bool FindBar::onKeyPressed(guint keyval, guint, GdkModifierType state) {
  bool enter =
      keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
  if (!enter || !(state & GDK_SHIFT_MASK)) return false;
  findPrevious();
  return true;
}

void FindBar::onCountedMatches(guint count) {
  matches_.counted(count);
  showLabel();
}

}  // namespace tarnu
