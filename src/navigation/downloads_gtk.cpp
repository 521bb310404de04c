// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/downloads_gtk.h"

#include "support/glib_memory.h"

namespace tarnu {

Downloads::~Downloads() {
  std::map<WebKitDownload*, std::unique_ptr<Followed>> all = std::move(followed_);
  followed_.clear();
  for (auto& [download, followed] : all)
    if (followed->waitingForDestination()) webkit_download_cancel(download);
}

void Downloads::follow(WebKitDownload* download) {
  followed_[download] = std::make_unique<Followed>(*this, download);
}

void Downloads::finished(WebKitDownload* download) {
  followed_.erase(download);
}

Downloads::Followed::Followed(Downloads& downloads, WebKitDownload* download)
    : downloads_(downloads), download_(GObjectPtr<WebKitDownload>::ref(download)) {
  connections_.connect<&Followed::onDecideDestination>(download, "decide-destination", this);
  connections_.connect<&Followed::onFailed>(download, "failed", this);
  connections_.connect<&Followed::onFinished>(download, "finished", this);
}

Downloads::Followed::~Followed() {
  connections_.disconnectAll();
}

bool Downloads::Followed::onDecideDestination(const char* suggested) {
  destinationAsked_ = true;
  downloads_.owner_.chooseDownloadDestination(download_.get(), suggested ? suggested : "");
  return true;  // the destination is set now or later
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
    downloads.owner_.downloadComplete(destination ? takeString(g_path_get_basename(destination))
                                                  : "");
  }
  downloads.finished(download);  // this object is gone from here on
}

}  // namespace tarnu
