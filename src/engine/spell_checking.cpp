// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/spell_checking.h"

#include <algorithm>

namespace tarnu {

std::vector<std::string> spellCheckingLanguages(const std::vector<std::string>& localeNames) {
  std::vector<std::string> languages;
  for (const std::string& name : localeNames) {
    // language[_territory][.codeset][@modifier]: the tag is the part before codeset and modifier.
    std::string tag = name.substr(0, name.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    bool wellFormed = std::all_of(tag.begin(), tag.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-';
    });
    if (!wellFormed) continue;
    if (std::find(languages.begin(), languages.end(), tag) == languages.end())
      languages.push_back(tag);
  }
  return languages;
}

std::vector<std::string> webLanguages(const std::vector<std::string>& localeNames) {
  std::vector<std::string> tags;
  for (std::string tag : spellCheckingLanguages(localeNames)) {
    for (char& c : tag)
      if (c == '_') c = '-';
    tags.push_back(tag);
  }
  return tags;
}

std::vector<std::string> spellCheckingLanguages(const SpellingLanguages& chosen,
                                                const std::vector<std::string>& localeNames) {
  if (chosen) return *chosen;
  return spellCheckingLanguages(localeNames);
}

}  // namespace tarnu
