// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/test_run_gtk.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness/log_writer.h"
#include "harness/output_paths.h"
#include "harness/test_script.h"
#include "harness/window_snapshot_gtk.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/gobject_ptr.h"

namespace tarnu {

TestRun::TestRun(GApplication* application, std::optional<std::string> script, std::string output)
    : application_(application), script_(std::move(script)), output_(std::move(output)) {}

void TestRun::firstWindowLoaded(WebKitWebView* web) {
  if (!script_ || started_) return;
  started_ = true;
  std::string injection = testInjection(*script_);
  webkit_web_view_evaluate_javascript(web, injection.c_str(), static_cast<gssize>(injection.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TestRun::finish(const std::string& text) {
  g_file_set_contents(output_.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
  GApplication* application = application_;
  runAfter(kQuitDelayMilliseconds, [application] { g_application_quit(application); });
}

void TestRun::snapshot(GtkWindow* window, WebKitWebView* web, const std::string& name) {
  std::optional<std::string> path = snapshotPath(output_, name);
  if (!path) return;
  GAsyncReadyCallback callback;
  gpointer data;
  asyncReady(
      [window = GObjectPtr<GtkWindow>::ref(window), path = *path](GObject* source,
                                                                  GAsyncResult* result) {
        auto page = GObjectPtr<GdkTexture>::adopt(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        // A window closed while the picture was on its way is drawn no more.
        if (!page || !gtk_widget_get_mapped(GTK_WIDGET(window.get()))) return;
        writeWindowSnapshotAfterNextFrame(window.get(), GTK_WIDGET(source), page.get(), path);
      },
      &callback, &data);
  webkit_web_view_get_snapshot(web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, callback, data);
}

void TestRun::placeDownload(WebKitDownload* download, const std::string& suggested) {
  // Only a file or a link is ever removed, never a directory.
  GCharPtr path(g_canonicalize_filename(testDownloadPath(output_, suggested).c_str(), nullptr));
  GStatBuf status;
  if (g_lstat(path.get(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
    g_unlink(path.get());
  webkit_download_set_destination(download, path.get());
}

void writeLogLine(const std::string& line) {
  // The main loop never waits for standard error's reader: a line that finds standard error full
  // waits its turn in memory, and only a reader that has left megabytes unread loses lines.
  standardErrorWriter().write(line);
}

}  // namespace tarnu
