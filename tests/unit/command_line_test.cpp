// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/command_line.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "main/commands.h"
#include "navigation/policy.h"

namespace tarnu {
namespace {

constexpr std::string_view kServer = "http://127.0.0.1:8080";

TEST(ClassifyHandOver, Cases) {
  using K = HandOverKind;
  const std::pair<const char*, HandOverKind> cases[] = {
      {"mailto:ada@example.org?subject=Hi%20there", K::MailLink},
      {"mailto:", K::MailLink},
      // The mail scheme as the desktop hands links over: small letters only.
      {"MAILTO:ada@example.org", K::Ignored},
      {"http://127.0.0.1:8080", K::ServerPage},
      {"http://127.0.0.1:8080/#/settings", K::ServerPage},
      {"http://127.0.0.1:8080?folder=inbox", K::ServerPage},
      {"http://127.0.0.1:8080#/x", K::ServerPage},
      // Texts that merely begin like the server are other sites.
      {"http://127.0.0.1:8080@evil.example/", K::OtherSite},
      {"https://127.0.0.1:8080/", K::OtherSite},
      {"HTTP://127.0.0.1:8080/", K::OtherSite},
      {"https://example.org/page?q=1#top", K::OtherSite},
      {"https://example.org/a b", K::Ignored},
      {"https://example.org/caf\xc3\xa9", K::Ignored},
      {"http://127.0.0.1:8080/#a#b", K::Ignored},
      {"http://127.0.0.1:80800/", K::Ignored},
      {"file:///etc/passwd", K::File},
      {"FILE:///etc/passwd", K::File},
      {"/etc/passwd", K::File},
      {"notes.txt", K::File},
      {"./https://example.org/", K::File},
      {"mail.example.org", K::File},
      {"", K::File},
      {"tarnu-app://server", K::Ignored},
      {"tel:+441234", K::Ignored},
      {"javascript:alert(1)", K::Ignored},
      {"ftp://example.org/", K::Ignored},
      {"data:text/html,hi", K::Ignored},
  };
  for (const auto& [argument, expected] : cases)
    EXPECT_EQ(classifyHandOver(argument, kServer), expected) << argument;
  EXPECT_EQ(classifyHandOver("https://mail.example.org.evil.example/", "https://mail.example.org"),
            K::OtherSite);
  EXPECT_EQ(classifyHandOver("https://mail.example.org/#/x", "https://mail.example.org"),
            K::ServerPage);
}

TEST(PlanHandOver, SortsInOrderAndExplainsEachRefusal) {
  HandOver plan = planHandOver({"notes.txt", "mailto:a@x", "https://example.org/", "mailto:b@x",
                                "http://127.0.0.1:8080/#/x", "tel:1", "file:///tmp/a"},
                               kServer);
  EXPECT_EQ(plan.mailLinks, (std::vector<std::string>{"mailto:a@x", "mailto:b@x"}));
  EXPECT_EQ(plan.serverPages, std::vector<std::string>{"http://127.0.0.1:8080/#/x"});
  EXPECT_EQ(plan.otherSites, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(plan.refusals,
            (std::vector<std::string>{
                "tarnu-mail: notes.txt: Tarnu Mail opens mail links and web addresses, not files",
                "tarnu-mail: file:///tmp/a: Tarnu Mail opens mail links and web addresses, not "
                "files"}));
  EXPECT_TRUE(plan.anythingToOpen());
  HandOver nothing = planHandOver({"tel:1", "MAILTO:a@x", "notes.txt"}, kServer);
  EXPECT_FALSE(nothing.anythingToOpen());
  EXPECT_EQ(nothing.refusals.size(), 1u);
}

TEST(NewMessageLink, IsAMailLinkForTheComposeScreenOfNewMessage) {
  // The desktop entry's New Message opens what File > New Message opens.
  HandOver plan = planHandOver({kNewMessageLink}, kServer);
  ASSERT_EQ(plan.mailLinks, std::vector<std::string>{kNewMessageLink});
  EXPECT_TRUE(plan.refusals.empty());
  EXPECT_EQ(mailLinkRoute(plan.mailLinks.front()), kComposePath);
}

TEST(RefusalMessage, IsAlwaysValidUtf8) {
  std::string message = refusalMessage("caf\xff\xfe.txt");
  EXPECT_TRUE(g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr));
  EXPECT_NE(message.find("caf\xef\xbf\xbd"), std::string::npos) << message;
  std::string withNul = refusalMessage(std::string_view("a\0b", 3));
  EXPECT_TRUE(g_utf8_validate(withNul.data(), static_cast<gssize>(withNul.size()), nullptr));
}

TEST(VersionLine, NamesTheProgram) {
  EXPECT_EQ(versionLine("1.2.3"), "Tarnu Mail 1.2.3");
}

}  // namespace
}  // namespace tarnu
