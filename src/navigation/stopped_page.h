// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page shown in place of one whose web process has stopped: it crashed on every load, or it
// stopped answering. It says why and offers to load the page again.

#include <optional>
#include <string>
#include <string_view>

namespace tarnu {

// Why the engine's web process stopped showing a page.
enum class StopReason { Crashed, ExceededMemoryLimit, Unresponsive };

// The template, in the style of the program's own pages (the offline page's), with the placeholders
// "REASON" (a sentence, once) and "PAGE" (the address of the Reload link, once).
extern const std::string_view kStoppedTemplate;

// The reason as the page words it.
std::string_view stopReasonText(StopReason reason);

// The address that the page's Reload link loads: `page` when it is on `server`, else the web
// client's home route there. Only the server's pages are ever loaded from the link.
std::string reloadAddress(const std::optional<std::string>& page, std::string_view server);

// The template with the reason and the Reload address put in, HTML-escaped as the offline page
// escapes its address. The inserted texts are not searched for placeholders again.
std::string stoppedPage(std::string_view stoppedTemplate, StopReason reason,
                        std::string_view reloadAddress);

}  // namespace tarnu
