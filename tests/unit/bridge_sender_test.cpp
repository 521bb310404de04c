// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/bridge_sender.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace tarnu {
namespace {

struct SenderCase {
  const char* what;
  std::string frame;  // the posting document's origin, as the engine gives it
  std::string main;   // the origin of its page's main frame
  const char* server;
  bool accepted;
  // Only for the program's own pages in a test run:
  bool isMainFrame = false;
  const char* url = "";
  bool testRun = false;
};

constexpr const char* kServer = "http://127.0.0.1:8080";
const std::string kOwn = "http://127.0.0.1:8080";

class BridgeSender : public ::testing::TestWithParam<SenderCase> {};

TEST_P(BridgeSender, ServesTheServersFramesAlone) {
  const SenderCase& c = GetParam();
  EXPECT_EQ(bridgeSenderAccepted({c.frame, c.main, c.isMainFrame, c.url}, c.server, c.testRun),
            c.accepted);
}

const SenderCase kSenderCases[] = {
    // The main frame on the server, a same-origin sub-frame, and an about:blank or srcdoc frame
    // or a blob: page that the server's script made, which have the origin of the document that
    // made them: the engine gives the server's origin for each.
    {"the servers own frame", kOwn, kOwn, kServer, true},
    {"a server address with a path", kOwn, kOwn, "http://127.0.0.1:8080/mail/", true},
    {"a server address with the scheme's own port", "https://mail.example.org",
     "https://mail.example.org", "https://mail.example.org:443", true},
    {"letter case", "http://MAIL.example.org", "http://mail.example.org", "HTTP://Mail.Example.Org",
     true},
    {"a host in other letters", "https://xn--mll-qla.example", "https://xn--mll-qla.example",
     "https://m\xc3\xa4ll.example", true},
    {"an IPv6 server", "http://[::1]:8080", "http://[::1]:8080", "http://[::1]:8080/", true},

    {"another port", "http://127.0.0.1:8081", kOwn, kServer, false},
    {"another scheme", "https://127.0.0.1:8080", kOwn, kServer, false},
    {"another host", "http://localhost:8080", kOwn, kServer, false},
    {"another address", "http://127.0.0.2:8080", kOwn, kServer, false},
    {"a sub-domain of the server", "https://evil.mail.example.org", "https://mail.example.org",
     "https://mail.example.org", false},
    {"the server's host as a sub-domain", "https://mail.example.org.evil.example",
     "https://mail.example.org", "https://mail.example.org", false},
    {"a data: page, a sandboxed frame: opaque", "null", kOwn, kServer, false},
    {"an opaque main frame", kOwn, "null", kServer, false},
    {"a blob: URL in place of an origin", "blob:http://127.0.0.1:8080/0a1b", kOwn, kServer, false},
    {"a data: URL in place of an origin", "data:text/html,hi", kOwn, kServer, false},
    {"about:blank in place of an origin", "about:blank", kOwn, kServer, false},
    {"the server's frame in another site's page", kOwn, "http://localhost:8080", kServer, false},
    {"another site's frame in the server's page", "http://localhost:8080", kOwn, kServer, false},
    {"user information before the server", "http://127.0.0.1:8080@evil.example", kOwn, kServer,
     false},
    {"user information in an origin", "http://user:secret@127.0.0.1:8080", kOwn, kServer, false},
    {"a path after the origin", "http://127.0.0.1:8080/", kOwn, kServer, false},
    {"a fragment after the origin", "http://127.0.0.1:8080#x", kOwn, kServer, false},
    {"a NUL inside", std::string("http://127.0.0.1:8080\0.evil.example", 36), kOwn, kServer, false},
    {"a host with a space", "http://127.0.0.1 .evil:8080", kOwn, kServer, false},
    {"a scheme that is not the web's", "ftp://127.0.0.1:8080", "ftp://127.0.0.1:8080",
     "ftp://127.0.0.1:8080", false},
    {"no origin at all", "", "", kServer, false},
    {"no server", kOwn, kOwn, "", false},
    {"a server that is no URL", kOwn, kOwn, "127.0.0.1:8080", false},

    // The offline and stopped pages, loaded by the program itself, in a test run and outside.
    {"the programs own page in a test run", "null", "null", kServer, true, true, "about:blank",
     true},
    {"the programs own page outside a test run", "null", "null", kServer, false, true,
     "about:blank", false},
    {"an opaque sub frame at about blank in a test run", "null", "null", kServer, false, false,
     "about:blank", true},
    {"an opaque main frame elsewhere in a test run", "null", "null", kServer, false, true,
     "data:text/html,hi", true},
    {"about blank of another site in a test run", "http://localhost:8080", "http://localhost:8080",
     kServer, false, true, "about:blank", true},
    {"the servers about blank pop up outside a test run", kOwn, kOwn, kServer, true, true,
     "about:blank", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, BridgeSender, ::testing::ValuesIn(kSenderCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             name += g_ascii_isalnum(*c) ? *c : '_';
                           return name;
                         });

TEST(WebOrigin, WritesOriginsAsTheEngineDoes) {
  EXPECT_EQ(webOrigin("https://Mail.Example.org:443/mail/?_task=mail#x"),
            "https://mail.example.org");
  EXPECT_EQ(webOrigin("http://user@127.0.0.1:8080/"), "http://127.0.0.1:8080");
  EXPECT_EQ(webOrigin("http://[::1]/"), "http://[::1]");
  EXPECT_EQ(webOrigin("data:text/plain,x"), std::nullopt);
  EXPECT_EQ(webOrigin("file:///etc/passwd"), std::nullopt);
  EXPECT_EQ(webOrigin("not a url"), std::nullopt);
}

}  // namespace
}  // namespace tarnu
