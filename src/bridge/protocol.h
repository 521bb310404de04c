// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every name that pages see or send: the message handler, the page-side shim, the test run's
// report function, the message types and their keys, the program's own URL scheme, the marker of
// a pop-up meant for the browser and the program's token in the user agent. Nothing else spells
// them.

#include <string_view>

namespace tarnu {

// The script message handler a page posts to, and the name of the user message that carries a
// post from the web process to the page's own view.
inline constexpr std::string_view kBridgeHandlerName = "TarnuNative";

// The user message that tells every web process the server address, whose frames alone the
// bridge serves. Every web process also gets the address at its start, with the user agent.
inline constexpr std::string_view kBridgeServerMessageName = "TarnuServer";

// The page-side shim, injected at document start in every main frame.
inline constexpr std::string_view kBridgeScript =
    "window.TarnuNative={postMessage:function(m){window.webkit.messageHandlers.TarnuNative."
    "postMessage(m)}};";

// Defined in the page right before a test script runs; the script reports through it.
inline constexpr std::string_view kReportFunction =
    "window.__tarnuReport=function(o){window.webkit.messageHandlers.TarnuNative.postMessage("
    "JSON.stringify(o))};";

// Notification.requestPermission as a page that already has the permission expects it: the
// engine answers a request that comes without a click of the user's with "denied" even then, and
// web clients ask again before every notification. A page without the permission asks the
// engine as before.
inline constexpr std::string_view kNotificationPermissionScript =
    "(function(){var N=window.Notification;if(!N||typeof N.requestPermission!=='function')return;"
    "var ask=N.requestPermission;N.requestPermission=function(done){"
    "if(N.permission!=='granted')return ask.apply(N,arguments);"
    "var answer=Promise.resolve('granted');"
    "if(typeof done==='function')answer.then(function(p){done(p)});return answer}})();";

// The keys of a message's members.
inline constexpr std::string_view kTypeKey = "type";
inline constexpr std::string_view kTitleKey = "title";
inline constexpr std::string_view kBodyKey = "body";
inline constexpr std::string_view kLinkKey = "link";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kLineKey = "line";

// What the user typed, followed in every frame, frames that a page writes itself included (which
// get no script of their own: the frame above follows them, found every second and whenever the
// focus goes into one): each field or editable area the user typed into is marked with an
// attribute of the program's, which a submit of its form takes off again. It runs in the page's
// own world, where frames can reach each other; it only ever marks what the user typed.
inline constexpr std::string_view kEditTrackingScript =
    "(function(){function input(e){if(!e.isTrusted)return;"
    "var t=e.composedPath?e.composedPath()[0]:e.target;if(!t||t.nodeType!==1)t=e.target;"
    "if(!t||!t.setAttribute)return;var area=t.closest?t.closest('[contenteditable]'):null;"
    "if(!area&&t.ownerDocument&&t.ownerDocument.designMode==='on')area=t.ownerDocument.body;"
    "(area||t).setAttribute('data-tarnu-typed','')}"
    "function submit(e){var typed=e.target.querySelectorAll?"
    "e.target.querySelectorAll('[data-tarnu-typed]'):[];"
    "for(var i=0;i<typed.length;i++)typed[i].removeAttribute('data-tarnu-typed')}"
    // document.open() erases a frame's listeners: each look adds them again, which changes
    // nothing where they are still there.
    "function follow(w){try{w.addEventListener('input',input,true);"
    "w.addEventListener('submit',submit,true);"
    "for(var i=0;i<w.frames.length;i++)follow(w.frames[i])}catch(e){}}"
    "if(window.__tarnuTyping)return;window.__tarnuTyping=true;follow(window);"
    "addEventListener('blur',function(){follow(window)},true);"
    "setInterval(function(){follow(window)},1000)})();";
// True when the page, in its main frame or a frame of its own origin, holds text the user typed:
// a marked field that still holds text other than what it started with (never a password), or a
// marked editable area that still holds text. It runs in the page's own world, where the page's
// frames can be reached.
inline constexpr std::string_view kHasEditsQuery =
    "(function check(w){try{var typed=w.document.querySelectorAll('[data-tarnu-typed]');"
    "for(var i=0;i<typed.length;i++){var el=typed[i];"
    "if('value' in el&&!el.isContentEditable){if(el.type!=='password'&&"
    "String(el.value).trim()!==''&&el.value!==el.defaultValue)return true}"
    "else if((el.textContent||'').trim()!=='')return true}}catch(e){}"
    "for(var j=0;j<w.frames.length;j++){try{if(check(w.frames[j]))return true}catch(e){}}"
    "return false})(window)";

// The function the web client script (clients/profiles.h, clientScript) reports through, at
// document end in the main frame: each report becomes a "client" message.
inline constexpr std::string_view kClientReportFunction =
    "function(o){o.type='client';window.webkit.messageHandlers.TarnuNative.postMessage("
    "JSON.stringify(o))}";

// navigator.registerProtocolHandler and unregisterProtocolHandler (HTML standard) and
// navigator.setAppBadge and clearAppBadge (Badging API), which the engine lacks, injected at
// document start in the main frame of a secure context, as the standards offer them. Each checks
// and converts its arguments as the standard does, throwing or rejecting as it would, and posts
// what it accepted; the program checks it again (clients/standards.h). The functions are defined
// even where the engine has its own, so that every call reaches the program.
inline constexpr std::string_view kStandardsScript = R"js((function () {
  var proto = window.Navigator && window.Navigator.prototype;
  if (!window.isSecureContext || !proto) return;
  var stringify = JSON.stringify, WebUrl = window.URL, Failure = window.DOMException;
  var Later = window.Promise;
  var safelisted = ['bitcoin', 'ftp', 'ftps', 'geo', 'im', 'irc', 'ircs', 'magnet', 'mailto',
    'matrix', 'mms', 'news', 'nntp', 'openpgp4fpr', 'sftp', 'sip', 'sms', 'smsto', 'ssh', 'tel',
    'urn', 'webcal', 'wtai', 'xmpp'];
  function post(message) {
    window.webkit.messageHandlers.TarnuNative.postMessage(stringify(message));
  }
  function asciiLower(text) {
    return text.replace(/[A-Z]/g, function (c) { return String.fromCharCode(c.charCodeAt(0) + 32); });
  }
  function handler(type, scheme, url) {
    scheme = asciiLower(String(scheme));
    url = String(url);
    if (safelisted.indexOf(scheme) < 0 && !/^web\+[a-z]+$/.test(scheme))
      throw new Failure('A page may not handle this scheme.', 'SecurityError');
    if (url.indexOf('%s') < 0)
      throw new Failure('The handler address holds no "%s".', 'SyntaxError');
    var parsed;
    try {
      parsed = new WebUrl(url, document.baseURI);
    } catch (e) {
      throw new Failure('The handler address is not a URL.', 'SyntaxError');
    }
    if ((parsed.protocol !== 'http:' && parsed.protocol !== 'https:') ||
        parsed.origin !== window.location.origin)
      throw new Failure('The handler address is on another origin.', 'SecurityError');
    post({type: type, scheme: scheme, url: parsed.href});
  }
  function define(name, value) {
    Object.defineProperty(proto, name, {value: value, writable: true, configurable: true,
                                        enumerable: true});
  }
  define('registerProtocolHandler', function registerProtocolHandler(scheme, url) {
    if (arguments.length < 2) throw new TypeError('Two arguments are needed.');
    handler('register-protocol-handler', scheme, url);
  });
  define('unregisterProtocolHandler', function unregisterProtocolHandler(scheme, url) {
    if (arguments.length < 2) throw new TypeError('Two arguments are needed.');
    handler('unregister-protocol-handler', scheme, url);
  });
  define('setAppBadge', function setAppBadge(contents) {
    if (contents === undefined) {
      post({type: 'app-badge', badge: 'flag'});
      return Later.resolve();
    }
    var n;
    try {
      n = +contents;
    } catch (e) {
      return Later.reject(e);
    }
    if (!isFinite(n)) return Later.reject(new TypeError('The badge is not a finite number.'));
    n = n < 0 ? Math.ceil(n) : Math.floor(n);
    if (n < 0 || n > 9007199254740991)
      return Later.reject(new TypeError('The badge is out of range.'));
    post({type: 'app-badge', badge: String(n)});
    return Later.resolve();
  });
  define('clearAppBadge', function clearAppBadge() {
    post({type: 'app-badge', badge: '0'});
    return Later.resolve();
  });
})();)js";

