// SPDX-License-Identifier: GPL-3.0-or-later
// What msgfmt --check cannot see in a translation: the words the program itself replaces or
// that name a thing to type, kept as they are, and a catalogue for every listed language.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/i18n.h"
#include "support/text.h"

namespace tarnu {
namespace {

struct Entry {
  std::string id;
  std::vector<std::string> translations;  // msgstr, or msgstr[0], msgstr[1], …
};

// The text of one quoted po string, its escapes undone.
std::string unquoted(const std::string& line) {
  std::string text;
  size_t start = line.find('"');
  for (size_t i = start + 1; i + 1 < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 2 < line.size()) {
      char next = line[++i];
      text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      text += c;
    }
  }
  return text;
}

// The entries of a po file, the header among them (its id is empty).
std::vector<Entry> readPo(const std::string& path) {
  std::ifstream file(path);
  std::vector<Entry> entries;
  std::string* open = nullptr;
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("msgid ")) {
      entries.push_back({unquoted(line), {}});
      open = &entries.back().id;
    } else if (line.starts_with("msgid_plural ")) {
      open = nullptr;
    } else if (line.starts_with("msgstr") && !entries.empty()) {
      entries.back().translations.push_back(unquoted(line));
      open = &entries.back().translations.back();
    } else if (line.starts_with("\"") && open) {
      *open += unquoted(line);
    } else {
      open = nullptr;
    }
  }
  return entries;
}

std::vector<std::string> listedLanguages() {
  std::optional<std::string> text = readUtf8File(std::string(TARNU_PO_DIRECTORY) + "/LINGUAS");
  std::vector<std::string> languages;
  std::istringstream lines(text.value_or(""));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') languages.push_back(line);
  return languages;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Translations, EveryListedLanguageHasACompleteCatalogue) {
  std::vector<std::string> languages = listedLanguages();
  ASSERT_GE(languages.size(), 8u);
  for (const std::string& language : languages) {
    std::vector<Entry> entries = readPo(std::string(TARNU_PO_DIRECTORY) + "/" + language + ".po");
    ASSERT_FALSE(entries.empty()) << language;
    ASSERT_EQ(entries[0].id, "") << language;
    ASSERT_EQ(entries[0].translations.size(), 1u);
    EXPECT_EQ(catalogueLanguage(entries[0].translations[0]), language);
    EXPECT_NE(entries[0].translations[0].find("Plural-Forms: nplurals="), std::string::npos)
        << language;
    for (size_t i = 1; i < entries.size(); ++i)
      for (const std::string& translation : entries[i].translations)
        EXPECT_FALSE(translation.empty()) << language << ": " << entries[i].id;
  }
}

TEST(Translations, KeepWhatTheProgramReplacesAndWhatTheUserTypes) {
  // The offline page puts the server's address where SERVER stands; the others are an option's
  // name and values, and the ends of a menu item that opens a dialog.
  const char* kept[] = {"SERVER",  "SCRIPT",   "OUTPUT", "--run-test",
                        "mailto:", "https://", "\u2026"};
  for (const std::string& language : listedLanguages()) {
    for (const Entry& entry : readPo(std::string(TARNU_PO_DIRECTORY) + "/" + language + ".po")) {
      if (entry.id.empty()) continue;
      for (const std::string& translation : entry.translations)
        for (const char* word : kept)
          EXPECT_EQ(count(translation, word), count(entry.id, word))
              << language << ": " << word << " in " << entry.id << " -> " << translation;
    }
  }
}

}  // namespace
}  // namespace tarnu
