// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/profiles.h"

#include <gtest/gtest.h>

#include <set>

#include "clients/web_origin.h"
#include "main/commands.h"
#include "navigation/policy.h"

namespace tarnu {
namespace {

// mailto: URLs as other programs and pages hand them over, hostile ones among them.
constexpr const char* kNoAddress = "mailto:";
constexpr const char* kBlanks = "mailto:bob@example.org?subject=Hello there";
constexpr const char* kAmpersand =
    "mailto:bob@example.org?subject=Fish%20%26%20Chips&body=a%3Db%26c";
constexpr const char* kHash = "mailto:bob@example.org?subject=C%23%20notes#frag";
constexpr const char* kPercent = "mailto:bob@example.org?subject=100%25%20sure";
constexpr const char* kPlus = "mailto:bob+tag@example.org?subject=1+1";
constexpr const char* kNonAscii = "mailto:j%C3%B6rg@b%C3%BCcher.example?subject=Gr%C3%BC%C3%9Fe";
constexpr const char* kSeveral =
    "mailto:a@example.org,b@example.org?cc=c@example.org&bcc=d@example.org";
constexpr const char* kInjection = "mailto:bob@example.org?subject=Hi%0D%0ABcc:%20eve@evil.example";
constexpr const char* kMalformed = "mailto:bob@example.org?subject=50%zz%4";
constexpr const char* kScriptBody = "mailto:bob@example.org?body=javascript:alert(document.cookie)";
constexpr const char* kProof =
    "mailto:bob@example.org?subject=Hi&cc=carol@example.org&body=Line%201";
constexpr const char* kBccOnly = "mailto:bob@example.org?bcc=secret@example.org";
constexpr const char* kFieldsInAddress = "mailto:victim%3Fbcc%3Deve@evil.example";

const char* const kHostile[] = {kNoAddress,  kBlanks,   kAmpersand, kHash,           kPercent,
                                kPlus,       kNonAscii, kSeveral,   kInjection,      kMalformed,
                                kScriptBody, kProof,    kBccOnly,   kFieldsInAddress};

struct ComposeCase {
  const char* url;
  std::string address;
};

void expectCompose(std::string_view name, std::string_view server, const ClientFacts& facts,
                   const std::vector<ComposeCase>& cases) {
  const ClientProfile* profile = profileNamed(name);
  ASSERT_NE(profile, nullptr) << name;
  std::set<std::string> covered;
  for (const ComposeCase& c : cases) {
    covered.insert(c.url);
    EXPECT_EQ(composeAddress(*profile, server, facts, c.url), c.address) << name << ": " << c.url;
  }
  for (const char* url : kHostile) EXPECT_TRUE(covered.contains(url)) << name << " lacks " << url;
}

TEST(ComposeAddress, Bundled) {
  const std::string b = "https://mail.example.org/#/?mailto=";
  expectCompose(
      "bundled", "https://mail.example.org", {},
      {
          {kNoAddress, b + "mailto%3A"},
          {kBlanks, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3DHello%20there"},
          {kAmpersand, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3DFish%2520%2526%2520Chips%26"
                           "body%3Da%253Db%2526c"},
          {kHash, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3DC%2523%2520notes%23frag"},
          {kPercent, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3D100%2525%2520sure"},
          {kPlus, b + "mailto%3Abob%2Btag%40example%2Eorg%3Fsubject%3D1%2B1"},
          {kNonAscii, b + "mailto%3Aj%25C3%25B6rg%40b%25C3%25BCcher%2Eexample%3Fsubject%3D"
                          "Gr%25C3%25BC%25C3%259Fe"},
          {kSeveral, b + "mailto%3Aa%40example%2Eorg%2Cb%40example%2Eorg%3Fcc%3Dc%40example%2Eorg"
                         "%26bcc%3Dd%40example%2Eorg"},
          {kInjection,
           b + "mailto%3Abob%40example%2Eorg%3Fsubject%3DHi%250D%250ABcc%3A%2520eve%40evil%2E"
               "example"},
          {kMalformed, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3D50%25zz%254"},
          {kScriptBody,
           b + "mailto%3Abob%40example%2Eorg%3Fbody%3Djavascript%3Aalert%28document%2Ecookie%29"},
          {kProof, b + "mailto%3Abob%40example%2Eorg%3Fsubject%3DHi%26cc%3Dcarol%40example%2Eorg"
                       "%26body%3DLine%25201"},
          {kBccOnly, b + "mailto%3Abob%40example%2Eorg%3Fbcc%3Dsecret%40example%2Eorg"},
          {kFieldsInAddress, b + "mailto%3Avictim%253Fbcc%253Deve%40evil%2Eexample"},
      });
}

// The bundled client's compose address is the one the program has always loaded: the server
// address, "/#" and the mail-link rewrite's route, or the New Message route for no address.
TEST(ComposeAddress, BundledIsTheMailLinkRewrite) {
  const std::string server = "https://mail.example.org/webmail";
  for (const char* url : kHostile) {
    EXPECT_EQ(composeAddress(bundledProfile(), server, {}, url), server + "/#" + mailLinkRoute(url))
        << url;
  }
  EXPECT_EQ(composeAddress(bundledProfile(), server, {}, "mailto:"),
            server + "/#" + std::string(kComposePath));
  // An address that no request could be made for is not loaded, as before.
  EXPECT_EQ(composeAddress(bundledProfile(), "https://mail example.org", {}, "mailto:"),
            std::nullopt);
}

TEST(ComposeAddress, Roundcube) {
  const std::string r = "https://mail.example.org/roundcube/?_task=mail&_action=compose";
  expectCompose(
      "roundcube", "https://mail.example.org/roundcube", {},
      {
          {kNoAddress, r},
          {kBlanks, r + "&_to=bob%40example.org&_subject=Hello%20there"},
          {kAmpersand, r + "&_to=bob%40example.org&_subject=Fish%20%26%20Chips&_body=a%3Db%26c"},
          {kHash, r + "&_to=bob%40example.org&_subject=C%23%20notes"},
          {kPercent, r + "&_to=bob%40example.org&_subject=100%25%20sure"},
          {kPlus, r + "&_to=bob%2Btag%40example.org&_subject=1%2B1"},
          {kNonAscii, r + "&_to=j%C3%B6rg%40b%C3%BCcher.example&_subject=Gr%C3%BC%C3%9Fe"},
          {kSeveral, r + "&_to=a%40example.org%2C%20b%40example.org&_cc=c%40example.org"
                         "&_bcc=d%40example.org"},
          {kInjection, r + "&_to=bob%40example.org&_subject=Hi%20Bcc%3A%20eve%40evil.example"},
          {kMalformed, r + "&_to=bob%40example.org&_subject=50%25zz%254"},
          {kScriptBody, r + "&_to=bob%40example.org&_body=javascript%3Aalert%28document.cookie%29"},
          {kProof, r + "&_to=bob%40example.org&_cc=carol%40example.org&_subject=Hi&_body=Line%201"},
          {kBccOnly, r + "&_to=bob%40example.org&_bcc=secret%40example.org"},
          // Roundcube decodes _to once more and reads a "?" in it as mailto: fields: both the "?"
          // and the "%" are escaped for that second decoding.
          {kFieldsInAddress, r + "&_to=victim%253Fbcc%3Deve%40evil.example"},
      });
}

TEST(ComposeAddress, RoundcubeComposingInANewWindow) {
  const ClientProfile& roundcube = *profileNamed("roundcube");
  ClientFacts facts;
  facts.composeInNewWindow = true;
  EXPECT_EQ(composeWindow(facts), ComposeWindow::New);
  EXPECT_EQ(composeWindow({}), ComposeWindow::Current);
  EXPECT_EQ(
      composeAddress(roundcube, "https://mail.example.org", facts, kProof, ComposeWindow::New),
      "https://mail.example.org/?_task=mail&_action=compose&_to=bob%40example.org"
      "&_cc=carol%40example.org&_subject=Hi&_body=Line%201&_extwin=1");
  // Roundcube closes a compose window of its own once the message is sent, so the window that
  // asked never gets that address, whatever the user's choice.
  EXPECT_EQ(composeAddress(roundcube, "https://mail.example.org", facts, kNoAddress),
            "https://mail.example.org/?_task=mail&_action=compose");
  // Elsewhere the address is the same in either window.
  ClientFacts sogo;
  sogo.base = "/SOGo/so/ann/Mail/";
  EXPECT_EQ(composeAddress(*profileNamed("sogo"), "https://mail.example.org", sogo, kProof,
                           ComposeWindow::New),
            composeAddress(*profileNamed("sogo"), "https://mail.example.org", sogo, kProof));
  // Roundcube's path is the server address's; one with a query names no path of its own, and the
  // compose address built on its path would not be on it.
  EXPECT_EQ(composeAddress(roundcube, "https://mail.example.org/rc?x=1#y", {}, kNoAddress),
            std::nullopt);
}

TEST(ComposeAddress, Sogo) {
  const std::string s = "https://mail.example.org/SOGo/so/ann/Mail/UIxMailPopupView#!/Mail/0/new?";
  ClientFacts facts;
  facts.base = "/SOGo/so/ann/Mail/";
  expectCompose(
      "sogo", "https://mail.example.org", facts,
      {
          {kNoAddress, s + "mailto%3A"},
          {kBlanks, s + "mailto%3Abob%40example.org%3Fsubject%3DHello%2520there"},
          {kAmpersand, s + "mailto%3Abob%40example.org%3Fsubject%3DFish%2520%2526%2520Chips%26"
                           "body%3Da%253Db%2526c"},
          {kHash, s + "mailto%3Abob%40example.org%3Fsubject%3DC%2523%2520notes"},
          {kPercent, s + "mailto%3Abob%40example.org%3Fsubject%3D100%2525%2520sure"},
          {kPlus, s + "mailto%3Abob%2Btag%40example.org%3Fsubject%3D1%252B1"},
          {kNonAscii, s + "mailto%3Aj%25C3%25B6rg%40b%25C3%25BCcher.example%3Fsubject%3D"
                          "Gr%25C3%25BC%25C3%259Fe"},
          {kSeveral, s + "mailto%3Aa%40example.org%2Cb%40example.org%3Fcc%3Dc%40example.org%26"
                         "bcc%3Dd%40example.org"},
          {kInjection,
           s + "mailto%3Abob%40example.org%3Fsubject%3DHi%2520Bcc%253A%2520eve%2540evil.example"},
          {kMalformed, s + "mailto%3Abob%40example.org%3Fsubject%3D50%2525zz%25254"},
          {kScriptBody,
           s + "mailto%3Abob%40example.org%3Fbody%3Djavascript%253Aalert%2528document.cookie%2529"},
          {kProof, s + "mailto%3Abob%40example.org%3Fcc%3Dcarol%40example.org%26subject%3DHi%26"
                       "body%3DLine%25201"},
          // SOGo would read "bcc=" as a Cc too, so a Bcc without a Cc is left out.
          {kBccOnly, s + "mailto%3Abob%40example.org"},
          {kFieldsInAddress, s + "mailto%3Avictim%253Fbcc%253Deve%40evil.example"},
      });
}

TEST(ComposeAddress, SogoNeedsItsMailPathOnTheServer) {
  const ClientProfile& sogo = *profileNamed("sogo");
  ClientFacts facts;
  facts.base = "/SOGo/so/ann/Mail/";
  EXPECT_EQ(composeAddress(sogo, "https://mail.example.org", {}, kProof), std::nullopt);
  EXPECT_EQ(composeAddress(sogo, "https://mail.example.org/webmail", facts, kProof), std::nullopt);
  EXPECT_EQ(composeAddress(sogo, "https://mail.example.org/SOGo", facts, kNoAddress),
            "https://mail.example.org/SOGo/so/ann/Mail/UIxMailPopupView#!/Mail/0/new?mailto%3A");
  // The origin is taken as the server address writes it, so that the address stays on it.
  EXPECT_EQ(composeAddress(sogo, "https://Mail.Example.org:8443", facts, kNoAddress),
            "https://Mail.Example.org:8443/SOGo/so/ann/Mail/UIxMailPopupView#!/Mail/0/new?"
            "mailto%3A");
}

TEST(ComposeAddress, Horde) {
  const std::string h = "https://mail.example.org/horde/imp/dynamic.php?page=compose";
  ClientFacts facts;
  facts.base = "/horde/imp/";
  expectCompose(
      "horde", "https://mail.example.org", facts,
      {
          {kNoAddress, h},
          {kBlanks, h + "&to=bob%40example.org&subject=Hello%20there"},
          {kAmpersand, h + "&to=bob%40example.org&subject=Fish%20%26%20Chips&body=a%3Db%26c"},
          {kHash, h + "&to=bob%40example.org&subject=C%23%20notes"},
          {kPercent, h + "&to=bob%40example.org&subject=100%25%20sure"},
          {kPlus, h + "&to=bob%2Btag%40example.org&subject=1%2B1"},
          {kNonAscii, h + "&to=j%C3%B6rg%40b%C3%BCcher.example&subject=Gr%C3%BC%C3%9Fe"},
          {kSeveral,
           h + "&to=a%40example.org%2C%20b%40example.org&cc=c%40example.org&bcc=d%40example.org"},
          {kInjection, h + "&to=bob%40example.org&subject=Hi%20Bcc%3A%20eve%40evil.example"},
          {kMalformed, h + "&to=bob%40example.org&subject=50%25zz%254"},
          {kScriptBody, h + "&to=bob%40example.org&body=javascript%3Aalert%28document.cookie%29"},
          {kProof, h + "&to=bob%40example.org&cc=carol%40example.org&subject=Hi&body=Line%201"},
          {kBccOnly, h + "&to=bob%40example.org&bcc=secret%40example.org"},
          {kFieldsInAddress, h + "&to=victim%3Fbcc%3Deve%40evil.example"},
      });
  EXPECT_EQ(composeAddress(*profileNamed("horde"), "https://mail.example.org", {}, kProof),
            std::nullopt);
}

TEST(ComposeAddress, SnappyMail) {
  const std::string n = "https://mail.example.org/snappymail/?mailto&to=";
  expectCompose(
      "snappymail", "https://mail.example.org/snappymail", {},
      {
          {kNoAddress, n + "mailto%3A"},
          {kBlanks, n + "mailto%3Abob%40example.org%3Fsubject%3DHello%2520there"},
          {kAmpersand, n + "mailto%3Abob%40example.org%3Fsubject%3DFish%2520%2526%2520Chips%26"
                           "body%3Da%253Db%2526c"},
          {kHash, n + "mailto%3Abob%40example.org%3Fsubject%3DC%2523%2520notes"},
          {kPercent, n + "mailto%3Abob%40example.org%3Fsubject%3D100%2525%2520sure"},
          {kPlus, n + "mailto%3Abob%2Btag%40example.org%3Fsubject%3D1%252B1"},
          {kNonAscii, n + "mailto%3Aj%25C3%25B6rg%40b%25C3%25BCcher.example%3Fsubject%3D"
                          "Gr%25C3%25BC%25C3%259Fe"},
          {kSeveral, n + "mailto%3Aa%40example.org%2Cb%40example.org%3Fcc%3Dc%40example.org%26"
                         "bcc%3Dd%40example.org"},
          {kInjection,
           n + "mailto%3Abob%40example.org%3Fsubject%3DHi%2520Bcc%253A%2520eve%2540evil.example"},
          {kMalformed, n + "mailto%3Abob%40example.org%3Fsubject%3D50%2525zz%25254"},
          {kScriptBody,
           n + "mailto%3Abob%40example.org%3Fbody%3Djavascript%253Aalert%2528document.cookie%2529"},
          {kProof, n + "mailto%3Abob%40example.org%3Fcc%3Dcarol%40example.org%26subject%3DHi%26"
                       "body%3DLine%25201"},
          {kBccOnly, n + "mailto%3Abob%40example.org%3Fbcc%3Dsecret%40example.org"},
          {kFieldsInAddress, n + "mailto%3Avictim%253Fbcc%253Deve%40evil.example"},
      });
}

TEST(ComposeAddress, NextcloudMail) {
  const std::string c = "https://cloud.example.org/index.php/apps/mail/compose?uri=";
  ClientFacts facts;
  facts.base = "/";
  expectCompose(
      "nextcloud", "https://cloud.example.org", facts,
      {
          {kNoAddress, c + "mailto%3A"},
          {kBlanks, c + "mailto%3Abob%40example.org%3Fsubject%3DHello%2520there"},
          {kAmpersand, c + "mailto%3Abob%40example.org%3Fsubject%3DFish%2520%2526%2520Chips%26"
                           "body%3Da%253Db%2526c"},
          {kHash, c + "mailto%3Abob%40example.org%3Fsubject%3DC%2523%2520notes"},
          {kPercent, c + "mailto%3Abob%40example.org%3Fsubject%3D100%2525%2520sure"},
          {kPlus, c + "mailto%3Abob%2Btag%40example.org%3Fsubject%3D1%252B1"},
          {kNonAscii, c + "mailto%3Aj%25C3%25B6rg%40b%25C3%25BCcher.example%3Fsubject%3D"
                          "Gr%25C3%25BC%25C3%259Fe"},
          {kSeveral, c + "mailto%3Aa%40example.org%2Cb%40example.org%3Fcc%3Dc%40example.org%26"
                         "bcc%3Dd%40example.org"},
          {kInjection,
           c + "mailto%3Abob%40example.org%3Fsubject%3DHi%2520Bcc%253A%2520eve%2540evil.example"},
          {kMalformed, c + "mailto%3Abob%40example.org%3Fsubject%3D50%2525zz%25254"},
          {kScriptBody,
           c + "mailto%3Abob%40example.org%3Fbody%3Djavascript%253Aalert%2528document.cookie%2529"},
          {kProof, c + "mailto%3Abob%40example.org%3Fcc%3Dcarol%40example.org%26subject%3DHi%26"
                       "body%3DLine%25201"},
          {kBccOnly, c + "mailto%3Abob%40example.org%3Fbcc%3Dsecret%40example.org"},
          {kFieldsInAddress, c + "mailto%3Avictim%253Fbcc%253Deve%40evil.example"},
      });
}

TEST(ComposeAddress, OnlyForMailtoUrls) {
  for (const ClientProfile& profile : clientProfiles()) {
    ClientFacts facts;
    facts.base = "/";
    for (const char* url : {"https://mail.example.org/", "", "tel:123", "javascript:alert(1)"})
      EXPECT_EQ(composeAddress(profile, "https://mail.example.org", facts, url), std::nullopt)
          << profile.name << ": " << url;
  }
}

TEST(ClientProfiles, Table) {
  std::set<std::string_view> names;
  for (const ClientProfile& profile : clientProfiles()) {
    EXPECT_TRUE(names.insert(profile.name).second) << profile.name;
    EXPECT_FALSE(profile.label.empty()) << profile.name;
    EXPECT_NE(profile.compose, nullptr) << profile.name;
    EXPECT_EQ(profile.detection.empty(), &profile == &bundledProfile()) << profile.name;
    EXPECT_EQ(profileNamed(profile.name), &profile);
  }
  EXPECT_EQ(bundledProfile().name, kBundledClient);
  EXPECT_EQ(&clientProfiles().front(), &bundledProfile());
  EXPECT_EQ(profileNamed(kAutomaticClient), nullptr);
  const std::pair<const char*, Verification> verified[] = {
      {"bundled", Verification::Tested},
      {"roundcube", Verification::Tested},
      {"sogo", Verification::Tested},
      {"horde", Verification::DocumentedOnly},
      {"snappymail", Verification::DocumentedOnly},
      {"nextcloud", Verification::DocumentedOnly},
  };
  for (const auto& [name, verification] : verified) {
    ASSERT_NE(profileNamed(name), nullptr) << name;
    EXPECT_EQ(profileNamed(name)->verification, verification) << name;
  }
  EXPECT_EQ(names.size(), std::size(verified));
}

TEST(ChosenProfile, SettingFirstThenThePageThenTheBundledClient) {
  struct Case {
    const char* setting;
    const char* reported;
    const char* chosen;
  };
  const Case cases[] = {
      {"auto", "roundcube", "roundcube"},
      {"auto", "", "bundled"},
      {"auto", "unknown", "bundled"},
      {"sogo", "roundcube", "sogo"},
      {" SOGo ", "", "sogo"},
      {"bundled", "roundcube", "bundled"},
      {"weird", "sogo", "sogo"},
      {"", "horde", "horde"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chosenProfile(c.setting, c.reported).name, c.chosen)
        << c.setting << " / " << c.reported;
}

TEST(ClientSubtitle, EachClientsTitleRule) {
  struct Case {
    const char* profile;
    const char* title;
    std::optional<std::string> subtitle;
  };
  ClientFacts snappy;
  snappy.product = "SnappyMail Webmail";
  const Case cases[] = {
      {"roundcube", "(3) Roundcube Webmail :: Inbox", "Inbox"},
      {"roundcube", "Roundcube Webmail :: Sent", "Sent"},
      {"roundcube", "Roundcube Webmail :: Compose", "Compose"},
      {"roundcube", "Example Mail :: Work :: Projects", "Work :: Projects"},
      {"roundcube", "(12) ann :: Drafts", "Drafts"},
      {"roundcube", "Roundcube Webmail", "Roundcube Webmail"},
      {"roundcube", "(3)", "(3)"},
      {"roundcube", "", ""},
      {"sogo", "(3) Inbox | Mail | SOGo", "Inbox"},
      {"sogo", "Sent | Mail | SOGo", "Sent"},
      {"sogo", "Work | Projects | Mail | SOGo", "Work | Projects"},
      {"sogo", "Mail | SOGo", "Mail"},
      {"sogo", "SOGo", "SOGo"},
      {"sogo", " | SOGo", ""},
      {"horde", "Horde :: Inbox", "Inbox"},
      {"horde", "Horde :: New Message", "New Message"},
      {"bundled", "(3) Inbox \u00B7 Tarnu", std::nullopt},
      {"nextcloud", "Mail - Nextcloud", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clientSubtitle(*profileNamed(c.profile), c.title, {}), c.subtitle)
        << c.profile << ": " << c.title;
  const ClientProfile& snappyMail = *profileNamed("snappymail");
  EXPECT_EQ(
      clientSubtitle(snappyMail, "(3) ann@example.org - Mailbox - SnappyMail Webmail", snappy),
      "ann@example.org - Mailbox");
  EXPECT_EQ(clientSubtitle(snappyMail, " ann@example.org - Mailbox - SnappyMail Webmail", snappy),
            "ann@example.org - Mailbox");
  EXPECT_EQ(clientSubtitle(snappyMail, "SnappyMail Webmail", snappy), "");
  EXPECT_EQ(clientSubtitle(snappyMail, "(3) ann@example.org - Mailbox", {}),
            "ann@example.org - Mailbox");
}

TEST(CheckedReport, KeepsOnlyWhatPassesItsCheck) {
  ClientReport report = checkedReport("sogo", "/SOGo/so/ann/Mail/", "true", "SOGo", "12");
  EXPECT_EQ(report.profile, profileNamed("sogo"));
  EXPECT_EQ(report.facts.base, "/SOGo/so/ann/Mail/");
  EXPECT_TRUE(report.facts.composeInNewWindow);
  EXPECT_EQ(report.facts.product, "SOGo");
  EXPECT_EQ(report.inboxCount, 12u);

  report = checkedReport("nobody", "//evil.example/", "yes", "a\nb", "-1");
  EXPECT_EQ(report.profile, nullptr);
  EXPECT_EQ(report.facts, ClientFacts{});
  EXPECT_EQ(report.inboxCount, std::nullopt);
  EXPECT_EQ(checkedReport("roundcube", "", "", std::string(201, 'x'), "").facts.product, "");
  EXPECT_EQ(checkedReport("roundcube", "", "", "\xff", "").facts.product, "");
}

TEST(PageCount, DecimalDigitsThePageHoldsExactly) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"007", 7},
      {"9007199254740991", kLargestPageCount},
      {"9007199254740992", std::nullopt},
      {"12345678901234567", std::nullopt},
      {"0000000000000001", 1},
      {"", std::nullopt},
      {"1e3", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"\u0663", std::nullopt},
  };
  for (const auto& [digits, count] : cases) EXPECT_EQ(pageCount(digits), count) << digits;
}

TEST(IsBasePath, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {"/SOGo/so/ann/Mail/", true},
      {"/", true},
      {"/SOGo/so/ann%40example.org/Mail/", true},
      {"/SOGo/so/ann@example.org/Mail/", true},
      {"/.../", true},
      {"", false},
      {"//evil.example/", false},
      {"/a/../b/", false},
      {"/a/./", false},
      {"/../", false},
      {"SOGo/", false},
      {"/a", false},
      {"/a b/", false},
      {"/a?b/", false},
      {"/a#/", false},
      {"/%zz/", false},
      {"/%4/", false},
      {"/a\\b/", false},
      {"/\u00e9/", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(isBasePath(path), expected) << path;
  EXPECT_TRUE(isBasePath("/" + std::string(2046, 'a') + "/"));
  EXPECT_FALSE(isBasePath("/" + std::string(2047, 'a') + "/"));
}

TEST(WebOrigin, OriginAndWrittenOrigin) {
  EXPECT_EQ(originOf("HTTPS://Mail.Example.ORG:443/x"),
            (WebOrigin{"https", "mail.example.org", 443}));
  EXPECT_EQ(originOf("http://mail.example.org"), (WebOrigin{"http", "mail.example.org", 80}));
  EXPECT_EQ(originOf("https://[::1]:8443/"), (WebOrigin{"https", "::1", 8443}));
  EXPECT_EQ(originOf("ftp://mail.example.org/"), std::nullopt);
  EXPECT_EQ(originOf("mailto:a@x.example"), std::nullopt);
  EXPECT_EQ(originOf("https://mail example.org/"), std::nullopt);
  EXPECT_EQ(originOf(""), std::nullopt);

  EXPECT_EQ(writtenOrigin("https://Mail.Example.org/webmail"), "https://Mail.Example.org");
  EXPECT_EQ(writtenOrigin("http://mail.example.org:8080?x#y"), "http://mail.example.org:8080");
  EXPECT_EQ(writtenOrigin("https://ann@mail.example.org"), "https://ann@mail.example.org");
  EXPECT_EQ(writtenOrigin("https://"), std::nullopt);
  EXPECT_EQ(writtenOrigin("https:///path"), std::nullopt);
  EXPECT_EQ(writtenOrigin("ftp://mail.example.org"), std::nullopt);
}

TEST(IsServerAddress, OnTheServerWithItsOrigin) {
  const char* server = "https://mail.example.org/webmail";
  EXPECT_TRUE(isServerAddress("https://mail.example.org/webmail/?a=1", server));
  EXPECT_TRUE(isServerAddress("https://mail.example.org/webmail#x", server));
  EXPECT_FALSE(isServerAddress("https://mail.example.org/webmailx/", server));
  EXPECT_FALSE(isServerAddress("https://mail.example.org/other/", server));
  EXPECT_FALSE(isServerAddress("https://mail.example.org/webmail/a b", server));
  EXPECT_FALSE(isServerAddress("https://mail.example.org", server));
}

TEST(ClientScript, ForTheSetting) {
  const std::string report = "function(o){window.reported=o}";
  std::string automatic = clientScript("auto", report);
  for (const ClientProfile& profile : clientProfiles()) {
    if (profile.detection.empty()) continue;
    EXPECT_NE(
        automatic.find("['" + std::string(profile.name) + "', " + std::string(profile.detection)),
        std::string::npos)
        << profile.name;
    if (!profile.inboxCount.empty())
      EXPECT_NE(automatic.find(profile.inboxCount), std::string::npos) << profile.name;
  }
  EXPECT_NE(automatic.find("var forced = '';"), std::string::npos);
  EXPECT_TRUE(automatic.ends_with("})(" + report + ");\n")) << automatic;

  EXPECT_NE(clientScript(" SOGo ", report).find("var forced = 'sogo';"), std::string::npos);
  EXPECT_EQ(clientScript("bundled", report), "");
  // A setting the program does not know is "auto", and its text never enters the script.
  std::string unknown = clientScript("x';alert(1);'", report);
  EXPECT_NE(unknown.find("var forced = '';"), std::string::npos);
  EXPECT_EQ(unknown.find("alert(1)"), std::string::npos);
}

}  // namespace
}  // namespace tarnu
