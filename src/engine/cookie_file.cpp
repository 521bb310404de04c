// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/cookie_file.h"

#include <nlohmann/json.hpp>

namespace tarnu {

std::string encodeCookies(const std::vector<StoredCookie>& cookies) {
  nlohmann::json list = nlohmann::json::array();
  for (const StoredCookie& cookie : cookies) {
    list.push_back({{"name", cookie.name},
                    {"value", cookie.value},
                    {"domain", cookie.domain},
                    {"path", cookie.path},
                    {"secure", cookie.secure},
                    {"httpOnly", cookie.httpOnly},
                    {"sameSite", cookie.sameSite}});
  }
  // Text that is not UTF-8 is replaced rather than refused, so one odd cookie cannot stop the
  // others from being kept.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<StoredCookie> decodeCookies(std::string_view text) {
  std::vector<StoredCookie> cookies;
  nlohmann::json list = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return cookies;
  for (const nlohmann::json& entry : list) {
    if (!entry.is_object()) continue;
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto found = entry.find(key);
      if (found == entry.end()) return std::string();
      if (!found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    auto flag = [&](const char* key) {
      auto found = entry.find(key);
      return found != entry.end() && found->is_boolean() && found->get<bool>();
    };
    std::optional<std::string> name = text("name"), value = text("value"), domain = text("domain"),
                               path = text("path"), sameSite = text("sameSite");
    if (!name || !value || !domain || !path || !sameSite || name->empty() || domain->empty())
      continue;
    cookies.push_back({*name, *value, *domain, *path, flag("secure"), flag("httpOnly"), *sameSite});
  }
  return cookies;
}

}  // namespace tarnu
