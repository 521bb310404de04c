// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/mailto.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

using List = std::vector<std::string>;

struct ParseCase {
  const char* url;
  MailtoFields fields;
};

const ParseCase kParseCases[] = {
    {"mailto:bob@example.org", {{"bob@example.org"}, {}, {}, "", ""}},
    {"MailTo:bob@example.org", {{"bob@example.org"}, {}, {}, "", ""}},
    {"mailto:", {}},
    {"mailto:?", {}},
    // Several recipients: the path's, then every "to" field's, in order.
    {"mailto:a@x.example,b@y.example?to=c@z.example&cc=d@w.example,e@v.example&bcc=f@u.example&"
     "to=g@t.example",
     {{"a@x.example", "b@y.example", "c@z.example", "g@t.example"},
      {"d@w.example", "e@v.example"},
      {"f@u.example"},
      "",
      ""}},
    {"mailto:a@x.example%2C%20b@y.example", {{"a@x.example", "b@y.example"}, {}, {}, "", ""}},
    {"mailto:bob@example.org?subject=Hi%20there&body=Line%201%0D%0ALine%202",
     {{"bob@example.org"}, {}, {}, "Hi there", "Line 1\nLine 2"}},
    // Field names without letter case; fields of other names ignored.
    {"mailto:?SUBJECT=s&Cc=c@x.example&BoDy=b&in-reply-to=%3Cid%40x%3E&keywords=k&x=y",
     {{}, {"c@x.example"}, {}, "s", "b"}},
    {"mailto:?%73ubject=encoded%20name", {{}, {}, {}, "encoded name", ""}},
    // Repeated fields: the first subject, every body on a line of its own, every recipient.
    {"mailto:?subject=first&subject=second&body=one&body=two&cc=a@x.example&cc=b@y.example",
     {{}, {"a@x.example", "b@y.example"}, {}, "first", "one\ntwo"}},
    {"mailto:?subject=&subject=second", {}},
    // "+" is a plus sign, blanks may come raw from another program.
    {"mailto:bob+tag@example.org?subject=1+1 is 2",
     {{"bob+tag@example.org"}, {}, {}, "1+1 is 2", ""}},
    // Non-ASCII, escaped and raw.
    {"mailto:j%C3%B6rg@b%C3%BCcher.example?subject=Gr%C3%BC%C3%9Fe",
     {{"j\u00f6rg@b\u00fccher.example"}, {}, {}, "Gr\u00fc\u00dfe", ""}},
    {"mailto:j\u00f6rg@example.org?subject=\u2709",
     {{"j\u00f6rg@example.org"}, {}, {}, "\u2709", ""}},
    // Malformed escapes stay as written; bytes that are not UTF-8 become U+FFFD.
    {"mailto:?subject=100%&body=%G1%4", {{}, {}, {}, "100%", "%G1%4"}},
    {"mailto:?subject=%FFa%C3", {{}, {}, {}, "\ufffda\ufffd", ""}},
    // Line breaks and other controls never reach a recipient or the subject.
    {"mailto:bob@example.org?subject=Hi%0D%0ABcc:%20eve@evil.example",
     {{"bob@example.org"}, {}, {}, "Hi Bcc: eve@evil.example", ""}},
    {"mailto:a@x.example%0D%0ABcc:b@y.example", {{"a@x.example Bcc:b@y.example"}, {}, {}, "", ""}},
    {"mailto:?subject=%09a%00b%7F%C2%85c%E2%80%A8d%E2%80%A9%0A", {{}, {}, {}, "a b c d", ""}},
    {"mailto:?cc=%0D%0A&bcc=%20%0A%20", {}},
    // The body keeps its line breaks, as LF, and its tabs; its other controls go.
    {"mailto:?body=a%0Db%0Ac%0D%0Ad%0A%0De", {{}, {}, {}, "", "a\nb\nc\nd\n\ne"}},
    {"mailto:?body=x%09y%00z%1B%7Fw%E2%80%A8v", {{}, {}, {}, "", "x\tyzw\u2028v"}},
    // What follows "#" is no field; "%23" is a "#".
    {"mailto:bob@example.org?subject=C%23#cc=eve@evil.example",
     {{"bob@example.org"}, {}, {}, "C#", ""}},
    {"mailto:?subject=a%26b%3Dc&body=x=y", {{}, {}, {}, "a&b=c", "x=y"}},
    {"mailto:?subject&body=x&=y&&", {{}, {}, {}, "", "x"}},
    // Empty recipients go; a recipient that is itself a mailto: URL loses its scheme.
    {"mailto:,a@x.example,,%20,?cc=&to=", {{"a@x.example"}, {}, {}, "", ""}},
    {"mailto:mailto%3Aa@x.example?to=MAILTO:%20mailto:b@y.example&cc=mailto:",
     {{"a@x.example", "b@y.example"}, {}, {}, "", ""}},
    {"mailto:bob@example.org?body=javascript:alert(document.cookie)",
     {{"bob@example.org"}, {}, {}, "", "javascript:alert(document.cookie)"}},
};

