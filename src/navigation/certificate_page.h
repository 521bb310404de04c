// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page shown in place of the server's when its certificate is not trusted: it names the
// server and says why in plain words, shows the certificate (subject, issuer, validity, SHA-256
// fingerprint), and offers to try again and, for the server itself, to trust exactly this
// certificate.

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace tarnu {

// What the page shows of a certificate.
struct CertificateFacts {
  std::string subject;
  std::string issuer;
  std::string validFrom;  // as the page shows it, e.g. "2026-01-02 17:00 UTC"; empty if unknown
  std::string validUntil;
  std::string fingerprint;  // SHA-256, upper-case hex pairs joined by ":"
};

// The reasons in `errors`, as a sentence each, the most telling first; a general sentence when
// no reason is known.
std::string certificateProblem(GTlsCertificateFlags errors);

// "AB:CD:…" of the SHA-256 digest of `der`, a certificate's DER bytes.
std::string certificateFingerprint(std::string_view der);

// The page for `host` (as the subtitle shows it), whose certificate has `errors`; "Try Again"
// loads `retryAddress`; "Trust This Certificate…" is offered only when `mayTrust`. Every text put
// in is HTML-escaped.
std::string certificatePage(std::string_view host, GTlsCertificateFlags errors,
                            const CertificateFacts& facts, std::string_view retryAddress,
                            bool mayTrust);

}  // namespace tarnu
