// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/preferences_window_gtk.h"

#include "clients/profiles.h"
#include "support/i18n.h"

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 720;
constexpr int kPageMargin = 24;
constexpr int kGroupSpacing = 24;
constexpr int kRowMargin = 12;

GtkWidget* newLabel(const char* text, const char* cssClass = nullptr) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (cssClass) gtk_widget_add_css_class(label, cssClass);
  return label;
}

// A control is read by the title of its row, and described by the row's explanation.
void nameControl(GtkWidget* control, GtkWidget* title, GtkWidget* explanation) {
  gtk_accessible_update_relation(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 title, nullptr, -1);
  if (explanation)
    gtk_accessible_update_relation(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                   explanation, nullptr, -1);
}

int percentOf(double zoom) {
  return static_cast<int>(std::lround(zoom * 100));
}

SettingsChange everything() {
  SettingsChange change;
  change.zoom = change.allowedSites = change.spelling = change.notifications = true;
  change.background = change.autostart = change.client = change.mailtoHandler = true;
  return change;
}

}  // namespace

PreferencesWindow::PreferencesWindow(GtkApplication* application, GtkWindow* parent,
                                     Settings& settings, PreferencesHooks hooks)
    : settings_(settings), hooks_(std::move(hooks)) {
  // A window of its own, announced as one: a plain GtkWindow would be read as a filler.
  GtkWidget* window = GTK_WIDGET(
      g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_WINDOW, nullptr));
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, _(kPreferencesTitle));
  gtk_window_set_default_size(window_, kDefaultWidth, kDefaultHeight);
  gtk_window_set_titlebar(window_, gtk_header_bar_new());
  gtk_window_set_application(window_, application);
  // Closed, the window is only hidden and shows again as it was when it is asked for.
  gtk_window_set_hide_on_close(window_, TRUE);

  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  page_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, kGroupSpacing);
  gtk_widget_set_margin_top(page_, kPageMargin);
  gtk_widget_set_margin_bottom(page_, kPageMargin);
  gtk_widget_set_margin_start(page_, kPageMargin);
  gtk_widget_set_margin_end(page_, kPageMargin);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), page_);
  gtk_window_set_child(window_, scrolled);

  buildAppearance();
  buildSites();
  buildSpelling();
  buildNotifications();
  buildBackground();
  buildMailProgram();
  buildWebClient();
  showSettings(everything());
  showMailProgramStatus(hooks_.mailProgramStatus());

  connections_.connect<&PreferencesWindow::onCloseRequest>(window, "close-request", this);
  connections_.connect<&PreferencesWindow::onDestroy>(window, "destroy", this);
  observation_ = settings_.observe([this](const SettingsChange& change) { showSettings(change); });
  present(parent);
}

PreferencesWindow::~PreferencesWindow() {
  observation_.reset();
  if (GtkWindow* window = window_) {
    connections_.disconnectAll();
    window_ = nullptr;
    gtk_window_destroy(window);
  }
}

void PreferencesWindow::present(GtkWindow* parent) {
  if (!window_) return;
  if (parent != window_) gtk_window_set_transient_for(window_, parent);
  showMailProgramStatus(hooks_.mailProgramStatus());
  gtk_window_present(window_);
}

GtkWidget* PreferencesWindow::addGroup(const char* title, const char* explanation) {
  // A group is announced by its heading, as a screen reader announces a group box.
  GtkWidget* group =
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "spacing", 6,
                              "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  GtkWidget* heading = newLabel(title, "heading");
  gtk_box_append(GTK_BOX(group), heading);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(group), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 heading, nullptr, -1);
  if (explanation) {
    GtkWidget* text = newLabel(explanation, "dim-label");
    gtk_box_append(GTK_BOX(group), text);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(group), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                   text, nullptr, -1);
  }
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(list, "rich-list");
  gtk_widget_add_css_class(list, "frame");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_RELATION_LABELLED_BY, heading,
                                 nullptr, -1);
  gtk_box_append(GTK_BOX(group), list);
  gtk_box_append(GTK_BOX(page_), group);
  return list;
}

