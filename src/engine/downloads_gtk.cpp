// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/downloads_gtk.h"

#include "engine/notifications_gtk.h"
#include "harness/test_run_gtk.h"
#include "support/glib_memory.h"
#include "support/i18n.h"

namespace tarnu {

namespace {
constexpr const char* kDownloadCompleteTitle = N_("Download complete");
}  // namespace

Downloads::Downloads(WebKitNetworkSession* session, Notifications& notifications, TestRun* testRun)
    : notifications_(notifications), testRun_(testRun) {
  connections_.connect<&Downloads::onDownloadStarted>(session, "download-started", this);
}

Downloads::~Downloads() {
  connections_.disconnectAll();
  std::map<WebKitDownload*, std::unique_ptr<Followed>> all = std::move(followed_);
  followed_.clear();
  for (auto& [download, followed] : all)
    if (followed->waitingForDestination()) webkit_download_cancel(download);
}

void Downloads::onDownloadStarted(WebKitDownload* download) {
  followed_[download] = std::make_unique<Followed>(*this, download);
}

void Downloads::forgetView(WebKitWebView* web) {
  for (auto it = followed_.begin(); it != followed_.end();) {
    if (it->second->startedIn(web) && it->second->waitingForDestination()) {
      std::unique_ptr<Followed> forgotten = std::move(it->second);
      it = followed_.erase(it);
      webkit_download_cancel(forgotten->download());
    } else {
      ++it;
    }
  }
  runIdleWork();
}

void Downloads::whenIdle(std::function<void()> idle) {
  idle_ = std::move(idle);
  runIdleWork();
}

void Downloads::finished(WebKitDownload* download) {
  followed_.erase(download);
  runIdleWork();
}

void Downloads::runIdleWork() {
  if (!followed_.empty() || !idle_) return;
  // The work may end the downloads themselves.
  std::function<void()> idle = std::move(idle_);
  idle_ = nullptr;
  idle();
}

Downloads::Followed::Followed(Downloads& downloads, WebKitDownload* download)
    : downloads_(downloads),
      download_(GObjectPtr<WebKitDownload>::ref(download)),
      webView_(webkit_download_get_web_view(download)) {
  connections_.connect<&Followed::onDecideDestination>(download, "decide-destination", this);
  connections_.connect<&Followed::onFailed>(download, "failed", this);
  connections_.connect<&Followed::onFinished>(download, "finished", this);
}

Downloads::Followed::~Followed() {
  connections_.disconnectAll();
  if (saveDialog_) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(saveDialog_.get()));
}

bool Downloads::Followed::onDecideDestination(const char* suggested) {
  std::string name = suggested ? suggested : "";
  if (TestRun* run = downloads_.testRun_) {
    destinationSet_ = true;
    run->placeDownload(download_.get(), name);
  } else {
    askForDestination(name);
  }
  return true;  // the destination is set now or later
}

void Downloads::Followed::askForDestination(const std::string& suggested) {
  GtkWindow* window = nullptr;
  if (GObjectPtr<WebKitWebView> web = webView_.lock())
    window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(web.get())));
  saveDialog_ = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      nullptr, window, GTK_FILE_CHOOSER_ACTION_SAVE, _("Save"), _("Cancel")));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(saveDialog_.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(saveDialog_.get()), TRUE);
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(downloads));
    gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
  }
  gtk_file_chooser_set_current_name(chooser, suggested.c_str());
  connections_.connect<&Followed::onSaveResponse>(saveDialog_.get(), "response", this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(saveDialog_.get()));
}

void Downloads::Followed::onSaveResponse(int response) {
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto file =
        GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(saveDialog_.get())));
    if (file) path = takeString(g_file_get_path(file.get()));
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(saveDialog_.get()));
  saveDialog_.reset();
  destinationSet_ = true;
  if (path.empty()) {
    webkit_download_cancel(download_.get());
    return;
  }
  // The dialog has asked before replacing a file of that name.
  webkit_download_set_allow_overwrite(download_.get(), TRUE);
  webkit_download_set_destination(download_.get(), path.c_str());
}

void Downloads::Followed::onFailed(GError*) {
  failed_ = true;
}

void Downloads::Followed::onFinished() {
  // The engine reports the end of a failed or cancelled download as finished too.
  Downloads& downloads = downloads_;
  WebKitDownload* download = download_.get();
  if (!failed_) {
    const char* destination = webkit_download_get_destination(download);
    downloads.notifications_.send(_(kDownloadCompleteTitle),
                                  destination ? takeString(g_path_get_basename(destination)) : "",
                                  std::nullopt);
  }
  downloads.finished(download);  // this object is gone from here on
}

}  // namespace tarnu
