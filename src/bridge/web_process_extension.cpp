// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside every web process. It does three things the engine's API cannot do from the
// program's side.
//
// A page posts its bridge messages through
// window.webkit.messageHandlers.TarnuNative.postMessage, which on its own delivers them to the
// user content manager, and a pop-up shares its opener's manager without saying which view
// posted. So in each frame of each page this replaces that postMessage with one that sends the
// message to the page's own web view, where the window controller that owns the view receives it.
//
// The replacement goes on the handler's prototype, not on the handler object. The handler object
// is a wrapper that the engine drops whenever nothing in the page refers to it and makes anew on
// the next lookup, so anything defined on it is gone after a garbage collection. The prototype
// belongs to the window object, which keeps it (and every wrapper made later uses it) until the
// frame's next document, when the engine asks for the replacement again. The replacement also
// holds the handler, which keeps that wrapper alive, the same object for every lookup.
//
// Only the server's own frames speak through the bridge: a post is sent on only when the document
// that made it, and its page's main frame, have the server's origin, as the engine knows them
// (bridge/bridge_sender.h; in a test run the program's own pages too). The program passes the
// server's address at start-up and again whenever it changes, so each post is judged by the address
// of the moment. The origins are read in a script world of the extension's own, where no page
// script can change what they say.
//
// The engine refuses a user agent whose application version is empty ("TarnuDesktop/ (macOS)"
// is not a valid product token to it) and sends its own instead. The program passes the user agent
// it wants at start-up; where the engine's differs, each request's header and the page's
// navigator.userAgent are given the wanted one.

#include <string>
#include <string_view>

#include <webkit/webkit-web-process-extension.h>

#include "bridge/bridge_sender.h"
#include "bridge/protocol.h"
#include "support/glib_memory.h"
#include "support/gobject_ptr.h"

namespace {

using tarnu::GBytesPtr;
using tarnu::GObjectPtr;

// Defines postMessage for this frame. A value that is not a string, or a string that has no UTF-8
// form (a lone surrogate), is forwarded as "not a string" so that the program ignores it; the check
// is taken from the page's realm before any page script runs.
//
// `this` is this frame's TarnuNative handler for every post through the bridge. Another frame's or
// window's handler reaches this function only when a page borrows it, and is handed to the
// replacement in that handler's own window, which knows its page; any other handler goes to the
// engine's own method.
constexpr const char* kInstallScript = R"js((function (send, name) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[name];
  if (!handler) return;
  var getPrototypeOf = Object.getPrototypeOf;
  var describe = Object.getOwnPropertyDescriptor;
  var prototype = getPrototypeOf(handler);
  var engine = describe(prototype, 'postMessage');
  // Without its method there the bridge would be silently cut off; the warning says so.
  if (!engine) throw new Error('the message handler prototype has no postMessage');
  // A frame's first, empty document and the page that replaces it share the window object, and so
  // the prototype, which then holds the replacement already.
  if (!engine.configurable) return;
  var isWellFormed = String.prototype.isWellFormed;
  var apply = Reflect.apply;
  function postMessage(message) {
    if (this !== handler) {
      var theirs = this !== null && typeof this === 'object' ? getPrototypeOf(this) : null;
      var replacement = theirs && theirs !== prototype ? describe(theirs, 'postMessage') : null;
      if (replacement && !replacement.configurable && typeof replacement.value === 'function')
        return apply(replacement.value, this, [message]);
      return apply(engine.value, this, arguments);
    }
    var text = typeof message === 'string' && apply(isWellFormed, message, []);
    send(text, text ? message : '');
  }
  Object.defineProperty(prototype, 'postMessage', {
    value: postMessage, writable: false, configurable: false, enumerable: engine.enumerable
  });
}))js";

constexpr const char* kUserAgentScript = R"js((function (userAgent) {
  if (navigator.userAgent === userAgent) return;
  Object.defineProperty(Navigator.prototype, 'userAgent', {
    get: function () { return userAgent; }, configurable: true, enumerable: true
  });
}))js";

WebKitWebProcessExtension* gExtension = nullptr;
std::string gUserAgent;
// The server address whose frames alone the bridge serves, and whether this is a test run.
std::string gServer;
bool gTestRun = false;
// Where the origins are read: a world of its own, whose objects no page script reaches.
WebKitScriptWorld* gOriginWorld = nullptr;

// The frame a send function was made for, and its page. The frame keeps its send function across
// its documents (the first, empty one and the page that replaces it share it), so the frame is
// asked at each post which document it holds.
struct FrameRef {
  guint64 pageId;
  GWeakRef frame;
};

void freeFrameRef(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  g_weak_ref_clear(&ref->frame);
  delete ref;
}

