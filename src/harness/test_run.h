#pragma once

#include <string>
#include <string_view>

namespace tarnu {

// Defined in the page right before the test script runs; the script reports through it.
inline constexpr std::string_view kReportFunction =
    "window.__tarnuReport=function(o){window.webkit.messageHandlers.TarnuNative.postMessage("
    "JSON.stringify(o))};";

// The delay between the test result and the program's quit.
inline constexpr unsigned kQuitDelayMilliseconds = 1000;

inline std::string testInjection(std::string_view script) {
  return std::string(kReportFunction) + std::string(script);
}

}  // namespace tarnu
