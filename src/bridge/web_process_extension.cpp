// Runs inside every web process. It does two things the engine's API cannot do from the program's
// side.
//
// A page posts its bridge messages through
// window.webkit.messageHandlers.TarnuNative.postMessage, which on its own delivers them to the
// user content manager, and a pop-up shares its opener's manager without saying which view
// posted. So in each frame of each page this replaces that handler's postMessage with one that
// sends the message to the page's own web view, where the window controller that owns the view
// receives it. The replacement sits on the handler's prototype: the handler object itself is a
// wrapper that the engine drops whenever the page collects garbage and makes anew on the next
// use, and a property of its own would go with it.
//
// The engine refuses a user agent whose application version is empty ("TarnuDesktop/ (macOS)"
// is not a valid product token to it) and sends its own instead. The program passes the user agent
// it wants at start-up; where the engine's differs, each request's header and the page's
// navigator.userAgent are given the wanted one.

#include <string>

#include <webkit/webkit-web-process-extension.h>

#include "main/glib_memory.h"
#include "main/gobject_ptr.h"

namespace {

using tarnu::GBytesPtr;
using tarnu::GObjectPtr;

constexpr const char* kHandlerName = "TarnuNative";

// Defines the handler's postMessage for this frame. A value that is not a string, or a string
// that has no UTF-8 form (a lone surrogate), is forwarded as "not a string" so that the program
// ignores it; the check is taken from the page's realm before any page script runs.
constexpr const char* kInstallScript = R"js((function (send) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.TarnuNative;
  if (!handler) return;
  // The prototype lasts as long as the frame's window. A frame's first, empty document and the
  // page that replaces it share that window, so the second call finds the replacement in place.
  var prototype = Object.getPrototypeOf(handler);
  var engine = Object.getOwnPropertyDescriptor(prototype, 'postMessage');
  if (!engine || !engine.writable) return;
  var enginePostMessage = engine.value;
  var isWellFormed = String.prototype.isWellFormed;
  var apply = Reflect.apply;
  Object.defineProperty(prototype, 'postMessage', {
    value: function postMessage(message) {
      // The namespace gives the program's handler as the wrapper that exists now: the object
      // the page called through, unless the call came through some other handler.
      if (this !== handlers.TarnuNative) return apply(enginePostMessage, this, [message]);
      var text = typeof message === 'string' && apply(isWellFormed, message, []);
      send(text, text ? message : '');
    },
    writable: false, configurable: false, enumerable: false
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
  WebKitUserMessage* message = webkit_user_message_new(kHandlerName, body);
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
  if (install && jsc_value_is_function(install.get())) {
    GObjectPtr<JSCValue>::adopt(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_NONE));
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
