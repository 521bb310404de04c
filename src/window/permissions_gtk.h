// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a window's page may use: desktop notifications for the server's own web client, the
// microphone and camera as the media rule decides; the engine denies everything else.

#include <webkit/webkit.h>

#include "settings/settings.h"
#include "support/signals.h"

namespace tarnu {

class PagePermissions {
 public:
  // Answers the permission requests of `web`, for the server `settings` hold.
  PagePermissions(WebKitWebView* web, const Settings& settings);
  ~PagePermissions();
  PagePermissions(const PagePermissions&) = delete;
  PagePermissions& operator=(const PagePermissions&) = delete;

 private:
  bool onPermissionRequest(WebKitPermissionRequest* request);

  WebKitWebView* web_;
  const Settings& settings_;
  SignalConnections connections_;
};

}  // namespace tarnu
