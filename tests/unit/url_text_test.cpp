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

}  // namespace
}  // namespace tarnu
