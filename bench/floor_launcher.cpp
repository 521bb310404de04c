// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the start-up and memory benchmark: the least a program on GTK 4 and WebKitGTK 6.0
// can do to show one page in a window. Tarnu Mail is measured against it, so it deliberately has
// no settings, no network session of its own, no user scripts and no extension: whatever Tarnu
// Mail costs above this is the cost of its own features.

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

void activate(GtkApplication* application, gpointer data) {
  const auto* url = static_cast<const std::string*>(data);
  // The window belongs to the application and the web view to the window, so neither needs a
  // reference of the program's own.
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  GtkWidget* web = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), web);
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
