// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server certificates the user chose to trust although the system does not: each exactly one
// certificate (its DER bytes and SHA-256 fingerprint) for exactly one host, kept in a file of the
// account's web data so that the next start loads the server without asking. Never a blanket
// exception: another certificate for the same host is asked about again.

#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

struct TrustedCertificate {
  std::string host;
  std::string fingerprint;
  std::string der;
  bool operator==(const TrustedCertificate&) const = default;
};

inline constexpr std::string_view kTrustedCertificatesFileName = "trusted-certificates.json";

// The file's text for `certificates`.
std::string encodeTrustedCertificates(const std::vector<TrustedCertificate>& certificates);

// The certificates a file's text holds; an entry that is malformed, or whose fingerprint is not
// that of its bytes, is left out.
std::vector<TrustedCertificate> decodeTrustedCertificates(std::string_view text);

// `certificates` with `added` in: it replaces an entry for the same host and fingerprint.
std::vector<TrustedCertificate> withTrusted(std::vector<TrustedCertificate> certificates,
                                            TrustedCertificate added);

}  // namespace tarnu
