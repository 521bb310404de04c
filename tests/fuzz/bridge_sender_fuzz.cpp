// SPDX-License-Identifier: GPL-3.0-or-later
// Who may speak through the bridge. Outside a test run a post is accepted only when both origins
// are bare origins (nothing after the host and port, no user information) equal to the server's;
// the server's own origin is always accepted; which of the two origins is the frame's and which
// the main frame's does not matter. An origin the rule writes is written the same when read again.

#include <algorithm>

#include "bridge/bridge_sender.h"
#include "fuzz_support.h"

namespace {

using tarnu::fuzz::expect;

bool looksBare(std::string_view origin) {
  size_t slashes = origin.find("://");
  if (slashes == std::string_view::npos) return false;
  std::string_view rest = origin.substr(slashes + 3);
  return !rest.empty() && rest.find_first_of("/?#@") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tarnu::fuzz::fields(tarnu::fuzz::asText(data, size), 4);
  const std::string& frame = parts[0];
  const std::string& main = parts[1];
  const std::string& url = parts[2];
  const std::string& server = parts[3];

  std::optional<std::string> own = tarnu::webOrigin(server);
  if (own) {
    expect(own->starts_with("http://") || own->starts_with("https://"), "an origin is the web's");
    expect(looksBare(*own), "an origin holds nothing after its host and port");
    expect(std::none_of(own->begin(), own->end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
           "an origin is in lower case");
    expect(tarnu::webOrigin(*own) == own, "an origin reads back as itself");
    expect(tarnu::bridgeSenderAccepted({*own, *own, false, url}, server, false),
           "the server's own frame is heard");
  }

  for (bool isMainFrame : {false, true}) {
    bool accepted = tarnu::bridgeSenderAccepted({frame, main, isMainFrame, url}, server, false);
    expect(accepted == tarnu::bridgeSenderAccepted({main, frame, isMainFrame, url}, server, false),
           "the two origins count alike");
    if (!accepted) continue;
    expect(own.has_value(), "a post is heard only for a server with an origin");
    expect(looksBare(frame) && looksBare(main), "only bare origins are heard");
    expect(tarnu::webOrigin(frame) == own && tarnu::webOrigin(main) == own,
           "only the server's origin is heard");
    expect(tarnu::bridgeSenderAccepted({frame, main, isMainFrame, url}, server, true),
           "a test run hears what any run hears");
  }
  return 0;
}
