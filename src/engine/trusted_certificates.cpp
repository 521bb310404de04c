// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/trusted_certificates.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "navigation/certificate_page.h"
#include "support/glib_memory.h"

namespace tarnu {

std::string encodeTrustedCertificates(const std::vector<TrustedCertificate>& certificates) {
  nlohmann::json list = nlohmann::json::array();
  for (const TrustedCertificate& certificate : certificates) {
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(certificate.der.data()),
                                     certificate.der.size()));
    list.push_back({{"host", certificate.host},
                    {"fingerprint", certificate.fingerprint},
                    {"der", encoded.get()}});
  }
  return list.dump(2) + "\n";
}

std::vector<TrustedCertificate> decodeTrustedCertificates(std::string_view text) {
  std::vector<TrustedCertificate> certificates;
  if (text.find('\0') != std::string_view::npos) return certificates;
  nlohmann::json list = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return certificates;
  for (const nlohmann::json& entry : list) {
    if (!entry.is_object()) continue;
    auto text = [&](const char* key) -> std::string {
      auto found = entry.find(key);
      return found != entry.end() && found->is_string() ? found->get<std::string>() : "";
    };
    std::string host = text("host");
    std::string encoded = text("der");
    if (host.empty() || encoded.empty()) continue;
    gsize length = 0;
    guchar* bytes = g_base64_decode(encoded.c_str(), &length);
    std::string der(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    // An entry whose bytes are not what its fingerprint says was changed by someone else.
    if (der.empty() || certificateFingerprint(der) != text("fingerprint")) continue;
    certificates.push_back({host, text("fingerprint"), der});
  }
  return certificates;
}

std::vector<TrustedCertificate> withTrusted(std::vector<TrustedCertificate> certificates,
                                            TrustedCertificate added) {
  std::erase_if(certificates, [&](const TrustedCertificate& kept) {
    return kept.host == added.host && kept.fingerprint == added.fingerprint;
  });
  certificates.push_back(std::move(added));
  return certificates;
}

}  // namespace tarnu
