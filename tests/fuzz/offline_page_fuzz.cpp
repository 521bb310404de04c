// SPDX-License-Identifier: GPL-3.0-or-later
// The offline page for any server address: the address appears only escaped, so it adds no
// markup and cannot leave the text or the link's quotes, and the escaping loses nothing.

#include <algorithm>
#include <optional>

#include "fuzz_support.h"
#include "navigation/offline_page.h"
#include "support/text.h"

namespace {

using tarnu::fuzz::expect;

// The text an escaped text stands for, or nothing when it holds a markup character or an "&"
// that starts no reference of the five.
std::optional<std::string> unescaped(std::string_view escaped) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t at = 0; at < escaped.size();) {
    char c = escaped[at];
    if (c == '<' || c == '>' || c == '"' || c == '\'') return std::nullopt;
    if (c != '&') {
      out += c;
      ++at;
      continue;
    }
    bool known = false;
    for (auto [reference, character] : kReferences) {
      if (escaped.substr(at).starts_with(reference)) {
        out += character;
        at += reference.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return out;
}

size_t markupCharacters(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return c == '<' || c == '>' || c == '"' || c == '\''; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view server = tarnu::fuzz::asText(data, size);
  std::string escaped = tarnu::escapeHtml(server);
  expect(unescaped(escaped) == std::string(server), "the escaped address stands for the address");

  std::string_view pageTemplate = tarnu::kOfflineTemplate;
  std::string page = tarnu::offlinePage(pageTemplate, server);
  constexpr std::string_view kPlaceholder = "SERVER";
  size_t first = pageTemplate.find(kPlaceholder);
  size_t last = pageTemplate.rfind(kPlaceholder);
  std::string expected(pageTemplate.substr(0, first));
  expected += escaped;
  expected += pageTemplate.substr(first + kPlaceholder.size(), last - first - kPlaceholder.size());
  expected += escaped;
  expected += pageTemplate.substr(last + kPlaceholder.size());
  expect(page == expected, "the page is the template with the escaped address in both places");
  expect(markupCharacters(page) == markupCharacters(pageTemplate),
         "the address adds no markup and no quote to the page");
  return 0;
}