void PreferencesWindow::addRow(GtkWidget* list, const char* title, const char* explanation,
                               GtkWidget* control) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kRowMargin);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(texts, TRUE);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  GtkWidget* titleLabel = newLabel(title);
  gtk_box_append(GTK_BOX(texts), titleLabel);
  GtkWidget* explanationLabel = nullptr;
  if (explanation) {
    explanationLabel = newLabel(explanation, "dim-label");
    gtk_box_append(GTK_BOX(texts), explanationLabel);
  }
  gtk_box_append(GTK_BOX(row), texts);
  if (control) {
    gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(row), control);
    nameControl(control, titleLabel, explanationLabel);
  }
  gtk_list_box_append(GTK_LIST_BOX(list), row);
  GtkWidget* listRow = gtk_widget_get_parent(row);
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(listRow), FALSE);
  // The row itself takes no focus: Tab goes from control to control.
  gtk_widget_set_focusable(listRow, FALSE);
}

void PreferencesWindow::buildAppearance() {
  GtkWidget* list = addGroup(_(kAppearanceGroup));
  // The choices are the application's appearance action itself: each button sets its value, and
  // shows whether the action holds it, however it was chosen.
  GtkWidget* choices = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(choices, "linked");
  GtkToggleButton* first = nullptr;
  for (const auto& [title, value] : hooks_.appearanceChoices) {
    GtkWidget* choice = gtk_toggle_button_new_with_label(title.c_str());
    gtk_actionable_set_action_name(GTK_ACTIONABLE(choice), hooks_.appearanceAction.c_str());
    gtk_actionable_set_action_target_value(GTK_ACTIONABLE(choice),
                                           g_variant_new_string(value.c_str()));
    if (first) gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(choice), first);
    first = first ? first : GTK_TOGGLE_BUTTON(choice);
    gtk_box_append(GTK_BOX(choices), choice);
  }
  addRow(list, _(kStyleChoice), nullptr, choices);
  // Each button is read by its own label; the row's title names their group.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(choices), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(choices), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _(kStyleChoice), -1);
  GtkWidget* zoom =
      gtk_spin_button_new_with_range(percentOf(kZoomMinimum), percentOf(kZoomMaximum), 10);
  zoom_ = GTK_SPIN_BUTTON(zoom);
  gtk_spin_button_set_digits(zoom_, 0);
  gtk_spin_button_set_numeric(zoom_, TRUE);
  addRow(list, _(kZoomChoice), _(kZoomExplanation), zoom);
  connections_.connect<&PreferencesWindow::onZoomChanged>(zoom, "value-changed", this);
}

void PreferencesWindow::buildSites() {
  GtkWidget* list = addGroup(_(kSitesGroup), _(kAllowedSitesLabel));
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), kAllowedSitesPlaceholder);
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _(kAllowedSitesLabel), -1);
  gtk_widget_set_margin_top(entry, kRowMargin / 2);
  gtk_widget_set_margin_bottom(entry, kRowMargin / 2);
  gtk_list_box_append(GTK_LIST_BOX(list), entry);
  gtk_widget_set_focusable(gtk_widget_get_parent(entry), FALSE);
  allowedSites_ = GTK_EDITABLE(entry);
  // The list is taken when it is done: Enter, leaving the field, or closing the window, so that
  // a site half typed is never kept.
  connections_.connect<&PreferencesWindow::onAllowedSitesDone>(entry, "activate", this);
  GtkEventController* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(entry, focus);
  allowedSitesFocus_ = GTK_EVENT_CONTROLLER_FOCUS(focus);
  connections_.connect<&PreferencesWindow::onAllowedSitesDone>(focus, "leave", this);
}

void PreferencesWindow::buildSpelling() {
  GtkWidget* list = addGroup(_(kSpellingGroup), _(kSpellingExplanation));
  if (hooks_.dictionaries.empty()) {
    GtkWidget* none = newLabel(_(kNoDictionaries), "dim-label");
    gtk_list_box_append(GTK_LIST_BOX(list), none);
    return;
  }
  for (const std::string& tag : hooks_.dictionaries) {
    GtkWidget* language = gtk_check_button_new_with_label(tag.c_str());
    gtk_list_box_append(GTK_LIST_BOX(list), language);
    gtk_widget_set_focusable(gtk_widget_get_parent(language), FALSE);
    languages_.emplace_back(tag, GTK_CHECK_BUTTON(language));
    connections_.connect<&PreferencesWindow::onLanguageToggled>(language, "toggled", this);
  }
}

void PreferencesWindow::buildNotifications() {
  GtkWidget* list = addGroup(_(kNotificationsGroup));
  GtkWidget* notifications = gtk_switch_new();
  notifications_ = GTK_SWITCH(notifications);
  addRow(list, _(kNotificationsChoice), _(kNotificationsExplanation), notifications);
  connections_.connect<&PreferencesWindow::onNotificationsSwitched>(notifications, "notify::active",
                                                                    this);
}

