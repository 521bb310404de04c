// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every name that pages see or send: the message handler, the page-side shim, the test run's
// report function and the message types. Nothing else spells them.

#include <string_view>

namespace tarnu {

// The script message handler a page posts to, and the name of the user message that carries a
// post from the web process to the page's own view.
inline constexpr std::string_view kBridgeHandlerName = "TarnuNative";

// The page-side shim, injected at document start in every main frame.
inline constexpr std::string_view kBridgeScript =
    "window.TarnuNative={postMessage:function(m){window.webkit.messageHandlers.TarnuNative."
    "postMessage(m)}};";

// Defined in the page right before a test script runs; the script reports through it.
inline constexpr std::string_view kReportFunction =
    "window.__tarnuReport=function(o){window.webkit.messageHandlers.TarnuNative.postMessage("
    "JSON.stringify(o))};";

// The "type" of each message.
inline constexpr std::string_view kNotifyType = "notify";
inline constexpr std::string_view kTestResultType = "test-result";
inline constexpr std::string_view kSnapshotType = "snapshot";
inline constexpr std::string_view kTestLogType = "test-log";

}  // namespace tarnu