// The "type" of each message.
inline constexpr std::string_view kNotifyType = "notify";
inline constexpr std::string_view kTestResultType = "test-result";
inline constexpr std::string_view kSnapshotType = "snapshot";
inline constexpr std::string_view kTestLogType = "test-log";
inline constexpr std::string_view kClientType = "client";
inline constexpr std::string_view kRegisterProtocolHandlerType = "register-protocol-handler";
inline constexpr std::string_view kUnregisterProtocolHandlerType = "unregister-protocol-handler";
inline constexpr std::string_view kAppBadgeType = "app-badge";

// A navigation to this scheme opens the server address dialog.
inline constexpr std::string_view kAppScheme = "tarnu-app";
// A link of the certificate page that asks to trust the certificate the window was shown.
inline constexpr std::string_view kTrustCertificateUrl = "tarnu-app://trust-certificate";
// A pop-up whose address holds this is meant for the browser.
inline constexpr std::string_view kBrowserMarker = "tarnu_browser=1";

// The program's product token in the user agent, after the engine's own: product, "/", version,
// then the platform text. Web clients that know the program look for it.
inline constexpr std::string_view kUserAgentProduct = "TarnuDesktop";
inline constexpr std::string_view kUserAgentPlatform = " (macOS)";

}  // namespace tarnu
