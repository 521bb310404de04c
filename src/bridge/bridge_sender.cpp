// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/bridge_sender.h"

#include <glib.h>

#include <memory>

namespace tarnu {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view text) {
  // GLib's parser stops at a NUL, which would let a longer text pass for the part before it.
  if (text.find('\0') != std::string_view::npos) return nullptr;
  std::string copy(text);
  return UriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
}

std::optional<std::string> originOf(GUri* uri) {
  std::string scheme = g_uri_get_scheme(uri);
  for (char& c : scheme) c = g_ascii_tolower(c);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const char* rawHost = g_uri_get_host(uri);
  if (!rawHost || !*rawHost) return std::nullopt;
  std::string host;
  if (g_hostname_is_non_ascii(rawHost)) {
    char* ascii = g_hostname_to_ascii(rawHost);
    if (!ascii) return std::nullopt;
    host = ascii;
    g_free(ascii);
  } else {
    host = rawHost;
  }
  for (char& c : host) c = g_ascii_tolower(c);
  // Anything but the characters of a host name or an address is no host the engine would name.
  for (char c : host) {
    if (!g_ascii_isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') return std::nullopt;
  }
  std::string origin = scheme + "://";
  origin += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  int port = g_uri_get_port(uri);
  int ownPort = scheme == "https" ? 443 : 80;
  if (port > 0 && port != ownPort) origin += ':' + std::to_string(port);
  return origin;
}

// Whether the text is an origin and nothing more: no user information, path, query or fragment.
bool isBareOrigin(GUri* uri) {
  const char* path = g_uri_get_path(uri);
  return !g_uri_get_userinfo(uri) && (!path || !*path) && !g_uri_get_query(uri) &&
         !g_uri_get_fragment(uri);
}

}  // namespace

std::optional<std::string> webOrigin(std::string_view url) {
  UriPtr uri = parse(url);
  if (!uri) return std::nullopt;
  return originOf(uri.get());
}

bool bridgeSenderAccepted(const BridgeSender& sender, std::string_view server, bool testRun) {
  if (testRun && sender.isMainFrame && sender.url == "about:blank" &&
      sender.frameOrigin == "null" && sender.mainOrigin == "null")
    return true;
  std::optional<std::string> own = webOrigin(server);
  if (!own) return false;
  for (std::string_view origin : {sender.frameOrigin, sender.mainOrigin}) {
    UriPtr uri = parse(origin);
    if (!uri || !isBareOrigin(uri.get()) || originOf(uri.get()) != own) return false;
  }
  return true;
}

}  // namespace tarnu
