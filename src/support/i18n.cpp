// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/i18n.h"

#include <cstring>

namespace tarnu {

std::string catalogueLanguage(std::string_view header) {
  constexpr std::string_view kField = "Language:";
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kField)) continue;
    line.remove_prefix(kField.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    // A desktop entry's locale is language[_COUNTRY][@MODIFIER]: anything else is no language
    // a key could carry.
    for (char c : line)
      if (!g_ascii_isalnum(c) && c != '_' && c != '@') return {};
    return std::string(line);
  }
  return {};
}

void setTranslatedString(GKeyFile* entry, const char* group, const char* key, const char* english) {
  g_key_file_set_string(entry, group, key, english);
  const char* shown = _(english);
  if (std::strcmp(shown, english) == 0) return;
  // The header of the catalogue the translation came from says which language it is in.
  std::string language = catalogueLanguage(g_dgettext(GETTEXT_PACKAGE, ""));
  if (!language.empty()) g_key_file_set_locale_string(entry, group, key, language.c_str(), shown);
}

}  // namespace tarnu
