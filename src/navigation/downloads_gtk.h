// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The downloads of one window: where each goes (asked of the window, which shows the save dialog
// or, in a test run, puts it beside the output) and "Download complete" once it has arrived.

#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>

#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class DownloadOwner {
 public:
  // Sets the download's destination now or later, or cancels it.
  virtual void chooseDownloadDestination(WebKitDownload* download,
                                         const std::string& suggested) = 0;
  // A download arrived whole; `fileName` is the last component of where it went.
  virtual void downloadComplete(const std::string& fileName) = 0;

 protected:
  ~DownloadOwner() = default;
};

class Downloads {
 public:
  explicit Downloads(DownloadOwner& owner) : owner_(owner) {}
  // A download still waiting for its destination is cancelled; the others go on, unannounced.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Takes over a download that started in the window's web view.
  void follow(WebKitDownload* download);

 private:
  class Followed {
   public:
    Followed(Downloads& downloads, WebKitDownload* download);
    ~Followed();
    bool waitingForDestination() const { return !destinationAsked_; }
    WebKitDownload* download() const { return download_.get(); }

   private:
    bool onDecideDestination(const char* suggested);
    void onFailed(GError* error);
    void onFinished();

    Downloads& downloads_;
    GObjectPtr<WebKitDownload> download_;
    bool destinationAsked_ = false;
    bool failed_ = false;
    SignalConnections connections_;
  };

  void finished(WebKitDownload* download);

  DownloadOwner& owner_;
  std::map<WebKitDownload*, std::unique_ptr<Followed>> followed_;
};

}  // namespace tarnu
