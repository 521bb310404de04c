// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window's find bar: a search bar under the header bar that finds text in its page as the user
// types, case-insensitive and wrapping around the page's ends, with "2 of 5" or "No matches"
// beside the field. Enter and the Next Match button go to the next match, Shift+Enter and the
// Previous Match button to the previous one; Escape and the Close button close the bar, clear the
// highlight and give the keyboard back to the page.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>

#include "support/signals.h"
#include "window/command_table.h"
#include "window/find_in_page.h"

namespace tarnu {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* web);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar, for the window to place above its page; the window owns it.
  GtkWidget* widget() const { return GTK_WIDGET(bar_); }

  // Find…: opens the bar with the field's text selected, searching for it again.
  void open();
  // Find Next and Find Previous; with nothing to search for yet they open the bar instead.
  void findNext();
  void findPrevious();

 private:
  // A button that runs the window's `command`, named `title` for screen readers.
  static GtkWidget* stepButton(Command command, const char* iconName, std::string_view title);
  void setPresentedToScreenReaders(bool presented);
  void search();
  void finish();
  void showLabel();
  bool hasText() const;

  void onSearchChanged();
  void onActivate();
  void onStopSearch();
  void onSearchModeChanged(GParamSpec* property);
  bool onKeyPressed(guint keyval, guint keycode, GdkModifierType state);
  void onCountedMatches(guint count);

  WebKitWebView* web_;
  WebKitFindController* find_;
  GtkSearchBar* bar_ = nullptr;
  GtkEditable* entry_ = nullptr;
  GtkLabel* label_ = nullptr;
  FindMatches matches_;

  SignalConnections connections_;
};

}  // namespace tarnu
