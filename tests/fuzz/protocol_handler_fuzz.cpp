// SPDX-License-Identifier: GPL-3.0-or-later
// The standards' rules and the page's client reports, on whatever a page may post. A handler is
// kept only for mailto:, with "%s", from and on the server's own origin and one of its pages; the
// address it opens stays on the server and carries the mailto: URL's checked fields; a badge is
// "flag" or a count the page's numbers hold; a report's facts pass their checks; and the web client
// script names no client but a known one, whatever the setting says.
//
// Input: the scheme, the template, the calling page's address, the server address, a mailto:
// URL, and a last field used as a badge value, a setting and a reported base, separated by NULs.

#include <glib.h>

#include "clients/mailto.h"
#include "clients/profiles.h"
#include "clients/standards.h"
#include "clients/web_origin.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/url_text.h"

namespace {

using namespace tarnu;
using fuzz::expect;

void checkHandler(const std::string& scheme, const std::string& templateUrl,
                  const std::string& page, const std::string& server, const std::string& url) {
  std::variant<std::string, HandlerRefusal> decision =
      decideProtocolHandler(scheme, templateUrl, page, server);
  if (const std::string* handler = std::get_if<std::string>(&decision)) {
    expect(*handler == templateUrl, "the template is kept as given");
    std::string lower = scheme;
    for (char& c : lower) c = g_ascii_tolower(c);
    expect(lower == "mailto", "only mailto: handlers are kept");
    size_t placeholder = templateUrl.find("%s");
    expect(placeholder != std::string::npos, "a kept template holds %s");
    std::string filled =
        templateUrl.substr(0, placeholder) + "mailto%3A" + templateUrl.substr(placeholder + 2);
    expect(isServerAddress(filled, server), "a kept template is one of the server's pages");
    expect(originOf(page) == originOf(server), "only the server's own pages register");
    expect(forgetsProtocolHandler(scheme, templateUrl, page, server, templateUrl),
           "the page that registered a handler may forget it");
  } else {
    expect(!forgetsProtocolHandler(scheme, templateUrl, page, server, templateUrl),
           "a refused call forgets nothing");
  }

  std::optional<std::string> address = handlerAddress(templateUrl, url, server);
  std::optional<MailtoFields> fields = parseMailto(url);
  if (!address) return;
  expect(fields.has_value(), "a handler opens only mailto: URLs");
  expect(std::holds_alternative<std::string>(
             decideProtocolHandler("mailto", templateUrl, server, server)),
         "only a handler the server accepts opens anything");
  expect(isServerAddress(*address, server), "a handler's address is one of the server's pages");
  size_t placeholder = templateUrl.find("%s");
  std::string before = templateUrl.substr(0, placeholder);
  std::string after = templateUrl.substr(placeholder + 2);
  expect(address->starts_with(before) && address->ends_with(after) &&
             address->size() >= before.size() + after.size(),
         "the handler's address is its template filled in");
  std::string inserted =
      address->substr(before.size(), address->size() - before.size() - after.size());
  expect(parseMailto(percentDecode(inserted)) == fields,
         "the handler gets the mailto: URL's checked fields");
}

void checkBadge(const std::string& value) {
  std::optional<AppBadge> badge = appBadgeFromPage(value);
  if (!badge) return;
  switch (badge->kind) {
    case AppBadgeKind::Flag:
      expect(value == "flag", "a flag only for \"flag\"");
      expect(appBadgeLabel(*badge) == "", "a flag is a badge without a number");
      break;
    case AppBadgeKind::Nothing:
      expect(!value.empty() && value.find_first_not_of('0') == std::string::npos,
             "no badge only for a count of 0");
      expect(!appBadgeLabel(*badge), "no badge, no label");
      break;
    case AppBadgeKind::Count: {
      expect(badge->count > 0 && badge->count <= kLargestPageCount,
             "a count the page's numbers hold");
      std::optional<std::string> label = appBadgeLabel(*badge);
      expect(label && !label->empty() && (*label)[0] != '0' &&
                 label->find_first_not_of("0123456789") == std::string::npos,
             "a count's label is its digits");
      expect(launcherBadge(BadgeSources{badge, std::nullopt, std::string("1")}) == label,
             "the page's badge comes first");
      break;
    }
  }
}

void checkReportAndScript(const std::string& text) {
  ClientReport report = checkedReport(text, text, text, text, text);
  expect(report.profile == profileNamed(text), "a report names a known client or none");
  expect(report.facts.base.empty() || isBasePath(report.facts.base), "a base passed its check");
  expect(report.facts.composeInNewWindow == (text == "true"), "only \"true\" is true");
  expect(fuzz::isUtf8(report.facts.product), "a product name is UTF-8");
  for (char c : report.facts.product)
    expect(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control in a product name");
  if (report.inboxCount) expect(*report.inboxCount <= kLargestPageCount, "a count the page holds");

  std::string script = clientScript(text, "report");
  if (script.empty()) {
    expect(&chosenProfile(text, "roundcube") == &bundledProfile(),
           "no script only where the setting names the bundled client");
    return;
  }
  constexpr std::string_view kForced = "var forced = '";
  size_t at = script.find(kForced);
  expect(at != std::string::npos, "the script says which client it is forced to");
  size_t end = script.find('\'', at + kForced.size());
  std::string forced = script.substr(at + kForced.size(), end - at - kForced.size());
  expect(forced.empty() || profileNamed(forced) != nullptr, "the script names a known client");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::fields(fuzz::asText(data, size), 6);
  std::string server = normalise(parts[3]);
  checkHandler(parts[0], parts[1], parts[2], server, parts[4]);
  checkHandler(parts[0], parts[1], parts[2], parts[3], parts[4]);
  checkBadge(parts[5]);
  checkReportAndScript(parts[5]);
  return 0;
}
