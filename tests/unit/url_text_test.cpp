// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/url_text.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(IsValidUrl, Cases) {
  struct Case {
    const char* url;
    bool valid;
  };
  const Case cases[] = {
      {"https://mail.example.org/#/", true},
      {"http://127.0.0.1:8080/#/?mailto=mailto%3A", true},
      {"https://mail.example.org/#", true},
      {"https:/#/", true},
      {"https://[::1]:8080/#/", true},
      {"https://mail example.org/#/", false},
      {"https://mail.example.org/a b/#/", false},
      {"https://m\xC3\xA4il.example.org/#/", false},
      {"https://mail.example.org/#/a#b", false},
      {"https://mail.example.org/%zz/#/", false},
      {"https://mail.example.org/%4/", false},
      {"https://mail.example.org/\"x\"", false},
      {"mail.example.org/#/", false},
      {"/#/", false},
      {"", false},
      {"https://mail.example.org/<script>", false},
      {"https://mail.example.org:99999/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidUrl(c.url), c.valid) << c.url;
}

TEST(SchemeOf, KeepsLetterCase) {
  EXPECT_EQ(schemeOf("mailto:someone@example.org"), "mailto");
  EXPECT_EQ(schemeOf("MAILTO:someone@example.org"), "MAILTO");
  EXPECT_EQ(schemeOf("tarnu-app://server"), "tarnu-app");
  EXPECT_EQ(schemeOf("example.org/path"), std::nullopt);
  EXPECT_EQ(schemeOf("//example.org"), std::nullopt);
  EXPECT_EQ(schemeOf(""), std::nullopt);
}

TEST(RefusedPorts, TheEnginesBlockedPortsOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://mail.example.org:993", true},
      {"http://mail.example.org:9", true},
      {"https://mail.example.org:1/#/", true},
      {"https://mail.example.org:0", true},
      {"https://mail.example.org:10080", true},
      {"https://mail.example.org:6697/x", true},
      {"https://mail.example.org", false},
      {"https://mail.example.org:443", false},
      {"https://mail.example.org:8443", false},
      {"http://127.0.0.1:8080", false},
      {"https://mail.example.org:994", false},
      {"ftp://files.example.org:21", false},
      {"not a url:993", false},
      {"", false},
  };
  for (const auto& [url, refused] : cases) EXPECT_EQ(isPortRefusedByEngine(url), refused) << url;
}

TEST(AsciiHost, OnlyTheHostOfANonAsciiAddressChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://mail.b\u00fccher.example", "https://mail.xn--bcher-kva.example"},
      {"https://mail.b\u00fccher.example:8443/webmail?x=\u00fc#/",
       "https://mail.xn--bcher-kva.example:8443/webmail?x=\u00fc#/"},
      {"https://user:p\u00e4ss@b\u00fccher.example",
       "https://user:p\u00e4ss@xn--bcher-kva.example"},
      {"https://\u4f8b\u3048.\u30c6\u30b9\u30c8", "https://xn--r8jz45g.xn--zckzah"},
      {"https://mail.example.org", "https://mail.example.org"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"https://host\xff.example", "https://host\xff.example"},
      {"mail.b\u00fccher.example", "mail.b\u00fccher.example"},
      {"", ""},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(withAsciiHost(url), expected) << url;
  EXPECT_EQ(readableHost("mail.xn--bcher-kva.example"), "mail.b\u00fccher.example");
  EXPECT_EQ(readableHost("mail.example.org"), "mail.example.org");
  EXPECT_EQ(readableHost("127.0.0.1"), "127.0.0.1");
}

}  // namespace
}  // namespace tarnu
