// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/certificate_page.h"

#include <gtest/gtest.h>

#include "engine/trusted_certificates.h"
#include "navigation/local_page_style.h"

namespace tarnu {
namespace {

TEST(CertificatePage, SaysWhyInPlainWords) {
  struct Case {
    GTlsCertificateFlags errors;
    const char* expected;
  };
  const Case cases[] = {
      {G_TLS_CERTIFICATE_EXPIRED, "The certificate has expired."},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "The certificate was issued for another name."},
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "The certificate was not issued by a known authority."},
      {G_TLS_CERTIFICATE_REVOKED, "The certificate has been revoked by its issuer."},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "The certificate is not valid yet."},
      {static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED),
       "The certificate has expired. The certificate was not issued by a known authority."},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "The certificate could not be checked."},
      {G_TLS_CERTIFICATE_NO_FLAGS, "The certificate could not be checked."},
  };
  for (const Case& c : cases) EXPECT_EQ(certificateProblem(c.errors), c.expected);
}

TEST(CertificatePage, ShowsTheCertificateAsTextAndOffersTrustOnlyWhenAsked) {
  CertificateFacts facts{"CN=<script>alert(1)</script>", "CN=Home CA & Co", "2026-01-01 00:00 UTC",
                         "2027-01-01 00:00 UTC", "AB:CD"};
  std::string page = certificatePage("mail.example.org'><b>", G_TLS_CERTIFICATE_UNKNOWN_CA, facts,
                                     "https://mail.example.org/#/", true);
  EXPECT_TRUE(page.starts_with(kLocalPageStyle));
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("CN=&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("CN=Home CA &amp; Co"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("<td>AB:CD</td>"), std::string::npos);
  EXPECT_NE(page.find("<a href='https://mail.example.org/#/'>Try Again</a>"), std::string::npos);
  EXPECT_NE(page.find("href='tarnu-app://trust-certificate'>Trust This Certificate\u2026</a>"),
            std::string::npos);
  std::string other = certificatePage("sso.example.org", G_TLS_CERTIFICATE_EXPIRED, facts,
                                      "https://mail.example.org/#/", false);
  EXPECT_EQ(other.find("trust-certificate"), std::string::npos);
}

TEST(CertificateFingerprint, IsTheSha256OfTheBytesInPairs) {
  EXPECT_EQ(certificateFingerprint(""),
            "E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:"
            "78:52:B8:55");
}

TEST(TrustedCertificates, RoundTripAndRefuseWhatWasTamperedWith) {
  std::string der("\x30\x82\x00\x01\xff\x00", 6);
  TrustedCertificate first{"mail.example.org", certificateFingerprint(der), der};
  std::vector<TrustedCertificate> trusted = withTrusted({}, first);
  trusted = withTrusted(trusted, first);
  EXPECT_EQ(trusted.size(), 1u);
  TrustedCertificate other{"mail.example.org", certificateFingerprint("other"), "other"};
  trusted = withTrusted(trusted, other);
  EXPECT_EQ(decodeTrustedCertificates(encodeTrustedCertificates(trusted)), trusted);

  const char* hostile[] = {
      "",
      "{}",
      "[{\"host\":\"mail.example.org\",\"fingerprint\":\"AB\",\"der\":\"AAEC\"}]",
      "[{\"host\":\"\",\"fingerprint\":\"\",\"der\":\"\"}]",
      "[1, \"x\", null]",
      "[{\"host\":\"a\"}]\x00[]",
  };
  for (const char* text : hostile) EXPECT_TRUE(decodeTrustedCertificates(text).empty()) << text;
}

}  // namespace
}  // namespace tarnu