// What a frame's document is read for, in the extension's own world: its origin, and its main
// frame's origin when the main frame is of the same origin (the engine lets no frame read
// another origin's, and the rule needs both the same). Each as the engine serialises it, or empty.
constexpr const char* kOriginsScript =
    "[self.origin, (function () { try { return top.origin; } catch (e) { return ''; } })()]";

struct Origins {
  std::string frame;
  std::string main;
};

Origins originsOf(WebKitFrame* frame) {
  Origins origins;
  auto context = GObjectPtr<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, gOriginWorld));
  if (!context) return origins;
  auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), kOriginsScript, -1));
  auto text = [&](unsigned index) {
    auto item =
        GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(value.get(), index));
    if (!item || !jsc_value_is_string(item.get())) return std::string();
    return std::string(tarnu::GCharPtr(jsc_value_to_string(item.get())).get());
  };
  if (value && jsc_value_is_array(value.get())) origins = {text(0), text(1)};
  if (jsc_context_get_exception(context.get())) jsc_context_clear_exception(context.get());
  return origins;
}

void sendToView(JSCValue* isText, JSCValue* text, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  WebKitWebPage* page = webkit_web_process_extension_get_page(gExtension, ref->pageId);
  if (!page) return;
  auto frame =
      GObjectPtr<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)));
  if (!frame) return;
  // Anyone else's post is dropped without a word, as a malformed one is.
  Origins origins = originsOf(frame.get());
  const char* uri = webkit_frame_get_uri(frame.get());
  tarnu::BridgeSender sender{origins.frame, origins.main,
                             static_cast<bool>(webkit_frame_is_main_frame(frame.get())),
                             uri ? uri : ""};
  if (!tarnu::bridgeSenderAccepted(sender, gServer, gTestRun)) return;
  GVariant* body;
  if (jsc_value_to_boolean(isText) && jsc_value_is_string(text)) {
    // As bytes, so that a NUL inside the text survives.
    GBytesPtr bytes(jsc_value_to_string_as_bytes(text));
    gsize size = 0;
    const void* contents = g_bytes_get_data(bytes.get(), &size);
    GVariant* array = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, contents, size, 1);
    body = g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, array);
  } else {
    body = g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, nullptr);
  }
  WebKitUserMessage* message =
      webkit_user_message_new(std::string(tarnu::kBridgeHandlerName).c_str(), body);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  auto context =
      GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto* ref = new FrameRef{webkit_web_page_get_id(page), {}};
  g_weak_ref_init(&ref->frame, frame);
  auto send = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(sendToView), ref, freeFrameRef,
                             G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  auto install =
      GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), kInstallScript, -1));
  std::string handlerName(tarnu::kBridgeHandlerName);
  if (install && jsc_value_is_function(install.get())) {
    GObjectPtr<JSCValue>::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, send.get(),
                                                        G_TYPE_STRING, handlerName.c_str(),
                                                        G_TYPE_NONE));
  }
  if (!gUserAgent.empty()) {
    auto setUserAgent =
        GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), kUserAgentScript, -1));
    if (setUserAgent && jsc_value_is_function(setUserAgent.get())) {
      GObjectPtr<JSCValue>::adopt(jsc_value_function_call(setUserAgent.get(), G_TYPE_STRING,
                                                          gUserAgent.c_str(), G_TYPE_NONE));
    }
  }
  if (JSCException* exception = jsc_context_get_exception(context.get())) {
    g_warning("Tarnu bridge: %s", jsc_exception_get_message(exception));
    jsc_context_clear_exception(context.get());
  }
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (headers) {
    const char* current = soup_message_headers_get_one(headers, "User-Agent");
    if (!current || gUserAgent != current)
      soup_message_headers_replace(headers, "User-Agent", gUserAgent.c_str());
  }
  return FALSE;  // the request goes on
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  if (!gUserAgent.empty())
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

// The program's news: the server address, whenever it changes. Only the program's own process
// sends messages to the extension.
void onExtensionMessage(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (std::string_view(webkit_user_message_get_name(message)) != tarnu::kBridgeServerMessageName ||
      !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
    return;
  gServer = g_variant_get_string(parameters, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* data) {
  gExtension = extension;
  gOriginWorld = webkit_script_world_new();
  auto* parameters = const_cast<GVariant*>(data);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssb)"))) {
    const char* userAgent = nullptr;
    const char* server = nullptr;
    gboolean testRun = FALSE;
    g_variant_get(parameters, "(&s&sb)", &userAgent, &server, &testRun);
    gUserAgent = userAgent;
    gServer = server;
    gTestRun = testRun;
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(onExtensionMessage), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
