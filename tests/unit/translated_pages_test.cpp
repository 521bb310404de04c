// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own texts in another language: a translation is text, never markup, the pages'
// placeholders survive it, and a catalogue's language names a desktop entry's translated keys.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "navigation/certificate_page.h"
#include "navigation/offline_page.h"
#include "navigation/stopped_page.h"
#include "support/i18n.h"

namespace tarnu {
namespace {

// A "translation" that wraps every text in markup, as a careless or hostile catalogue could.
const char* marked(std::string_view english) {
  static std::set<std::string> kept;
  return kept.insert("<b>" + std::string(english) + "&</b>").first->c_str();
}

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TranslatedPages, UntranslatedAreTheEnglishTemplatesByteForByte) {
  // The unit tests run in the C locale, where nothing is translated.
  EXPECT_EQ(offlineTemplate(), kOfflineTemplate);
  EXPECT_EQ(stoppedTemplate(), kStoppedTemplate);
}

TEST(TranslatedPages, OfflinePageEscapesTheTranslationAndFillsTheServerTwice) {
  std::string page = offlinePage(offlineTemplate(marked), "https://mail.example.org");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;b&gt;Can\u2019t reach Tarnu Mail&amp;&lt;/b&gt;</h1>"),
            std::string::npos);
  EXPECT_NE(page.find("<p>&lt;b&gt;https://mail.example.org isn\u2019t answering."),
            std::string::npos);
  EXPECT_NE(
      page.find("<a href='https://mail.example.org/#/'>&lt;b&gt;Try again&amp;&lt;/b&gt;</a>"),
      std::string::npos);
  EXPECT_NE(page.find("href='tarnu-app://server'>&lt;b&gt;Server address\u2026&amp;&lt;/b&gt;</a>"),
            std::string::npos);
  EXPECT_EQ(count(page, "SERVER"), 0u);
  EXPECT_EQ(count(page, "https://mail.example.org"), 2u);
}

TEST(TranslatedPages, StoppedPageEscapesTitleTextAndReason) {
  std::string page = stoppedPage(stoppedTemplate(marked), StopReason::Unresponsive,
                                 "https://mail.example.org/#/inbox", marked);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;b&gt;Page stopped unexpectedly&amp;&lt;/b&gt;</title>"),
            std::string::npos);
  EXPECT_NE(
      page.find("<p>&lt;b&gt;It stopped responding, so Tarnu Mail ended it.&amp;&lt;/b&gt;</p>"),
      std::string::npos);
  EXPECT_NE(page.find("<a href='https://mail.example.org/#/inbox'>&lt;b&gt;Reload"),
            std::string::npos);
}

TEST(TranslatedPages, CertificatePageEscapesTranslationsAndTheHostInThem) {
  CertificateFacts facts{"CN=mail", "CN=Home CA", "", "", "AB:CD"};
  std::string page = certificatePage("mail.example.org'><i>", G_TLS_CERTIFICATE_EXPIRED, facts,
                                     "https://mail.example.org/#/", true, marked);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;b&gt;mail.example.org&#39;&gt;&lt;i&gt; is not proven to be your "
                      "server&amp;&lt;/b&gt;</h1>"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;The certificate has expired.&amp;&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("<th>&lt;b&gt;Issued to&amp;&lt;/b&gt;</th><td>CN=mail</td>"),
            std::string::npos);
  EXPECT_EQ(page.find("Valid from"), std::string::npos);
  EXPECT_NE(page.find("'>&lt;b&gt;Trust This Certificate\u2026&amp;&lt;/b&gt;</a>"),
            std::string::npos);
}

TEST(CatalogueLanguage, IsTheHeadersLanguageLine) {
  struct Case {
    const char* header;
    const char* expected;
  };
  const Case cases[] = {
      {"Project-Id-Version: tarnu-mail 1.0.0\nLanguage: de\nMIME-Version: 1.0\n", "de"},
      {"Language: pt_BR\n", "pt_BR"},
      {"Language:  sr@latin \r\n", "sr@latin"},
      {"Last-Translator: x\nLanguage: ja", "ja"},
      {"", ""},
      {"Language-Team: German\n", ""},
      {"Language: \n", ""},
      // Nothing but a locale name may come out: it becomes part of a desktop entry's key.
      {"Language: de]\nName=x\n", ""},
      {"Language: de de\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(catalogueLanguage(c.header), c.expected) << c.header;
}

}  // namespace
}  // namespace tarnu
