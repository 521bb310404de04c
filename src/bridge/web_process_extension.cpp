// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside every web process. It does two things the engine's API cannot do from the program's
// side.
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
// The engine refuses a user agent whose application version is empty ("TarnuDesktop/ (macOS)"
// is not a valid product token to it) and sends its own instead. The program passes the user agent
// it wants at start-up; where the engine's differs, each request's header and the page's
// navigator.userAgent are given the wanted one.

#include <string>

#include <webkit/webkit-web-process-extension.h>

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

struct PageRef {
  guint64 pageId;
};

void sendToView(JSCValue* isText, JSCValue* text, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  WebKitWebPage* page = webkit_web_process_extension_get_page(gExtension, ref->pageId);
  if (!page) return;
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
  auto* ref = g_new(PageRef, 1);
  ref->pageId = webkit_web_page_get_id(page);
  auto send = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(sendToView), ref, g_free,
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

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* data) {
  gExtension = extension;
  auto* parameters = const_cast<GVariant*>(data);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    const char* userAgent = nullptr;
    g_variant_get(parameters, "(&s)", &userAgent);
    gUserAgent = userAgent;
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
