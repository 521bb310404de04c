// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/permissions_gtk.h"

#include <optional>
#include <string>

#include "navigation/policy.h"
#include "window/page_dialog_rules.h"

namespace tarnu {

PagePermissions::PagePermissions(WebKitWebView* web, const Settings& settings)
    : web_(web), settings_(settings) {
  connections_.connect<&PagePermissions::onPermissionRequest>(web, "permission-request", this);
}

PagePermissions::~PagePermissions() {
  connections_.disconnectAll();
}

bool PagePermissions::onPermissionRequest(WebKitPermissionRequest* request) {
  const char* uri = webkit_web_view_get_uri(web_);
  bool onServer =
      sameOrigin(uri ? std::optional<std::string>(uri) : std::nullopt, settings_.server());
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    // The server's own web client may notify, as the bridge's notifications do; nobody else.
    if (onServer) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return true;
  }
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;  // the engine denies
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  MediaDecision decision =
      decideMediaCapture(webkit_user_media_permission_is_for_audio_device(media),
                         webkit_user_media_permission_is_for_video_device(media), onServer);
  if (decision == MediaDecision::Grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return true;
}

}  // namespace tarnu
