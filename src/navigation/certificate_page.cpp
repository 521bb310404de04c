// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/certificate_page.h"

#include <utility>
#include <vector>

#include "bridge/protocol.h"
#include "navigation/local_page_style.h"
#include "support/glib_memory.h"
#include "support/text.h"

namespace tarnu {

namespace {

// The certificate's facts as a small table under the text.
constexpr std::string_view kFactsStyle =
    "<style>table{margin:14px auto 0;border-collapse:collapse;font-size:13px;text-align:left}"
    "th{color:#8a8a8e;font-weight:normal;padding:2px 10px 2px 0;vertical-align:top}"
    "td{padding:2px 0;word-break:break-all}</style>\n";

}  // namespace

std::string certificateProblem(GTlsCertificateFlags errors) {
  // In the order a user can act on: a certificate out of date, or for another name, says more
  // than one from an authority the system does not know.
  const std::pair<GTlsCertificateFlags, const char*> reasons[] = {
      {G_TLS_CERTIFICATE_REVOKED, "The certificate has been revoked by its issuer."},
      {G_TLS_CERTIFICATE_EXPIRED, "The certificate has expired."},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "The certificate is not valid yet."},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "The certificate was issued for another name."},
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "The certificate was not issued by a known authority."},
      {G_TLS_CERTIFICATE_INSECURE, "The certificate uses an insecure algorithm."},
  };
  std::string text;
  for (const auto& [flag, sentence] : reasons) {
    if (!(errors & flag)) continue;
    if (!text.empty()) text += ' ';
    text += sentence;
  }
  if (text.empty()) text = "The certificate could not be checked.";
  return text;
}

std::string certificateFingerprint(std::string_view der) {
  GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(der.data()), der.size()));
  std::string fingerprint;
  for (const char* at = digest.get(); at && at[0] && at[1]; at += 2) {
    if (!fingerprint.empty()) fingerprint += ':';
    fingerprint += g_ascii_toupper(at[0]);
    fingerprint += g_ascii_toupper(at[1]);
  }
  return fingerprint;
}

std::string certificatePage(std::string_view host, GTlsCertificateFlags errors,
                            const CertificateFacts& facts, std::string_view retryAddress,
                            bool mayTrust) {
  std::string page(kLocalPageStyle);
  page += kFactsStyle;
  page += "<title>Certificate not trusted</title>\n";
  page += "<div class=c><div class=m>&#9993;</div><h1>" + escapeHtml(host) +
          " is not proven to be your server</h1><p>" + escapeHtml(certificateProblem(errors)) +
          " Someone could be posing as the server to read what you send it, such as your "
          "password.</p>\n<table>";
  const std::pair<const char*, const std::string*> rows[] = {
      {"Issued to", &facts.subject},
      {"Issued by", &facts.issuer},
      {"Valid from", &facts.validFrom},
      {"Valid until", &facts.validUntil},
      {"SHA-256 fingerprint", &facts.fingerprint},
  };
  for (const auto& [label, value] : rows) {
    if (value->empty()) continue;
    page += std::string("<tr><th>") + label + "</th><td>" + escapeHtml(*value) + "</td></tr>";
  }
  page += "</table>\n<a href='" + escapeHtml(retryAddress) + "'>Try Again</a>";
  if (mayTrust)
    page += "<a class=s href='" + escapeHtml(kTrustCertificateUrl) +
            "'>Trust This Certificate\u2026</a>";
  page += "</div>";
  return page;
}

}  // namespace tarnu
