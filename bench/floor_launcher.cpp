// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the start-up and memory benchmark: the least a program on GTK 4 and WebKitGTK 6.0
// can do to show one page in a window, and a pop-up the page opens in a window of its own. Tarnu
// Mail is measured against it, so it deliberately has no settings, no network session of its own,
// no user scripts and no extension: whatever Tarnu Mail costs above this is the cost of its own
// features.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kApplicationId = "app.tarnu.BenchFloor";
constexpr int kWindowWidth = 1320;
constexpr int kWindowHeight = 860;

// Releases the one reference the program holds on a GObject when it goes out of scope.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectOwner = std::unique_ptr<T, GObjectUnref>;

GtkWidget* newWindow(GtkApplication* application, GtkWidget* web) {
  // The window belongs to the application and the web view to the window, so neither needs a
  // reference of the program's own.
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  gtk_window_set_child(GTK_WINDOW(window), web);
  return window;
}

// A pop-up shares its opener's web process, as the engine requires of a view that the page can
// script, and is shown once the engine says it is ready.
GtkWidget* createPopup(WebKitWebView* opener, WebKitNavigationAction*, gpointer data) {
  auto* application = static_cast<GtkApplication*>(data);
  GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr));
  GtkWidget* window = newWindow(application, web);
  g_signal_connect(web, "create", G_CALLBACK(createPopup), application);
  g_signal_connect_swapped(web, "ready-to-show", G_CALLBACK(gtk_window_present), window);
  return web;
}

void activate(GtkApplication* application, gpointer data) {
  const auto* url = static_cast<const std::string*>(data);
  GtkWidget* web = webkit_web_view_new();
  // A pop-up the page opens from a script, not from a click, needs the engine's leave.
  webkit_settings_set_javascript_can_open_windows_automatically(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web)), TRUE);
  GtkWidget* window = newWindow(application, web);
  g_signal_connect(web, "create", G_CALLBACK(createPopup), application);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), url->c_str());
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  std::string url = argv[1];

  GObjectOwner<GtkApplication> application(
      gtk_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE));
  g_signal_connect(application.get(), "activate", G_CALLBACK(activate), &url);
  // The URL is the program's own argument, not a file for GApplication to open, so only the
  // program's name is passed on.
  return g_application_run(G_APPLICATION(application.get()), 1, argv);
}
