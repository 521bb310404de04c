// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of a whole mail window for scripted test runs.

#include <gtk/gtk.h>

#include <string>

namespace tarnu {

// Draws the window off screen, header bar included, paints `page` (the engine's image of the
// page) over the web view's area, and writes the result as PNG to `path`. GTK's own drawing of
// the window leaves the web view's area blank, which is why the page image is painted in. Every
// failure is silent and leaves no file.
void writeWindowSnapshot(GtkWindow* window, GtkWidget* webView, GdkTexture* page,
                         const std::string& path);

// The same, once the window has drawn its next frame: a change of style (the dark variant, a
// theme) reaches the window's widgets as the frame is laid out, so a picture drawn before would
// still show the style they had.
void writeWindowSnapshotAfterNextFrame(GtkWindow* window, GtkWidget* webView, GdkTexture* page,
                                       const std::string& path);

}  // namespace tarnu
