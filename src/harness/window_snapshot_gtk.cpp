// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/window_snapshot_gtk.h"

#include <memory>

#include "support/gobject_ptr.h"
#include "support/guarded.h"

namespace tarnu {

namespace {
struct RenderNodeDeleter {
  void operator()(GskRenderNode* node) const noexcept { gsk_render_node_unref(node); }
};

void drawWindow(GtkWindow* window, GtkWidget* webView, GdkTexture* page, const std::string& path) {
  GtkWidget* widget = GTK_WIDGET(window);
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (width <= 0 || height <= 0 || !renderer) return;

  graphene_rect_t pageArea;
  if (!gtk_widget_compute_bounds(webView, widget, &pageArea)) return;

  auto frame = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(frame.get(), GDK_SNAPSHOT(snapshot), width, height);
  gtk_snapshot_append_texture(snapshot, page, &pageArea);
  std::unique_ptr<GskRenderNode, RenderNodeDeleter> node(gtk_snapshot_free_to_node(snapshot));
  if (!node) return;

  graphene_rect_t viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto image =
      GObjectPtr<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), &viewport));
  if (image) gdk_texture_save_to_png(image.get(), path.c_str());
}

// A picture waiting for the window's next frame.
struct PendingSnapshot {
  GObjectPtr<GtkWindow> window;
  GObjectPtr<GtkWidget> webView;
  GObjectPtr<GdkTexture> page;
  std::string path;
  gulong handler = 0;
};

void afterPaint(GdkFrameClock* clock, gpointer data) noexcept {
  auto* pending = static_cast<PendingSnapshot*>(data);
  guarded("window snapshot", [&] {
    if (gtk_widget_get_mapped(GTK_WIDGET(pending->window.get())))
      drawWindow(pending->window.get(), pending->webView.get(), pending->page.get(), pending->path);
  });
  // Disconnecting frees the pending picture.
  g_signal_handler_disconnect(clock, pending->handler);
}
}  // namespace

void writeWindowSnapshot(GtkWindow* window, GtkWidget* webView, GdkTexture* page,
                         const std::string& path) {
  // GTK keeps the drawing of the window's last frame only until something in it asks to be drawn
  // again, which a page that paints does all the time; the window's own drawing is then missing
  // until the next frame, and so would be the header bar in the picture. Under Wayland, where the
  // compositor paces the frames, that was the case for almost every picture. The picture is taken
  // just after the next frame has been drawn, which is asked for here.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) return;
  auto* pending =
      new PendingSnapshot{GObjectPtr<GtkWindow>::ref(window), GObjectPtr<GtkWidget>::ref(webView),
                          GObjectPtr<GdkTexture>::ref(page), path};
  pending->handler = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(afterPaint), pending,
      +[](gpointer data, GClosure*) { delete static_cast<PendingSnapshot*>(data); },
      GConnectFlags{});
  gtk_widget_queue_draw(GTK_WIDGET(window));
}

}  // namespace tarnu
