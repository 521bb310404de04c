// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/page_bridge_gtk.h"

#include <string>

namespace tarnu {

namespace {

// The posted text, or nothing for a post that was not a string: the web process sends a maybe
// of bytes, so that a NUL inside the text survives.
std::optional<std::string> messageBody(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("may"))) return std::nullopt;
  GVariant* bytes = g_variant_get_maybe(parameters);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  std::string body(static_cast<const char*>(data), size);
  g_variant_unref(bytes);
  return body;
}

}  // namespace

GObjectPtr<WebKitUserContentManager> newBridgeContentManager() {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::string shim(kBridgeScript);
  WebKitUserScript* script =
      webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  std::string permission(kNotificationPermissionScript);
  script = webkit_user_script_new(permission.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  std::string edits(kEditTrackingScript);
  std::string world(kEditsWorld);
  script = webkit_user_script_new_for_world(edits.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                            world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler(manager.get(), handler.c_str(),
                                                              nullptr);
  return manager;
}

bool deliverUserMessage(WebKitUserMessage* message, PageMessageSink& sink) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBridgeHandlerName) return false;
  std::optional<PageMessage> decoded =
      decodePageMessage(messageBody(webkit_user_message_get_parameters(message)));
  if (!decoded) return true;
  std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Body, NotifyMessage>) {
          sink.pageNotification(body);
        } else if constexpr (std::is_same_v<Body, TestResultMessage>) {
          sink.pageTestResult(body);
        } else if constexpr (std::is_same_v<Body, SnapshotMessage>) {
          sink.pageSnapshot(body);
        } else {
          static_assert(std::is_same_v<Body, TestLogMessage>);
          sink.pageTestLog(body);
        }
      },
      *decoded);
  return true;
}

}  // namespace tarnu
