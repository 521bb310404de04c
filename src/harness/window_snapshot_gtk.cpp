// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/window_snapshot_gtk.h"

#include <memory>

#include "support/gobject_ptr.h"

namespace tarnu {

namespace {
struct RenderNodeDeleter {
  void operator()(GskRenderNode* node) const noexcept { gsk_render_node_unref(node); }
};
}  // namespace

void writeWindowSnapshot(GtkWindow* window, GtkWidget* webView, GdkTexture* page,
                         const std::string& path) {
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

namespace {

// A picture waiting for its window's next frame; it holds what it will draw.
struct PendingSnapshot {
  GObjectPtr<GtkWindow> window;
  GObjectPtr<GtkWidget> webView;
  GObjectPtr<GdkTexture> page;
  std::string path;
  GObjectPtr<GdkFrameClock> clock;
  gulong handler = 0;
};

void onAfterPaint(GdkFrameClock*, gpointer data) {
  std::unique_ptr<PendingSnapshot> pending(static_cast<PendingSnapshot*>(data));
  g_signal_handler_disconnect(pending->clock.get(), pending->handler);
  if (gtk_widget_get_mapped(GTK_WIDGET(pending->window.get())))
    writeWindowSnapshot(pending->window.get(), pending->webView.get(), pending->page.get(),
                        pending->path);
}

}  // namespace

void writeWindowSnapshotAfterNextFrame(GtkWindow* window, GtkWidget* webView, GdkTexture* page,
                                       const std::string& path) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) {
    writeWindowSnapshot(window, webView, page, path);
    return;
  }
  auto* pending = new PendingSnapshot{
      GObjectPtr<GtkWindow>::ref(window), GObjectPtr<GtkWidget>::ref(webView),
      GObjectPtr<GdkTexture>::ref(page), path, GObjectPtr<GdkFrameClock>::ref(clock)};
  pending->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), pending);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

}  // namespace tarnu