void PreferencesWindow::buildBackground() {
  GtkWidget* list = addGroup(_(kBackgroundGroup));
  GtkWidget* background = gtk_switch_new();
  background_ = GTK_SWITCH(background);
  addRow(list, _(kBackgroundChoice), _(kBackgroundExplanation), background);
  GtkWidget* startAtLogin = gtk_switch_new();
  startAtLogin_ = GTK_SWITCH(startAtLogin);
  addRow(list, _(kStartAtLoginChoice), _(kStartAtLoginExplanation), startAtLogin);
  connections_.connect<&PreferencesWindow::onBackgroundSwitched>(background, "notify::active",
                                                                 this);
  connections_.connect<&PreferencesWindow::onStartAtLoginSwitched>(startAtLogin, "notify::active",
                                                                   this);
}

void PreferencesWindow::buildMailProgram() {
  GtkWidget* list = addGroup(_(kMailProgramGroup));
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, kRowMargin / 2);
  GtkWidget* status = newLabel("");
  mailProgramStatus_ = GTK_LABEL(status);
  gtk_box_append(GTK_BOX(row), status);
  makeDefault_ = gtk_button_new_with_label(_(kMakeDefaultMailProgram));
  gtk_widget_set_halign(makeDefault_, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(row), makeDefault_);
  gtk_list_box_append(GTK_LIST_BOX(list), row);
  gtk_widget_set_focusable(gtk_widget_get_parent(row), FALSE);
  connections_.connect<&PreferencesWindow::onMakeDefaultClicked>(makeDefault_, "clicked", this);
}

std::vector<std::string> PreferencesWindow::checkedLanguages() const {
  std::vector<std::string> checked;
  for (const auto& [tag, button] : languages_)
    if (gtk_check_button_get_active(button)) checked.push_back(tag);
  return checked;
}

void PreferencesWindow::buildWebClient() {
  GtkWidget* list = addGroup(_(kWebClientGroup));
  // The first choice lets the page's own markers tell; the others name a client of the table.
  std::vector<std::string> names = {_(kAutomaticClientChoice)};
  for (const ClientProfile& profile : clientProfiles()) names.emplace_back(profile.label);
  std::vector<const char*> strings;
  for (const std::string& name : names) strings.push_back(name.c_str());
  strings.push_back(nullptr);
  GtkWidget* client = gtk_drop_down_new_from_strings(strings.data());
  client_ = GTK_DROP_DOWN(client);
  gtk_accessible_update_property(GTK_ACCESSIBLE(client), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _(kWebClientChoice), -1);
  addRow(list, _(kWebClientChoice), _(kWebClientExplanation), client);
  // The row's title names the list, read once; its button, which GTK leaves unnamed, says it too.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(client), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  for (GtkWidget* child = gtk_widget_get_first_child(client); child;
       child = gtk_widget_get_next_sibling(child))
    gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _(kWebClientChoice), -1);
  connections_.connect<&PreferencesWindow::onClientChosen>(client, "notify::selected", this);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kRowMargin);
  GtkWidget* handler = newLabel("");
  gtk_label_set_selectable(GTK_LABEL(handler), TRUE);
  gtk_widget_set_hexpand(handler, TRUE);
  mailtoHandler_ = GTK_LABEL(handler);
  gtk_box_append(GTK_BOX(row), handler);
  forgetHandler_ = gtk_button_new_with_label(_(kForgetMailtoHandler));
  gtk_box_append(GTK_BOX(row), forgetHandler_);
  addRow(list, _(kMailtoHandlerChoice), nullptr, row);
  connections_.connect<&PreferencesWindow::onForgetHandlerClicked>(forgetHandler_, "clicked", this);
}

void PreferencesWindow::onClientChosen(GParamSpec*) {
  if (showing_) return;
  guint chosen = gtk_drop_down_get_selected(client_);
  std::span<const ClientProfile> profiles = clientProfiles();
  if (chosen == 0) {
    settings_.setClient(kAutomaticClient);
  } else if (chosen <= profiles.size()) {
    settings_.setClient(profiles[chosen - 1].name);
  }
}

void PreferencesWindow::onForgetHandlerClicked() {
  settings_.setMailtoHandler("");
}

