// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pages a window shows of its own (the offline, stopped and certificate pages): where they
// show, and their look, the document's start and its style sheet, light and dark, which each page
// follows with its text.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// The address at which the window shows a page of its own (the offline page, the stopped page).
inline constexpr std::string_view kLocalPageUri = "about:blank";

// Whether `uri` is where the window shows a page of its own, or no page at all.
inline bool isLocalPage(const std::optional<std::string>& uri) {
  return !uri || uri->empty() || *uri == kLocalPageUri;
}

inline constexpr std::string_view kLocalPageStyle =
    "<!doctype html><meta charset=utf-8><style>body{font:15px -apple-system,system-ui;display:grid;"
    "place-items:center;height:100vh;margin:0;background:#fff;color:#16171c}\n"
    "@media(prefers-color-scheme:dark){body{background:#1e1e1e;color:#ececf1}}.c{text-align:center;"
    "max-width:420px;padding:24px}\n"
    ".m{width:64px;height:64px;border-radius:15px;background:linear-gradient(135deg,#6d5bff,#"
    "8f7dff);"
    "display:inline-grid;place-items:center;color:#fff;font-size:30px}\n"
    "h1{font-size:21px;margin:18px 0 6px}p{color:#8a8a8e;line-height:1.45}a{display:inline-block;"
    "margin:14px 6px 0;padding:9px 18px;border-radius:9px;background:#6d5bff;color:#fff;"
    "text-decoration:none;font-weight:600}\n"
    "a.s{background:transparent;color:#6d5bff;border:1px solid #d8d8dc}</style>\n";

}  // namespace tarnu
