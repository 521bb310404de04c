// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's side of the page bridge: what every web view is given so that its page can
// post, and how a post that reached the page's own view becomes a call on that window.

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "bridge/page_message.h"
#include "settings/settings.h"
#include "support/gobject_ptr.h"
#include "support/signals.h"

namespace tarnu {

// What a window does with the messages its page posts.
class PageMessageSink {
 public:
  virtual void pageNotification(const NotifyMessage& message) = 0;
  virtual void pageTestResult(const TestResultMessage& message) = 0;
  virtual void pageSnapshot(const SnapshotMessage& message) = 0;
  virtual void pageTestLog(const TestLogMessage& message) = 0;
  // The page's report on its web client, or its use of the protocol handler or badge APIs.
  virtual void pageReport(const PageReport& report) = 0;

 protected:
  ~PageMessageSink() = default;
};

// A content manager for a new family of web views: the page-side shim and the standards' protocol
// handler and badge functions at document start in every main frame, `clientScript` (which
// reports the page's web client; none when empty) at document end there, and the message handler
// registered.
GObjectPtr<WebKitUserContentManager> newBridgeContentManager(std::string_view clientScript);

// Tells the web processes of `context` what the web process extension needs: each new one, as it
// starts, the user agent pages get, the server address and whether this is a test run (which
// lets the program's own pages report), and all of them the new address
// whenever the settings change it, so that the extension serves the bridge to the server's frames
// alone, judged by the address of the moment.
class BridgeServer {
 public:
  BridgeServer(WebKitWebContext* context, Settings& settings, std::string userAgent, bool testRun);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

 private:
  void onInitializeExtensions();

  WebKitWebContext* context_;
  Settings& settings_;
  std::string userAgent_;
  bool testRun_;
  Settings::Observation observation_;
  SignalConnections connections_;
};

// Decodes a user message that the web process sent to a view and hands it to `sink`. Returns
// whether the message was the bridge's; a malformed post of the bridge's is dropped.
bool deliverUserMessage(WebKitUserMessage* message, PageMessageSink& sink);

}  // namespace tarnu