void PreferencesWindow::showSettings(const SettingsChange& change) {
  if (!window_) return;
  showing_ = true;
  if (change.zoom && gtk_spin_button_get_value_as_int(zoom_) != percentOf(settings_.zoom()))
    gtk_spin_button_set_value(zoom_, percentOf(settings_.zoom()));
  // A list being typed stays as it is.
  if (change.allowedSites && !gtk_event_controller_focus_contains_focus(allowedSitesFocus_) &&
      settings_.allowedText() != gtk_editable_get_text(allowedSites_))
    gtk_editable_set_text(allowedSites_, settings_.allowedText().c_str());
  if (change.spelling) {
    const SpellingLanguages& chosen = settings_.spelling();
    const std::vector<std::string>& checked = chosen ? *chosen : hooks_.localeLanguages;
    for (const auto& [tag, button] : languages_)
      gtk_check_button_set_active(button,
                                  std::find(checked.begin(), checked.end(), tag) != checked.end());
  }
  if (change.notifications) gtk_switch_set_active(notifications_, settings_.notifications());
  if (change.client) {
    guint chosen = 0;
    std::span<const ClientProfile> profiles = clientProfiles();
    for (size_t i = 0; i < profiles.size(); ++i)
      if (profiles[i].name == settings_.client()) chosen = static_cast<guint>(i + 1);
    gtk_drop_down_set_selected(client_, chosen);
  }
  if (change.mailtoHandler) {
    const std::string& handler = settings_.mailtoHandler();
    gtk_label_set_text(mailtoHandler_, handler.empty() ? _(kNoMailtoHandler) : handler.c_str());
    gtk_widget_set_sensitive(forgetHandler_, !handler.empty());
  }
  if ((change.background || change.autostart) && !runningInBackground_) {
    // Starting at login is a way of running in the background, so it goes with it.
    bool background = settings_.background();
    gtk_switch_set_active(background_, background);
    gtk_switch_set_active(startAtLogin_, background && hooks_.startsAtLogin());
    gtk_widget_set_sensitive(GTK_WIDGET(startAtLogin_), background);
  }
  showing_ = false;
}

void PreferencesWindow::showMailProgramStatus(MailProgramStatus status) {
  const char* text = status == MailProgramStatus::Default      ? _(kIsDefaultMailProgram)
                     : status == MailProgramStatus::NotDefault ? _(kIsNotDefaultMailProgram)
                                                               : _(kCannotBeDefaultMailProgram);
  gtk_label_set_text(mailProgramStatus_, text);
  gtk_widget_set_visible(makeDefault_, status == MailProgramStatus::NotDefault);
}

void PreferencesWindow::onZoomChanged() {
  if (showing_) return;
  settings_.setZoom(gtk_spin_button_get_value_as_int(zoom_) / 100.0);
}

void PreferencesWindow::onAllowedSitesDone() {
  if (showing_ || !allowedSites_) return;
  std::string text = gtk_editable_get_text(allowedSites_);
  if (text != settings_.allowedText()) settings_.setAllowedSites(text);
}

void PreferencesWindow::onLanguageToggled() {
  if (showing_) return;
  // Once the user has chosen, the list is the user's own, also when it is empty.
  settings_.setSpelling(checkedLanguages());
}

void PreferencesWindow::onNotificationsSwitched(GParamSpec*) {
  if (showing_) return;
  settings_.setNotifications(gtk_switch_get_active(notifications_));
}

void PreferencesWindow::onBackgroundSwitched(GParamSpec*) {
  if (!showing_) runInBackground();
}

void PreferencesWindow::onStartAtLoginSwitched(GParamSpec*) {
  if (!showing_) runInBackground();
}

void PreferencesWindow::runInBackground() {
  bool background = gtk_switch_get_active(background_);
  runningInBackground_ = true;
  if (background != settings_.background()) settings_.setBackground(background);
  hooks_.runInBackground(background, background && gtk_switch_get_active(startAtLogin_));
  runningInBackground_ = false;
  SettingsChange change;
  change.background = change.autostart = true;
  showSettings(change);
}

void PreferencesWindow::onMakeDefaultClicked() {
  showMailProgramStatus(hooks_.makeDefaultMailProgram());
}

bool PreferencesWindow::onCloseRequest() {
  onAllowedSitesDone();
  return false;  // the window hides
}

void PreferencesWindow::onDestroy() {
  observation_.reset();
  connections_.disconnectAll();
  window_ = nullptr;
  allowedSites_ = nullptr;
}

}  // namespace tarnu
