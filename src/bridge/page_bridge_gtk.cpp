// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/page_bridge_gtk.h"

#include <string>
#include <utility>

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

void addScript(WebKitUserContentManager* manager, std::string_view source,
               WebKitUserContentInjectedFrames frames, WebKitUserScriptInjectionTime time,
               const char* world = nullptr) {
  std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames, time, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

GObjectPtr<WebKitUserContentManager> newBridgeContentManager(std::string_view clientScript) {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  constexpr auto kTop = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kAll = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  constexpr auto kStart = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  addScript(manager.get(), kBridgeScript, kTop, kStart);
  addScript(manager.get(), kStandardsScript, kTop, kStart);
  addScript(manager.get(), kNotificationPermissionScript, kAll, kStart);
  addScript(manager.get(), kEditTrackingScript, kAll, kStart);
  if (!clientScript.empty())
    addScript(manager.get(), clientScript, kTop, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler(manager.get(), handler.c_str(),
                                                              nullptr);
  return manager;
}

BridgeServer::BridgeServer(WebKitWebContext* context, Settings& settings, std::string userAgent,
                           bool testRun)
    : context_(context), settings_(settings), userAgent_(std::move(userAgent)), testRun_(testRun) {
  connections_.connect<&BridgeServer::onInitializeExtensions>(
      context, "initialize-web-process-extensions", this);
  observation_ = settings_.observe([this](const SettingsChange& change) {
    if (!change.server) return;
    std::string name(kBridgeServerMessageName);
    webkit_web_context_send_message_to_all_extensions(
        context_,
        webkit_user_message_new(name.c_str(), g_variant_new_string(settings_.server().c_str())));
  });
}

BridgeServer::~BridgeServer() {
  connections_.disconnectAll();
}

void BridgeServer::onInitializeExtensions() {
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context_, g_variant_new("(ssb)", userAgent_.c_str(), settings_.server().c_str(), testRun_));
}

bool deliverUserMessage(WebKitUserMessage* message, PageMessageSink& sink) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBridgeHandlerName) return false;
  std::optional<std::string> body = messageBody(webkit_user_message_get_parameters(message));
  std::optional<PageMessage> decoded = decodePageMessage(body);
  if (!decoded) {
    if (std::optional<PageReport> report = decodePageReport(body)) sink.pageReport(*report);
    return true;
  }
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
