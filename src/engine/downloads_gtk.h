// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every download of the program, from start to "Download complete": the network session reports
// each one here, whichever window's page started it. Its destination is asked with a save dialog
// over that window (in a test run it goes beside the output file, without a question), and once
// it has arrived whole a notification says so.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

class Notifications;
class TestRun;

class Downloads {
 public:
  // Follows every download of `session`; `testRun` is NULL outside a test run.
  Downloads(WebKitNetworkSession* session, Notifications& notifications, TestRun* testRun);
  // A download still waiting for its destination is cancelled; the others go on, unannounced.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // The window of `web` closes: its downloads that still wait for a destination are cancelled and
  // their dialogs closed; the others go on.
  void forgetView(WebKitWebView* web);
  // Runs `idle` once no download goes on any more: now, or when the last one ends. A later call
  // replaces the work an earlier one left waiting.
  void whenIdle(std::function<void()> idle);

 private:
  class Followed {
   public:
    Followed(Downloads& downloads, WebKitDownload* download);
    ~Followed();
    Followed(const Followed&) = delete;
    Followed& operator=(const Followed&) = delete;

    bool waitingForDestination() const { return !destinationSet_; }
    bool startedIn(WebKitWebView* web) const { return webView_.lock().get() == web; }
    WebKitDownload* download() const { return download_.get(); }

   private:
    bool onDecideDestination(const char* suggested);
    void onFailed(GError* error);
    void onFinished();
    void onSaveResponse(int response);
    // Where a download goes: a save dialog on the Downloads folder with the suggested name.
    void askForDestination(const std::string& suggested);

    Downloads& downloads_;
    GObjectPtr<WebKitDownload> download_;
    // The view that started it.
    GWeakPtr<WebKitWebView> webView_;
    GObjectPtr<GtkFileChooserNative> saveDialog_;
    bool destinationSet_ = false;
    bool failed_ = false;
    SignalConnections connections_;
  };

  void onDownloadStarted(WebKitDownload* download);
  void finished(WebKitDownload* download);
  void runIdleWork();

  Notifications& notifications_;
  TestRun* testRun_;
  std::map<WebKitDownload*, std::unique_ptr<Followed>> followed_;
  std::function<void()> idle_;
  SignalConnections connections_;
};

}  // namespace tarnu