TEST(ParseMailto, Cases) {
  for (const ParseCase& c : kParseCases) {
    std::optional<MailtoFields> fields = parseMailto(c.url);
    ASSERT_TRUE(fields.has_value()) << c.url;
    EXPECT_EQ(fields->to, c.fields.to) << c.url;
    EXPECT_EQ(fields->cc, c.fields.cc) << c.url;
    EXPECT_EQ(fields->bcc, c.fields.bcc) << c.url;
    EXPECT_EQ(fields->subject, c.fields.subject) << c.url;
    EXPECT_EQ(fields->body, c.fields.body) << c.url;
  }
}

TEST(ParseMailto, RefusesOtherSchemes) {
  for (const char* url : {"", "mailto", "mailt:a@x.example", "https://mail.example.org/?mailto:",
                          " mailto:a@x.example", "javascript:mailto:a@x.example"})
    EXPECT_FALSE(parseMailto(url).has_value()) << url;
}

TEST(ParseMailto, NulInsideIsAControlCharacter) {
  std::string url = "mailto:a@x.example?subject=a";
  url += '\0';
  url += 'b';
  std::optional<MailtoFields> fields = parseMailto(url);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->subject, "a b");
}

TEST(MailtoUrl, WritesEachFieldSoThatItReadsBackWhole) {
  MailtoFields fields{{"a@x.example", "b+c@y.example"},
                      {"d+e@z.example"},
                      {"f@w.example"},
                      "Hi & bye = 100%",
                      "L1\nL2 \u00e9"};
  EXPECT_EQ(mailtoUrl(fields),
            "mailto:a@x.example,b+c@y.example?cc=d%2Be@z.example&bcc=f@w.example&"
            "subject=Hi%20%26%20bye%20%3D%20100%25&body=L1%0D%0AL2%20%C3%A9");
  EXPECT_EQ(mailtoUrl({}), "mailto:");
  EXPECT_EQ(mailtoUrl({{}, {}, {}, "", "x"}), "mailto:?body=x");
  EXPECT_EQ(mailtoUrl({{"q?a=b#c,d@x.example"}, {}, {}, "", ""}),
            "mailto:q%3Fa%3Db%23c%2Cd@x.example");
}

TEST(MailtoUrl, ParsingItGivesTheSameFields) {
  for (const ParseCase& c : kParseCases) {
    MailtoFields fields = *parseMailto(c.url);
    EXPECT_EQ(parseMailto(mailtoUrl(fields)), fields) << c.url << " -> " << mailtoUrl(fields);
  }
}

TEST(PercentEncoding, ComponentAndDecode) {
  EXPECT_EQ(percentEncodeComponent("a b&c=d/\u00e9~-._+%"), "a%20b%26c%3Dd%2F%C3%A9~-._%2B%25");
  EXPECT_EQ(percentEncodeComponent(std::string("\0\r\n", 3)), "%00%0D%0A");
  EXPECT_EQ(percentDecode("a%20b%2fc%zz%4%"), "a b/c%zz%4%");
  EXPECT_EQ(percentDecode("%00"), std::string("\0", 1));
}

}  // namespace
}  // namespace tarnu
